#pragma once

namespace qv {

// Loads Qt's own Simplified Chinese texts (standard buttons such as 确定 and 取消, the edit boxes'
// context menus), whatever the system's language: the program speaks Chinese throughout. Needs a
// QCoreApplication; false when no translation file was found, and Qt then keeps its English.
bool installQtTranslations();

}  // namespace qv
