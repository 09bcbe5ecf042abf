#pragma once

#include <QUrl>
#include <QWidget>
#include <memory>

class QTextBrowser;
class QTimer;
class QWebEngineView;

namespace kelvarin::gui {

// Sets QTWEBENGINE_DISABLE_SANDBOX=1 for this process when it runs as root and the variable
// is not set: the browser engine refuses to start as root with its sandbox on. Call it before
// the application object is made.
void PrepareWebEngineEnvironment();

// A page shown by address inside a window. It uses the browser engine; where that cannot
// start (its helper process is missing, or KELVARIN_WEB_VIEW=text asks for it) it shows the
// page in a plain text browser instead, fetched over plain HTTP by the program's own request
// engine on a thread of its own, with no scripts.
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
    struct Fetch;
    void FetchIntoTextBrowser(const QUrl& address);
    void ShowFetchedPage();
    void UseWindowFontInPages();

    const Mode mode_;
    QUrl address_;
    QWebEngineView* engineView_ = nullptr;
    QTextBrowser* textBrowser_ = nullptr;
    // The page being fetched; the fetching thread keeps its own share, so a view closed
    // meanwhile leaves it nothing to write into. A timer looks for the answer.
    std::shared_ptr<Fetch> fetch_;
    QTimer* fetchTimer_ = nullptr;
};

}  // namespace kelvarin::gui
