// The web view: its text-browser mode shows a page or its own error page, and one smoke test
// loads a sandbox page in the browser engine.
#include "gui/common/web_view.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

#include "gui_test_support.h"
#include "maker/maker_site.h"

namespace kelvarin::gui::test {
namespace {

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox::SandboxOptions options;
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
        WebView view(WebView::Mode::kTextBrowser);
        QSignalSpy finished(&view, &WebView::loadFinished);
        view.Navigate(Page(entry.path));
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
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(view.PlainText().contains("root:"));
}

TEST_F(WebViewTest, TheBrowserEngineLoadsASandboxPage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the browser engine's own libraries are not built for the sanitizers";
#else
    WebView view(WebView::Mode::kWebEngine);
    view.resize(400, 300);
    // The page, which names no font, reads in the window's font and size.
    QFont windowFont(QStringLiteral("Noto Sans CJK SC"));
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
    engine->page()->runJavaScript(
        QStringLiteral("getComputedStyle(document.body).fontFamily + ' ' + "
                       "getComputedStyle(document.body).fontSize"),
        [&](const QVariant& result) { bodyFont = result.toString(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bodyFont.isEmpty(); }, 10000));
    EXPECT_EQ(bodyFont.toStdString(), "\"Noto Sans CJK SC\" 15px");
#endif
}

}  // namespace
}  // namespace kelvarin::gui::test
