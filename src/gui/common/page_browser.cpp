/*
 * Shows a web page in a text browser, fetching it in up to two rounds that a timer polls. Open
 * starts the first round for the page; ShowPage decodes and reads it, during which loadResource
 * notes the style sheets it lacks, and AskForPictures starts the second round for these and the
 * pictures. CollectFetched then stores what came and reads the same HTML again. fetchingResources_
 * tells the rounds apart, and loadFinished is sent when the page is complete or has failed.
 */
#include "gui/common/page_browser.h"

#include <QDesktopServices>
#include <QSet>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTimer>
#include <utility>
#include <vector>

#include "gui/common/page_fetch.h"

namespace kelvarin::gui {
namespace {

// Limits handed to PageFetch: 4 MiB (4,194,304 bytes) for the page's round, 2 MiB for that of
// style sheets and pictures.
constexpr size_t kMostPageBytes = 4 * 1024 * 1024;
constexpr size_t kMostResourceBytes = 2 * 1024 * 1024;

QString ErrorPage(const QUrl& address, const QString& reason) {
    // Both texts go in with one arg call: with two in a row, the "%2" of an encoded "%2F" in the
    // address would be taken for the second place holder.
    return QStringLiteral("<h3>无法显示此页</h3><p>%1</p><p>%2</p>")
        .arg(address.toString().toHtmlEscaped(), reason.toHtmlEscaped());
}

bool IsWebPage(const QUrl& address) {
    return address.isValid() && !address.host().isEmpty() &&
           (address.scheme() == QStringLiteral("http") ||
            address.scheme() == QStringLiteral("https"));
}

// The page's own charset (its byte order mark or its meta tag), else UTF-8.
QString DecodePage(const QByteArray& bytes) {
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    // Invalid means the page names a charset Qt cannot decode; where none is named, Qt has already
    // chosen UTF-8.
    if (!decoder.isValid()) {
        decoder = QStringDecoder(QStringDecoder::Utf8);
    }
    return decoder.decode(bytes);
}

// A picture of one transparent pixel.
const QImage& NothingToDraw() {
    static const QImage nothing = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        // A new QImage's pixels are uninitialised, so they must be filled.
        image.fill(Qt::transparent);
        return image;
    }();
    return nothing;
}

}  // namespace

PageBrowser::PageBrowser(QWidget* parent) : QTextBrowser(parent) {
    // With its own navigation off, QTextBrowser still sends anchorClicked, and FollowLink decides
    // where a click leads.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    fetchTimer_ = new QTimer(this);
    fetchTimer_->setInterval(50);
    connect(fetchTimer_, &QTimer::timeout, this, &PageBrowser::CollectFetched);
    connect(this, &QTextBrowser::anchorClicked, this, &PageBrowser::FollowLink);
}

PageBrowser::~PageBrowser() = default;

void PageBrowser::Open(const QUrl& address) {
    address_ = address;
    html_.clear();
    images_.clear();
    styleSheets_.clear();
    // A fetch still running for the previous address is dropped here, so its result cannot appear
    // under the new one.
    fetch_.reset();
    fetchTimer_->stop();
    // Any other scheme, https included, ends in the error page, and loadFinished(false) is then
    // sent before Open returns.
    if (address.scheme() != QStringLiteral("http") || address.host().isEmpty()) {
        ShowError(QStringLiteral("不支持的地址"));
        return;
    }
    fetchingResources_ = false;
    fetch_ = std::make_unique<PageFetch>(
        std::vector<PageFetch::Wanted>{{address, PageFetch::Kind::Page}}, kMostPageBytes);
    fetchTimer_->start();
}

QVariant PageBrowser::loadResource(int type, const QUrl& name) {
    const QUrl resolved = address_.resolved(name);
    // A picture not at hand (not fetched yet, refused, or no web address at all) is drawn as
    // nothing: given no picture, or a null one, Qt reads the name from the disk itself.
    if (type == QTextDocument::ImageResource) {
        const QImage image = images_.value(resolved);
        return QVariant(image.isNull() ? NothingToDraw() : image);
    }
    // Style sheets written into the page itself are the document's to decode.
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
        return {};
    }
    if (type == QTextDocument::StyleSheetResource) {
        if (const auto known = styleSheets_.constFind(resolved); known != styleSheets_.cend()) {
            return *known;
        }
        // Noted once however often it is asked for. The empty text lets the first reading go on
        // without the sheet; the second finds it in styleSheets_.
        if (!wantedStyleSheets_.contains(resolved)) {
            wantedStyleSheets_.append(resolved);
        }
        return QVariant(QString());
    }
    return QVariant(QByteArray());
}

void PageBrowser::CollectFetched() {
    if (!fetch_) {
        fetchTimer_->stop();
        return;
    }
    if (!fetch_->Done()) {
        return;
    }
    std::vector<PageFetch::Item> items = fetch_->Take();
    // Cleared before the page is shown, because ShowPage may put the second round into fetch_ and
    // start the timer again.
    fetch_.reset();
    fetchTimer_->stop();
    if (!fetchingResources_) {
        if (items.empty() || !items.front().ok) {
            ShowError(QStringLiteral("页面无法打开"));
            return;
        }
        ShowPage(items.front().body);
        return;
    }
    for (PageFetch::Item& item : items) {
        // The list of wanted sheets tells sheets from pictures, so it is cleared only after this
        // loop. A failed sheet is stored as empty text, which counts as known.
        if (wantedStyleSheets_.contains(item.address)) {
            styleSheets_.insert(item.address, item.ok ? DecodePage(item.body) : QString());
        } else {
            images_.insert(item.address, std::move(item.image));
        }
    }
    wantedStyleSheets_.clear();
    // Read again, now with what it brings at hand.
    setHtml(html_);
    // There is no third round: a sheet first asked for in the second reading stays empty.
    Q_EMIT loadFinished(true);
}

void PageBrowser::ShowPage(const QByteArray& bytes) {
    html_ = DecodePage(bytes);
    // Must come before setHtml, which fills the list through loadResource while it reads.
    wantedStyleSheets_.clear();
    // A page beyond the bounds is shown as plain text, cut to a limit, and fetches nothing more.
    if (!PageFitsBounds(html_, kPageBounds)) {
        setPlainText(PageText(html_, kMostPlainCharacters));
        html_.clear();
        Q_EMIT loadFinished(true);
        return;
    }
    setHtml(html_);
    AskForPictures();
}

// Style sheets were asked for while the page was read; pictures are found in what was read.
void PageBrowser::AskForPictures() {
    std::vector<PageFetch::Wanted> wanted;
    for (const QUrl& sheet : std::as_const(wantedStyleSheets_)) {
        wanted.push_back({sheet, PageFetch::Kind::Text});
    }
    QSet<QUrl> pictures;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (!format.isImageFormat()) {
                continue;
            }
            // Resolved before comparing, so "a.png" and "./a.png" are fetched once, under the same
            // address loadResource looks up.
            const QUrl picture = address_.resolved(QUrl(format.toImageFormat().name()));
            if (!pictures.contains(picture)) {
                pictures.insert(picture);
                wanted.push_back({picture, PageFetch::Kind::Image});
            }
        }
    }
    // Style sheets stand first in the list, so the limit cuts pictures before them; a picture cut
    // off is drawn as nothing.
    if (wanted.size() > static_cast<size_t>(kMostResources)) {
        wanted.resize(kMostResources);
    }
    if (wanted.empty()) {
        Q_EMIT loadFinished(true);
        return;
    }
    fetchingResources_ = true;
    fetch_ = std::make_unique<PageFetch>(std::move(wanted), kMostResourceBytes, kMostPicturePixels);
    fetchTimer_->start();
}

void PageBrowser::ShowError(const QString& reason) {
    html_.clear();
    setHtml(ErrorPage(address_, reason));
    Q_EMIT loadFinished(false);
}

void PageBrowser::FollowLink(const QUrl& link) {
    const QUrl target = address_.resolved(link);
    // On the page "/news", a link to "#top" resolves to "/news#top"; without its fragment that is
    // the page itself, so the view only scrolls.
    if (target.hasFragment() && target.adjusted(QUrl::RemoveFragment) == address_) {
        scrollToAnchor(target.fragment());
        return;
    }
    // The page comes from outside: it may open web pages, never start other programs.
    if (IsWebPage(target)) {
        QDesktopServices::openUrl(target);
    }
}

}  // namespace kelvarin::gui
