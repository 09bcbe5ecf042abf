#include "gui/common/web_view.h"

#include <stdlib.h>
#include <unistd.h>

#include <QEvent>
#include <QFileInfo>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "transport/http_request.h"

namespace kelvarin::gui {

struct WebView::Fetch {
    QUrl address;
    std::mutex mutex;
    bool done = false;  // the rest under the mutex
    bool ok = false;
    std::string body;
};

namespace {

std::optional<WebView::Mode>& ChosenMode() {
    static std::optional<WebView::Mode> mode;
    return mode;
}

bool WebEngineHelperPresent() {
    const QByteArray configured = qgetenv("QTWEBENGINE_PROCESS_PATH");
    if (!configured.isEmpty()) {
        return QFileInfo(QString::fromLocal8Bit(configured)).isExecutable();
    }
    const QString helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                           QStringLiteral("/QtWebEngineProcess");
    return QFileInfo(helper).isExecutable();
}

QString ErrorPage(const QUrl& address, const QString& reason) {
    return QStringLiteral("<h3>无法显示此页</h3><p>%1</p><p>%2</p>")
        .arg(address.toString().toHtmlEscaped(), reason.toHtmlEscaped());
}

}  // namespace

void PrepareWebEngineEnvironment() {
    if (::geteuid() == 0 && ::getenv("QTWEBENGINE_DISABLE_SANDBOX") == nullptr) {
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    }
}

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
        textBrowser_ = new QTextBrowser(this);
        textBrowser_->setObjectName(QStringLiteral("textBrowser"));
        textBrowser_->setAccessibleName(QStringLiteral("网页"));
        textBrowser_->setOpenLinks(false);
        layout->addWidget(textBrowser_);
        fetchTimer_ = new QTimer(this);
        fetchTimer_->setInterval(50);
        connect(fetchTimer_, &QTimer::timeout, this, &WebView::ShowFetchedPage);
    }
}

WebView::~WebView() = default;

void WebView::changeEvent(QEvent* event) {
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
    settings->setFontSize(QWebEngineSettings::DefaultFontSize, QFontInfo(windowFont).pixelSize());
}

void WebView::Navigate(const QUrl& address) {
    address_ = address;
    if (engineView_ != nullptr) {
        engineView_->setUrl(address);
    } else {
        FetchIntoTextBrowser(address);
    }
}

QString WebView::PlainText() const {
    return textBrowser_ != nullptr ? textBrowser_->toPlainText() : QString();
}

void WebView::FetchIntoTextBrowser(const QUrl& address) {
    fetch_.reset();
    fetchTimer_->stop();
    if (address.scheme() != QStringLiteral("http") || address.host().isEmpty()) {
        textBrowser_->setHtml(ErrorPage(address, QStringLiteral("不支持的地址")));
        Q_EMIT loadFinished(false);
        return;
    }
    auto fetch = std::make_shared<Fetch>();
    fetch->address = address;
    std::string host = address.host(QUrl::FullyEncoded).toStdString();
    if (address.port() != -1) {
        host += ":" + std::to_string(address.port());
    }
    const std::string path = address.path(QUrl::FullyEncoded).isEmpty()
                                 ? std::string("/")
                                 : address
                                       .toString(QUrl::RemoveScheme | QUrl::RemoveAuthority |
                                                 QUrl::RemoveFragment | QUrl::FullyEncoded)
                                       .toStdString();
    std::thread([fetch, host, path] {
        HttpRequest request;
        request.SetServer(host);
        const bool failed = request.Get(path, "", true);
        std::lock_guard lock(fetch->mutex);
        fetch->ok = !failed;
        if (!failed) {
            fetch->body.assign(request.bodyView());
        }
        fetch->done = true;
    }).detach();
    fetch_ = std::move(fetch);
    fetchTimer_->start();
}

void WebView::ShowFetchedPage() {
    if (!fetch_) {
        fetchTimer_->stop();
        return;
    }
    bool ok = false;
    QString html;
    {
        std::lock_guard lock(fetch_->mutex);
        if (!fetch_->done) {
            return;
        }
        ok = fetch_->ok;
        html = ok ? QString::fromStdString(fetch_->body)
                  : ErrorPage(fetch_->address, QStringLiteral("页面无法打开"));
    }
    fetch_.reset();
    fetchTimer_->stop();
    textBrowser_->setHtml(html);
    Q_EMIT loadFinished(ok);
}

}  // namespace kelvarin::gui
