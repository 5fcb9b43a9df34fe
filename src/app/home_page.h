#pragma once

#include <QString>

namespace qv {

// The product's home page address.
QString homePageAddress();
// Shows the home page in the default browser; a failure is not reported.
void openHomePage();

}  // namespace qv
