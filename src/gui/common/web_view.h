#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineView;

namespace kelvarin::gui {

// Prepares this process for the browser engine; call it before the application object is made.
// As root it sets QTWEBENGINE_DISABLE_SANDBOX=1: the engine refuses to start as root with its
// sandbox on. And the program draws without OpenGL (QT_XCB_GL_INTEGRATION=none,
// QT_QUICK_BACKEND=software): the windows never need it, and the context the browser engine
// would share with them costs a third of the program's memory at rest and half its start-up,
// for the update alert's small page. A variable the user has set is left as it is.
void PrepareWebEngineEnvironment();

// A page shown by address inside a window, either by the browser engine or by the much
// lighter page browser (page_browser.h: pictures, style sheets and links, no scripts). Views
// made without a mode take the browser engine, unless it cannot start (its helper process is
// missing) or KELVARIN_WEB_VIEW=text asks for the page browser.
class PageBrowser;

class WebView final : public QWidget {
    Q_OBJECT

public:
    enum class Mode { kWebEngine, kTextBrowser };

    explicit WebView(QWidget* parent = nullptr);
    explicit WebView(Mode mode, QWidget* parent = nullptr);
    ~WebView() override;
    Q_DISABLE_COPY_MOVE(WebView)

    // The mode new views take unless told otherwise.
    static Mode DefaultMode();
    // Fixes the mode of the views made from now on (tests take the text browser).
    static void SetDefaultMode(Mode mode);

    void Navigate(const QUrl& address);
    Mode mode() const { return mode_; }
    QUrl address() const { return address_; }
    // The text the page shows (text-browser mode; empty with the browser engine).
    QString PlainText() const;

protected:
    void changeEvent(QEvent* event) override;

Q_SIGNALS:
    // A navigation has ended; ok is false when the page could not be had (the view then shows
    // its own error page).
    void loadFinished(bool ok);

private:
    void UseWindowFontInPages();

    const Mode mode_;
    QUrl address_;
    QWebEngineView* engineView_ = nullptr;
    PageBrowser* pageBrowser_ = nullptr;
};

}  // namespace kelvarin::gui
