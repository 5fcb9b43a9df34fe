#include "app/home_page.h"

#include <QDesktopServices>
#include <QUrl>

#include "tasks/settings.h"

namespace qv {

QString homePageAddress() { return QString::fromLatin1(kHomePageUrl); }

void openHomePage() { QDesktopServices::openUrl(QUrl(homePageAddress())); }

}  // namespace qv
