/*
 * Shows a web page in one of two child widgets, the browser engine's view or PageBrowser, behind
 * one interface. The mode is fixed at construction, which creates just one child, and later
 * methods branch on which pointer is null. Either child's loadFinished is passed on as the view's
 * own. The default mode is a single value for the whole process, settled at first use unless it
 * was set before.
 */
#include "gui/common/web_view.h"

#include <stdlib.h>
#include <unistd.h>

#include <QEvent>
#include <QFileInfo>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <optional>

#include "gui/common/page_browser.h"

namespace kelvarin::gui {

namespace {

std::optional<WebView::Mode>& ChosenMode() {
    static std::optional<WebView::Mode> mode;
    return mode;
}

// A path given in the variable decides alone: if it is set but not executable, Qt's own location
// is not tried.
bool WebEngineHelperPresent() {
    const QByteArray configured = qgetenv("QTWEBENGINE_PROCESS_PATH");
    if (!configured.isEmpty()) {
        return QFileInfo(QString::fromLocal8Bit(configured)).isExecutable();
    }
    const QString helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                           QStringLiteral("/QtWebEngineProcess");
    return QFileInfo(helper).isExecutable();
}

}  // namespace

// Must run before the first engine view is made, as the engine reads these when it starts. The
// last argument, 0, keeps a value already in the environment.
void PrepareWebEngineEnvironment() {
    if (::geteuid() == 0) {
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    }
    ::setenv("QT_XCB_GL_INTEGRATION", "none", 0);
    ::setenv("QT_QUICK_BACKEND", "software", 0);
}

// Decides once and stores the answer, so later changes to the environment have no effect;
// SetDefaultMode() still replaces it for views made afterwards.
WebView::Mode WebView::DefaultMode() {
    if (!ChosenMode()) {
        const bool textAsked = qgetenv("KELVARIN_WEB_VIEW") == "text";
        ChosenMode() =
            !textAsked && WebEngineHelperPresent() ? Mode::kWebEngine : Mode::kTextBrowser;
    }
    return *ChosenMode();
}

void WebView::SetDefaultMode(Mode mode) {
    ChosenMode() = mode;
}

WebView::WebView(QWidget* parent) : WebView(DefaultMode(), parent) {}

WebView::WebView(Mode mode, QWidget* parent) : QWidget(parent), mode_(mode) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (mode_ == Mode::kWebEngine) {
        PrepareWebEngineEnvironment();
        engineView_ = new QWebEngineView(this);
        engineView_->setObjectName(QStringLiteral("webEngineView"));
        engineView_->setAccessibleName(QStringLiteral("网页"));
        layout->addWidget(engineView_);
        connect(engineView_, &QWebEngineView::loadFinished, this, &WebView::loadFinished);
        UseWindowFontInPages();
    } else {
        pageBrowser_ = new PageBrowser(this);
        pageBrowser_->setObjectName(QStringLiteral("textBrowser"));
        pageBrowser_->setAccessibleName(QStringLiteral("网页"));
        layout->addWidget(pageBrowser_);
        connect(pageBrowser_, &PageBrowser::loadFinished, this, &WebView::loadFinished);
    }
}

WebView::~WebView() = default;

void WebView::changeEvent(QEvent* event) {
    // The engine's settings hold a copy of the font, which must be renewed on each change.
    if (event->type() == QEvent::FontChange) {
        UseWindowFontInPages();
    }
    QWidget::changeEvent(event);
}

// The maker's pages bring no fonts of their own: without this the browser engine draws them
// in its own serif at its own size, unlike everything else in the window. (The text browser
// takes the widget's font by itself.)
void WebView::UseWindowFontInPages() {
    if (engineView_ == nullptr) {
        return;
    }
    const QFont windowFont = font();
    QWebEngineSettings* settings = engineView_->settings();
    for (const auto family : {QWebEngineSettings::StandardFont, QWebEngineSettings::SansSerifFont,
                              QWebEngineSettings::SerifFont}) {
        settings->setFontFamily(family, windowFont.family());
    }
    // QFontInfo gives pixels even for a font set in points, where QFont::pixelSize() is -1.
    settings->setFontSize(QWebEngineSettings::DefaultFontSize, QFontInfo(windowFont).pixelSize());
}

void WebView::Navigate(const QUrl& address) {
    address_ = address;
    if (engineView_ != nullptr) {
        engineView_->setUrl(address);
    } else {
        pageBrowser_->Open(address);
    }
}

// Empty in engine mode, where the engine hands out a page's text only asynchronously.
QString WebView::PlainText() const {
    return pageBrowser_ != nullptr ? pageBrowser_->toPlainText() : QString();
}

}  // namespace kelvarin::gui
