// The web view: its page browser shows a page with what the page brings or its own error page
// and follows links into the user's browser (hostile pages: hostile_page_test.cpp); one smoke
// test loads a sandbox page in the browser engine.
#include "gui/common/web_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

#include "gui/common/page_browser.h"
#include "gui_test_support.h"
#include "maker/maker_site.h"
#include "url_recorder.h"

namespace kelvarin::gui::test {
namespace {

// Loads pages from a sandbox server on the loopback address, started afresh for each test, and
// compares what the view shows with what the page should give. Most tests follow one path: build a
// view or page browser, attach a signal spy, open an address, wait for loadFinished, then read the
// text, the document or the opened links. The spy has to exist before the address is opened, and
// the server has to be running before an address is built, since its port is known only then.
class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox::SandboxOptions options;
        // Port 0 asks for any free port, so test runs side by side do not collide. Page() asks the
        // sandbox for the real one.
        options.port = 0;
        options.quiet = true;
        sandbox_ = std::make_unique<sandbox::Sandbox>(options);
        sandbox_->AddService(std::make_unique<sandbox::MakerSite>());
        ASSERT_TRUE(sandbox_->Start());
    }
    void TearDown() override { sandbox_->Stop(); }

    QUrl Page(const char* path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2")
                        .arg(sandbox_->port())
                        .arg(QString::fromLatin1(path)));
    }

    std::unique_ptr<sandbox::Sandbox> sandbox_;
};

TEST_F(WebViewTest, TheTextBrowserShowsThePageOrItsOwnErrorPage) {
    const struct {
        const char* path;
        bool ok;
        const char* shows;
    } cases[] = {
        {"/trell2/notice_v5.html?version=16", true, "祝大家停车愉快"},
        {"/trell2/login.html", true, "您已成功登录"},
        {"/trell2/exit.html", true, "感谢您使用"},
        {"/index.html", true, "自动换停"},
        {"/no/such/page.html", false, "无法显示此页"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.path);
        // A new view for each case keeps the text and the signal of one page from passing for
        // those of the next.
        WebView view(WebView::Mode::kTextBrowser);
        QSignalSpy finished(&view, &WebView::loadFinished);
        view.Navigate(Page(entry.path));
        // wait() counts only a signal that arrives while it runs, so this also relies on the load
        // finishing after Navigate() has returned.
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(finished.at(0).at(0).toBool(), entry.ok);
        EXPECT_TRUE(view.PlainText().contains(QString::fromUtf8(entry.shows)))
            << view.PlainText().toStdString();
    }
}

TEST_F(WebViewTest, AnAddressThatIsNoWebPageShowsTheErrorPage) {
    WebView view(WebView::Mode::kTextBrowser);
    QSignalSpy finished(&view, &WebView::loadFinished);
    view.Navigate(QUrl(QStringLiteral("file:///etc/passwd")));
    // No wait here: the refusal has to be signalled before Navigate() returns, exactly once.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    // The text "root:" would show that the local file's contents had reached the view.
    EXPECT_FALSE(view.PlainText().contains("root:"));
}

// The first fragment of the document whose format passes the test.
template <typename Test>
QTextFragment FindFragment(const QTextDocument& document, Test test) {
    // Walks the blocks in document order and the fragments within each block. A fragment is a run
    // of text in one format, so a sentence with a coloured word in it is split into several.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto at = block.begin(); !at.atEnd(); ++at) {
            if (test(at.fragment())) {
                return at.fragment();
            }
        }
    }
    // A default-constructed fragment is invalid, which is how callers recognise that nothing
    // matched. They check isValid() before they read the format.
    return {};
}

// Compares the whole fragment, not a part of it: the text has to stand in a single format to be
// found.
QTextFragment FragmentWithText(const QTextDocument& document, const QString& text) {
    return FindFragment(document,
                        [&](const QTextFragment& fragment) { return fragment.text() == text; });
}

TEST_F(WebViewTest, ThePageBrowserDrawsTheNoticeWithItsPictureAndStyleSheet) {
    PageBrowser browser;
    browser.resize(400, 300);
    QSignalSpy finished(&browser, &PageBrowser::loadFinished);
    browser.Open(Page(sandbox::MakerSite::kNoticePath));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());

    QTextDocument& document = *browser.document();
    const QTextFragment picture = FindFragment(document, [](const QTextFragment& fragment) {
        return fragment.charFormat().isImageFormat();
    });
    ASSERT_TRUE(picture.isValid()) << browser.toHtml().toStdString();
    // The name in the image format is the key under which the document looks up the picture's
    // data.
    const QVariant drawn = document.resource(QTextDocument::ImageResource,
                                             QUrl(picture.charFormat().toImageFormat().name()));
    // A picture that was not loaded would give a null image of size 0 by 0, so the size proves
    // that the data arrived and was decoded.
    EXPECT_EQ(drawn.value<QImage>().size(), QSize(240, 48));

    // The page's own colours come from its style sheet, named relative to it.
    const QTextFragment heading = FragmentWithText(document, QStringLiteral("Kelvarin 公告"));
    ASSERT_TRUE(heading.isValid());
    EXPECT_EQ(heading.charFormat().foreground().color(), QColor(0x1c, 0x5d, 0x99));
    const QTextFragment wish =
        FragmentWithText(document, QStringLiteral("祝大家停车愉快，金币多多！"));
    ASSERT_TRUE(wish.isValid());
    EXPECT_EQ(wish.charFormat().foreground().color(), QColor(0xb3, 0x26, 0x1e));
}

TEST_F(WebViewTest, ThePageBrowserOpensWebLinksInTheUsersBrowserAndNothingElse) {
    // The schemes that must not be opened are caught as well. A link wrongly passed on then shows
    // up in the recorder instead of starting a program on the desktop.
    const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                 QStringLiteral("file"), QStringLiteral("javascript"),
                                 QStringLiteral("mailto")};
    PageBrowser browser;
    QSignalSpy finished(&browser, &PageBrowser::loadFinished);
    browser.Open(Page(sandbox::MakerSite::kNoticePath));
    ASSERT_TRUE(finished.wait(10000));

    const struct {
        const char* link;
        const char* opened;  // nullptr: nothing is opened
    } cases[] = {
        {"../index.html", "/index.html"},  // relative to the page
        {"https://example.org/a?b=1", "https://example.org/a?b=1"},
        {"#top", nullptr},  // a place in the page
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"mailto:someone@example.org", nullptr},
        {"/usr/bin/xterm", "/usr/bin/xterm"},  // a path on the page's own site
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.link);
        // One recorder for each case: it starts empty, and its destructor removes its handlers
        // before the next one sets its own.
        UrlRecorder recorder(schemes);
        // Emitting the signal takes the place of a click, so links that the page does not contain
        // can be tried too.
        Q_EMIT browser.anchorClicked(QUrl(QString::fromUtf8(entry.link)));
        if (entry.opened == nullptr) {
            EXPECT_TRUE(recorder.opened.isEmpty())
                << recorder.opened.value(0).toString().toStdString();
            continue;
        }
        ASSERT_EQ(recorder.opened.size(), 1);
        // The port is not known when the table is written, so an expected value starting with a
        // slash is completed with the sandbox's address. "/usr/bin/xterm" thus has to open as a
        // web address on that server, not as a local file.
        const QUrl expected = QString::fromUtf8(entry.opened).startsWith(QLatin1Char('/'))
                                  ? Page(entry.opened)
                                  : QUrl(QString::fromUtf8(entry.opened));
        EXPECT_EQ(recorder.opened.front(), expected);
    }
}

// By keyboard alone: Tab reaches the page's one link, Enter follows it, the next Tab goes on to
// the window's next control rather than staying in the page.
TEST_F(WebViewTest, ThePageBrowserTakesTheKeyboardThroughItsLinkAndOn) {
    QWidget window;
    // The window owns the browser, the button and the layout. The default Tab order follows the
    // order of creation, so the button has to be created after the browser.
    auto* browser = new PageBrowser(&window);
    auto* next = new QPushButton(QStringLiteral("下一个"), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(browser);
    layout->addWidget(next);
    QSignalSpy finished(browser, &PageBrowser::loadFinished);
    browser->Open(Page(sandbox::MakerSite::kNoticePath));
    ASSERT_TRUE(finished.wait(10000));
    window.show();
    // QApplication::focusWidget() is null while no window of the program is active, and the key
    // presses below are sent to that widget.
    QApplication::setActiveWindow(&window);
    browser->setFocus();

    UrlRecorder recorder;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The first Tab moves onto the link inside the page, so the focus stays with the browser
    // widget.
    EXPECT_EQ(QApplication::focusWidget(), browser);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.front(), Page("/index.html"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
}

TEST_F(WebViewTest, TheBrowserEngineLoadsASandboxPage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the browser engine's own libraries are not built for the sanitizers";
#else
    WebView view(WebView::Mode::kWebEngine);
    view.resize(400, 300);
    // The page, which names no font, reads in the window's font and size.
    QFont windowFont(QStringLiteral("Noto Sans CJK SC"));
    // The pixel size returns as "15px" in the expected style at the end of the test.
    windowFont.setPixelSize(15);
    view.setFont(windowFont);
    view.show();
    QSignalSpy finished(&view, &WebView::loadFinished);
    view.Navigate(Page("/trell2/notice_v5.html?version=16"));
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    auto* engine = view.findChild<QWebEngineView*>("webEngineView");
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->title(), "Kelvarin 公告");
    QString bodyFont;
    // The script runs asynchronously and hands its result to the callback. The wait below keeps
    // the event loop turning until the string is filled, and the callback writes to a local of
    // this test.
    engine->page()->runJavaScript(
        QStringLiteral("getComputedStyle(document.body).fontFamily + ' ' + "
                       "getComputedStyle(document.body).fontSize"),
        [&](const QVariant& result) { bodyFont = result.toString(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bodyFont.isEmpty(); }, 10000));
    // The computed style puts the family in quotation marks because its name contains spaces.
    EXPECT_EQ(bodyFont.toStdString(), "\"Noto Sans CJK SC\" 15px");
#endif
}

}  // namespace
}  // namespace kelvarin::gui::test
