/*
 * Screens an address before handing it to the desktop's browser, and builds the maker's home page
 * address without opening it.
 */
#include "gui/shell/open_page.h"

#include <QDesktopServices>

#include "transport/services.h"
#include "update/update_info.h"

namespace kelvarin::gui {

bool OpenPage(const std::string& address) {
    if (!ShouldOpenAddress(address)) {
        return false;
    }
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() ||
        (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https"))) {
        return false;
    }
    QDesktopServices::openUrl(url);
    return true;
}

QUrl MakerHomePage(const Services& services) {
    return QUrl(QString::fromStdString("http://" + services.makerSiteHost + "/index.html"));
}

}  // namespace kelvarin::gui
