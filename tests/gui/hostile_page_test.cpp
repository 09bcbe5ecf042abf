// The page browser against a hostile site: whatever a page names, nothing is read from the
// disk and nothing makes the windows' thread wait on a file; a page too deep or too large for
// Qt's rich text is shown as plain text; and the pictures of a page share one budget.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "gui/common/page_browser.h"
#include "raw_http_server.h"

namespace kelvarin::gui::test {
namespace {

using kelvarin::testing::RawHttpServer;

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage Filled(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

const QColor kPrivate(0xff, 0x00, 0xff);  // the colour of the user's own files here

// Whether any pixel of the whole page, as drawn 600 pixels wide, is of the private colour.
bool DrawsThePrivateColour(QTextDocument& document) {
    document.setTextWidth(600);
    const QSize size = document.size().toSize().boundedTo(QSize(600, 4000));
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    document.drawContents(&painter);
    painter.end();
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x) {
            if (qRed(line[x]) > 240 && qGreen(line[x]) < 16 && qBlue(line[x]) > 240) {
                return true;
            }
        }
    }
    return false;
}

// Each picture the document holds, as it would draw it, by its name in the page.
std::vector<std::pair<QString, QImage>> Pictures(QTextDocument& document) {
    std::vector<std::pair<QString, QImage>> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto at = block.begin(); !at.atEnd(); ++at) {
            const QTextCharFormat format = at.fragment().charFormat();
            if (format.isImageFormat()) {
                const QString name = format.toImageFormat().name();
                pictures.emplace_back(
                    name,
                    document.resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>());
            }
        }
    }
    return pictures;
}

class HostilePageTest : public ::testing::Test {
protected:
    // From now on the site answers these paths with their bytes, any other with a 404.
    void Serve(std::map<std::string, QByteArray> paths) {
        auto site = std::make_shared<const std::map<std::string, QByteArray>>(std::move(paths));
        server_ = std::make_unique<RawHttpServer>([site](const RawHttpServer::Request& request) {
            const auto found = site->find(request.target());
            if (found == site->end()) {
                return RawHttpServer::Answer("not here", 404);
            }
            return RawHttpServer::Answer(found->second.toStdString());
        });
    }

    QUrl Address(const std::string& path) const {
        return QUrl(QString::fromStdString("http://" + server_->host() + path));
    }

    // Opens the page and waits for it and what it brings; whether it was had.
    bool Load(PageBrowser& browser, const std::string& path) {
        QSignalSpy finished(&browser, &PageBrowser::loadFinished);
        browser.Open(Address(path));
        return finished.wait(30000) && finished.at(0).at(0).toBool();
    }

    std::unique_ptr<RawHttpServer> server_;
};

// The working folder of the process, for as long as this lives.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& folder) : before_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~WorkingFolder() { QDir::setCurrent(before_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    const QString before_;
};

TEST_F(HostilePageTest, ThePageBrowserReadsNothingFromTheDiskWhateverThePageNames) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath(QStringLiteral("private.png"));
    ASSERT_TRUE(Filled(QSize(24, 24), kPrivate).save(picture));
    const QString sheet = folder.filePath(QStringLiteral("private.css"));
    QFile sheetFile(sheet);
    ASSERT_TRUE(sheetFile.open(QIODevice::WriteOnly));
    sheetFile.write("p { color: #ff00ff; background-color: #ff00ff }");
    sheetFile.close();
    const QString pictureAddress = QUrl::fromLocalFile(picture).toString();
    // A vector picture whose own pictures are the user's file, by path and by address.
    const QByteArray vector = QStringLiteral(
                                  "<svg xmlns='http://www.w3.org/2000/svg' "
                                  "xmlns:xlink='http://www.w3.org/1999/xlink' width='48' "
                                  "height='24'><image width='24' height='24' xlink:href='%1'/>"
                                  "<image x='24' width='24' height='24' xlink:href='%2'/></svg>")
                                  .arg(picture, pictureAddress)
                                  .toUtf8();
    // Qt looks a relative name up in the working folder.
    const WorkingFolder inFolder(folder.path());

    const struct {
        const char* form;
        QString markup;
    } cases[] = {
        {"a path", QStringLiteral("<img src='%1'>").arg(picture)},
        {"a file address", QStringLiteral("<img src='%1'>").arg(pictureAddress)},
        {"a relative name", QStringLiteral("<img src='private.png'>")},
        {"a vector picture from the site", QStringLiteral("<img src='/vector.svg'>")},
        {"a vector picture in the page", QStringLiteral("<img src='data:image/svg+xml;base64,%1'>")
                                             .arg(QString::fromLatin1(vector.toBase64()))},
        {"a background",
         QStringLiteral("<p style=\"background-image: url('%1')\">背景</p>").arg(picture)},
        {"a style sheet", QStringLiteral("<link rel='stylesheet' href='%1'><p>样式</p>")
                              .arg(QUrl::fromLocalFile(sheet).toString())},
    };
    std::map<std::string, QByteArray> site = {{"/vector.svg", vector}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        site["/page" + std::to_string(i) + ".html"] =
            (QStringLiteral("<html><body><p>今日公告</p>") + cases[i].markup +
             QStringLiteral("</body></html>"))
                .toUtf8();
    }
    Serve(site);

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].form);
        PageBrowser browser;
        ASSERT_TRUE(Load(browser, "/page" + std::to_string(i) + ".html"));
        EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("今日公告")));
        EXPECT_FALSE(DrawsThePrivateColour(*browser.document()));
    }
}

TEST_F(HostilePageTest, ThePageBrowserDrawsTheRasterPicturesOfANoticeAndNoVectorOnes) {
    const QImage picture = Filled(QSize(30, 20), Qt::darkCyan);
    // A GIF whose screen is 30×20 around a single pixel: Qt reads GIF but does not write it.
    const QByteArray gif(
        "GIF89a\x1e\x00\x14\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01"
        "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
        43);
    const QByteArray vector(
        "<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20'>"
        "<rect width='30' height='20' fill='teal'/></svg>");
    const struct {
        const char* name;
        QByteArray bytes;
        bool drawn;
    } cases[] = {
        {"/notice.png", Encoded(picture, "PNG"), true},
        {"/notice.jpg", Encoded(picture, "JPEG"), true},
        {"/notice.bmp", Encoded(picture, "BMP"), true},
        {"/notice.gif", gif, true},
        {"/notice.svg", vector, false},
        {"/vector-named.png", vector, false},
    };
    std::map<std::string, QByteArray> site;
    QString page = QStringLiteral("<p>图片</p>");
    for (const auto& entry : cases) {
        site[entry.name] = entry.bytes;
        page += QStringLiteral("<img src='%1'>").arg(QString::fromLatin1(entry.name));
    }
    // Written into the page, too.
    page += QStringLiteral("<img src='data:image/png;base64,%1'>")
                .arg(QString::fromLatin1(Encoded(picture, "PNG").toBase64()));
    site["/page.html"] = page.toUtf8();
    Serve(site);

    PageBrowser browser;
    ASSERT_TRUE(Load(browser, "/page.html"));
    std::map<QString, QImage> drawn;
    for (auto& [name, image] : Pictures(*browser.document())) {
        drawn[name] = image;
    }
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const QImage& image = drawn[QString::fromLatin1(entry.name)];
        EXPECT_EQ(image.size() == QSize(30, 20), entry.drawn)
            << image.width() << "×" << image.height();
    }
    ASSERT_EQ(drawn.size(), std::size(cases) + 1);
    const auto written = std::find_if(drawn.begin(), drawn.end(),
                                      [](const auto& e) { return e.first.startsWith("data:"); });
    ASSERT_NE(written, drawn.end());
    EXPECT_EQ(written->second.size(), QSize(30, 20));
}

// Files that hold up whoever reads them: a FIFO nobody writes to, and standard input as a pipe
// whose writer never writes. A thread of this object lets such a reader go at once, and
// remembers that there was one.
class WaitingFiles {
public:
    explicit WaitingFiles(const QString& folder) : fifo_(folder.toStdString() + "/waiting.fifo") {
        if (::mkfifo(fifo_.c_str(), 0600) != 0) {
            throw std::runtime_error("mkfifo");
        }
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        savedInput_ = ::dup(0);
        ::dup2(ends[0], 0);
        ::close(ends[0]);
        writer_ = ends[1];
        struct stat input {};
        ::fstat(0, &input);
        pipeName_ = "pipe:[" + std::to_string(input.st_ino) + "]";
        watch_ = std::thread([this] { Watch(); });
    }
    ~WaitingFiles() {
        stop_ = true;
        watch_.join();
        if (writer_ >= 0) {
            ::close(writer_);
        }
        ::dup2(savedInput_, 0);
        ::close(savedInput_);
    }
    WaitingFiles(const WaitingFiles&) = delete;
    WaitingFiles& operator=(const WaitingFiles&) = delete;

    QString fifo() const { return QString::fromStdString(fifo_); }
    bool fifoRead() const { return fifoRead_; }
    bool inputRead() const { return inputRead_; }

private:
    void Watch() {
        while (!stop_) {
            // Opening the writing end succeeds only while a reader waits; closing it ends the
            // reader's wait with an empty file.
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                fifoRead_ = true;
                ::close(fd);
            }
            // Standard input opened again shows as one more descriptor of the pipe; closing
            // the writer ends that reader's wait.
            int opened = 0;
            for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
                std::error_code error;
                if (std::filesystem::read_symlink(entry.path(), error).string() == pipeName_) {
                    ++opened;
                }
            }
            if (opened > 2 && writer_ >= 0) {
                inputRead_ = true;
                ::close(writer_);
                writer_ = -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds{1});
        }
    }

    const std::string fifo_;
    std::string pipeName_;
    int savedInput_ = -1;
    int writer_ = -1;  // the watch's once started
    std::atomic<bool> stop_ = false;
    std::atomic<bool> fifoRead_ = false;
    std::atomic<bool> inputRead_ = false;
    std::thread watch_;
};

TEST_F(HostilePageTest, ThePageBrowserNeverWaitsOnAFileThePageNames) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    WaitingFiles files(folder.path());
    Serve({{"/page.html",
            QStringLiteral("<p>今日公告</p><img src='%1'><img src='%2'><img src='/dev/stdin'>"
                           "<img src='file:///dev/stdin'>")
                .arg(files.fifo(), QUrl::fromLocalFile(files.fifo()).toString())
                .toUtf8()}});

    PageBrowser browser;
    ASSERT_TRUE(Load(browser, "/page.html"));
    DrawsThePrivateColour(*browser.document());  // lays out and draws every picture
    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("今日公告")));
    EXPECT_FALSE(files.fifoRead());
    EXPECT_FALSE(files.inputRead());
}

QString Repeated(const QString& part, int times) {
    QString text;
    text.reserve(part.size() * times);
    for (int i = 0; i < times; ++i) {
        text += part;
    }
    return text;
}

// Each of these took Qt's rich text minutes, or overflowed its stack. They finish here
// because the page is never handed to it: its text is shown plainly.
TEST_F(HostilePageTest, ThePageBrowserShowsAPageTooDeepOrTooLargeForQtAsPlainText) {
    const QString start = QStringLiteral("<html><body><p>今日公告 &amp; 更新</p>");
    const struct {
        const char* shape;
        QString body;
        bool drawn;
    } cases[] = {
        {"3,000 nested tables",
         Repeated(QStringLiteral("<table><tr><td>x"), 3000) +
             Repeated(QStringLiteral("</td></tr></table>"), 3000),
         false},
        {"60,000 unclosed tables", Repeated(QStringLiteral("<table><tr><td>x"), 60000), false},
        {"200,000 divisions", Repeated(QStringLiteral("<div>x</div>"), 200000), false},
        {"100,000 list items", QStringLiteral("<ul>") + Repeated(QStringLiteral("<li>x"), 100000),
         false},
        {"3 MB of ampersands", Repeated(QStringLiteral("&"), 3000000), false},
        {"a notice with a table, a list and some nesting",
         QStringLiteral("<table>") +
             Repeated(QStringLiteral("<tr><td>a<td>b<td><b>c</b></tr>"), 30) +
             QStringLiteral("</table><ul>") + Repeated(QStringLiteral("<li>item"), 100) +
             QStringLiteral("</ul>") + Repeated(QStringLiteral("<div>"), 30),
         true},
    };
    std::map<std::string, QByteArray> site;
    for (size_t i = 0; i < std::size(cases); ++i) {
        site["/page" + std::to_string(i) + ".html"] = (start + cases[i].body).toUtf8();
    }
    Serve(site);

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].shape);
        PageBrowser browser;
        browser.resize(400, 300);
        ASSERT_TRUE(Load(browser, "/page" + std::to_string(i) + ".html"));
        browser.grab();
        EXPECT_TRUE(browser.toPlainText().startsWith(QStringLiteral("今日公告 & 更新")))
            << browser.toPlainText().left(40).toStdString();
        const bool hasTable = !browser.document()->rootFrame()->childFrames().isEmpty();
        bool hasList = false;
        for (QTextBlock block = browser.document()->begin(); block.isValid() && !hasList;
             block = block.next()) {
            hasList = block.textList() != nullptr;
        }
        EXPECT_EQ(hasTable, cases[i].drawn);
        EXPECT_EQ(hasList, cases[i].drawn);
    }
}

TEST_F(HostilePageTest, ThePicturesOfAPageShareOneBudgetOfPixels) {
    // 2048 pixels square, a quarter of the budget, in a file of a few kilobytes; bytes after
    // its end make each a picture of its own.
    const QByteArray picture = Encoded(Filled(QSize(2048, 2048), Qt::gray), "PNG");
    constexpr int kPictures = 8;  // twice the budget
    std::map<std::string, QByteArray> site;
    QString fetched = QStringLiteral("<p>图片</p>");
    QString written = fetched;
    for (int i = 0; i < kPictures; ++i) {
        const QByteArray bytes = picture + QByteArray::number(i);
        const std::string name = "/large" + std::to_string(i) + ".png";
        site[name] = bytes;
        fetched += QStringLiteral("<img src='%1'>").arg(QString::fromStdString(name));
        written += QStringLiteral("<img src='data:image/png;base64,%1'>")
                       .arg(QString::fromLatin1(bytes.toBase64()));
    }
    site["/fetched.html"] = fetched.toUtf8();
    site["/written.html"] = written.toUtf8();
    Serve(site);

    for (const char* path : {"/fetched.html", "/written.html"}) {
        SCOPED_TRACE(path);
        PageBrowser browser;
        ASSERT_TRUE(Load(browser, path));
        DrawsThePrivateColour(*browser.document());
        qint64 pixels = 0;
        int large = 0;
        const auto pictures = Pictures(*browser.document());
        ASSERT_EQ(pictures.size(), size_t{kPictures});
        for (const auto& [name, image] : pictures) {
            pixels += qint64{image.width()} * image.height();
            large += image.size() == QSize(2048, 2048) ? 1 : 0;
        }
        // As many as the budget holds are drawn, the rest are left empty.
        EXPECT_EQ(large, 4);
        EXPECT_LE(pixels, PageBrowser::kMostPicturePixels + kPictures);
    }
}

}  // namespace
}  // namespace kelvarin::gui::test
