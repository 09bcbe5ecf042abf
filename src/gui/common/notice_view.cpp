#include "gui/common/notice_view.h"

#include "gui/common/web_view.h"

namespace kelvarin::gui {

WebView* NewNoticeView() {
    // A small static page: the page browser draws it at a fraction of the browser engine's
    // memory, which stays for the update alert's page.
    auto* view = new WebView(WebView::Mode::kTextBrowser);
    view->setObjectName(QStringLiteral("noticeView"));
    view->setAccessibleName(QStringLiteral("公告"));
    return view;
}

}  // namespace kelvarin::gui
