#pragma once

#include <QHash>
#include <QImage>
#include <QTextBrowser>
#include <QUrl>
#include <memory>

#include "gui/common/page_shape.h"

class QTimer;

namespace kelvarin::gui {

class PageFetch;

// A web page without the browser engine: the page, then its pictures and style sheets, are
// fetched by the program's request engine off the windows' thread and drawn by Qt's rich
// text, which knows the HTML and CSS of simple pages but runs no scripts. Nothing is read from
// the local disk, whatever the page names: what was not fetched is drawn empty. The page comes
// from outside, so it is bounded before Qt reads it: past kPageBounds it is shown as plain
// text, and its pictures share one budget of pixels. A link opens in the user's browser (web
// pages only), one to a place in the page scrolls there.
class PageBrowser final : public QTextBrowser {
    Q_OBJECT

public:
    explicit PageBrowser(QWidget* parent = nullptr);
    ~PageBrowser() override;
    Q_DISABLE_COPY_MOVE(PageBrowser)

    void Open(const QUrl& address);
    QUrl address() const { return address_; }

    // At most this many pictures and style sheets are fetched for one page, or written into
    // it as data: addresses.
    static constexpr int kMostResources = 16;
    // All pictures of a page together, in decoded pixels.
    static constexpr qint64 kMostPicturePixels = 4096 * 4096;
    // What Qt's rich text is given at most; a page past it shows its text alone.
    static constexpr PageBounds kPageBounds = {
        .deepest = 100, .elements = 2000, .tableCells = 500, .characters = 100000};
    // How much of such a page's text is shown, in characters.
    static constexpr qsizetype kMostPlainCharacters = 20000;

Q_SIGNALS:
    // The page and what it brings have been fetched and drawn; ok is false when the page could
    // not be had (the view then shows its own error page). A picture that could not be had
    // leaves its place empty and the page still ok.
    void loadFinished(bool ok);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void CollectFetched();
    void ShowPage(const QByteArray& bytes);
    void ShowError(const QString& reason);
    void FollowLink(const QUrl& link);
    void AskForPictures();

    QUrl address_;
    QString html_;
    // What the page brought, by resolved address; a null entry is one that could not be had.
    QHash<QUrl, QImage> images_;
    QHash<QUrl, QString> styleSheets_;
    // Style sheets named by the page while it was being read, not yet fetched.
    QList<QUrl> wantedStyleSheets_;
    std::unique_ptr<PageFetch> fetch_;
    bool fetchingResources_ = false;
    QTimer* fetchTimer_ = nullptr;
};

}  // namespace kelvarin::gui
