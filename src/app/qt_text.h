#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

// The one crossing between the core's GBK byte text and Qt's Unicode strings.
namespace qv {

QString toQString(std::string_view gbk);
std::string toGbk(const QString& text);
// The first character of `text` that toGbk would lose (neither GBK nor a best-fit form has it).
std::optional<char32_t> firstCharWithoutGbkForm(const QString& text);

// File names on Linux are UTF-8, whatever the program's own text is.
std::filesystem::path toPath(const QString& fileName);

}  // namespace qv
