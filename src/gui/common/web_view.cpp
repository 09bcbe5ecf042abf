#include "gui/common/web_view.h"

#include <stdlib.h>
#include <unistd.h>

#include <QFileInfo>
#include <QLibraryInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <optional>

namespace kelvarin::gui {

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
    } else {
        textBrowser_ = new QTextBrowser(this);
        textBrowser_->setObjectName(QStringLiteral("textBrowser"));
        textBrowser_->setAccessibleName(QStringLiteral("网页"));
        textBrowser_->setOpenLinks(false);
        layout->addWidget(textBrowser_);
        // The program's other requests honour http_proxy and no_proxy: so do these.
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        network_ = new QNetworkAccessManager(this);
    }
}

WebView::~WebView() = default;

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
    if (address.scheme() != QStringLiteral("http") && address.scheme() != QStringLiteral("https")) {
        textBrowser_->setHtml(ErrorPage(address, QStringLiteral("不支持的地址")));
        Q_EMIT loadFinished(false);
        return;
    }
    QNetworkReply* reply = network_->get(QNetworkRequest(address));
    connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
        reply->deleteLater();
        if (address != address_) {
            return;  // a later navigation has taken over
        }
        const bool ok = reply->error() == QNetworkReply::NoError;
        if (ok) {
            textBrowser_->setHtml(QString::fromUtf8(reply->readAll()));
        } else {
            textBrowser_->setHtml(ErrorPage(address, reply->errorString()));
        }
        Q_EMIT loadFinished(ok);
    });
}

}  // namespace kelvarin::gui
