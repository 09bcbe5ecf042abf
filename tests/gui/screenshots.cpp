// kelvarin-shots DIR: pictures of the windows for the documentation, taken against the in-process
// sandbox in a throw-away settings folder. Run it under a display server (scripts/screenshots
// uses Xvfb); it is a tool, not a test.

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "fake_alert_sound.h"
#include "gui/common/general_settings_dialog.h"
#include "gui/common/key_filter.h"
#include "gui/common/power_off.h"
#include "gui/common/web_view.h"
#include "gui/common/window_focus.h"
#include "gui/login/captcha_dialog.h"
#include "gui/login/login_dialog.h"
#include "gui/shell/app_setup.h"
#include "gui/update/update_alert_dialog.h"
#include "gui/update/update_dialog.h"
#include "maker/maker_site.h"
#include "sandbox.h"
#include "scoped_temp_home.h"
#include "transport/services.h"
#include "update/update_api.h"
#include "update/update_info.h"

namespace {

using namespace kelvarin;
using namespace kelvarin::gui;

// Serves events until the condition holds, for at most 10 s. The condition is tested before the
// deadline, so one that is already true returns at once.
bool WaitUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Events are served between the resize and the grab so that the new layout is in the picture. A
// failed write is printed and returned, and main turns it into its exit code.
bool Save(QWidget& window, const std::filesystem::path& file) {
    window.adjustSize();
    QCoreApplication::processEvents();
    const bool saved = window.grab().save(QString::fromStdString(file.string()), "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "could not write", file.c_str());
    return saved;
}

// Says yes and does nothing, so the captcha prompt cannot switch off the machine the pictures are
// taken on.
class NoPowerOff final : public PowerOff {
public:
    bool Request() override { return true; }
};

}  // namespace

// Exits with 0 when every step and picture worked, 1 when something failed and 2 on wrong usage.
int main(int argc, char** argv) {
    PrepareWebEngineEnvironment();
    // Qt takes this attribute only before the application object exists, and the browser engine
    // needs the shared contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The keyboard as the program has it, with the focus ringed.
    KeyFilter keys;
    app.installEventFilter(&keys);
    WindowFocus windows;
    app.installEventFilter(&windows);
    // Checked after QApplication is built, as that removes Qt's own options from argc and argv:
    // "-platform xcb DIR" counts as 2 here.
    if (argc != 2) {
        std::fprintf(stderr, "usage: kelvarin-shots DIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);

    kelvarin::test::ScopedTempHome home;
    sandbox::SandboxOptions options;
    options.port = 0;
    options.quiet = true;
    sandbox::Sandbox sandbox(options);
    auto makerSite = std::make_unique<sandbox::MakerSite>();
    // The sandbox takes ownership further down, but the object stays where it is, so this
    // reference is good for as long as the sandbox; the update download reads the public key
    // through it.
    sandbox::MakerSite& site = *makerSite;
    // A newer version on offer, its package sent slowly enough to be caught half-way.
    site.SetVersionDocument(sandbox::VersionDocument::Update);
    // At 1024 bytes every 20 ms no more than about 50 KB leave in a second, which gives the
    // progress bar time to be seen part-way.
    site.SetPackagePace(1024, std::chrono::milliseconds{20});
    sandbox.AddService(std::move(makerSite));
    if (!sandbox.Start()) {
        std::fprintf(stderr, "kelvarin-shots: the sandbox cannot start\n");
        return 1;
    }
    // The port was left to the system, so it can be asked for only after Start.
    PlatformSession session(Services::AllAt("127.0.0.1:" + std::to_string(sandbox.port())));
    AccountRecord signingIn(home.root());
    AppConfig config;
    LoadQtTranslations(app);
    UseChineseFont(app);
    ShipAlertSound(home.root());
    kelvarin::gui::test::FakeAlertSound sound;
    // Steps are joined as "step && ok", with the step first: it runs even after a failure, so the
    // other pictures are still taken, and one false is kept to the end.
    bool ok = true;

    {
        // The captcha account opens the captcha row.
        LoginDialog login(home.root(), sound, signingIn, config, session);
        login.show();
        login.activateWindow();
        QApplication::setActiveWindow(&login);
        ok = QTest::qWaitForWindowActive(&login) && ok;
        auto* account = login.findChild<QComboBox*>(QStringLiteral("accountBox"));
        auto* password = login.findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
        auto* image = login.findChild<QLabel*>(QStringLiteral("imageBox"));
        account->setFocus();
        QTest::keyClicks(account, QStringLiteral("10002"));
        password->setFocus();
        QTest::keyClicks(password, QStringLiteral("kelvarin-demo"));
        // A timeout is reported but does not stop the run; the dialog is pictured as it stands.
        if (!WaitUntil([&] { return !image->pixmap().isNull(); })) {
            std::fprintf(stderr, "kelvarin-shots: the login dialog shows no captcha\n");
            ok = false;
        }
        // Moves the focus ring to the captcha field for the picture.
        login.findChild<QLineEdit*>(QStringLiteral("captchaEdit"))->setFocus();
        ok = Save(login, out / "login-captcha.png") && ok;
    }
    {
        GeneralSettingsDialog settings(home.root(), sound, config);
        settings.show();
        ok = Save(settings, out / "general-settings.png") && ok;
        // The notices' page, with a webhook and a mail set as a user would.
        AppConfig noticed = config;
        // Goes into a copy, so the captcha prompt further down still gets the plain config.
        noticed.notices.webhooks.push_back(
            {"https://hooks.example.org/kelvarin", "", "application/json", "", false});
        notify::EmailSettings mail;
        mail.server = "smtp://mail.example.org:587";
        mail.from = "kelvarin@example.org";
        mail.to = {"me@example.org"};
        mail.user = "kelvarin";
        mail.passwordFile = "/home/me/.config/kelvarin/smtp.password";
        noticed.notices.emails.push_back(mail);
        GeneralSettingsDialog notices(home.root(), sound, noticed);
        // Pages count from 0, so this is the second one.
        notices.findChild<QTabWidget*>(QStringLiteral("settingsPages"))->setCurrentIndex(1);
        notices.show();
        ok = Save(notices, out / "general-settings-notices.png") && ok;
    }
    {
        NoPowerOff powerOff;
        RealClock clock;
        CaptchaDialog verify("10002", "", home.root(), sound, powerOff, clock, config, session);
        verify.show();
        auto* image = verify.findChild<QLabel*>(QStringLiteral("imageBox"));
        // The image comes from the sandbox, so a picture taken straight after show could have an
        // empty box.
        ok = WaitUntil([&] { return !image->pixmap().isNull(); }) && ok;
        verify.Tick();
        ok = Save(verify, out / "captcha-prompt.png") && ok;
    }
    // The offer is read only once this check has succeeded; otherwise both update pictures are
    // left out and the run fails.
    if (CheckForUpdate(session)) {
        const UpdateInfo info = CurrentUpdateInfo();
        {
            UpdateAlertDialog alert(info, true);
            auto* page = alert.findChild<WebView*>(QStringLiteral("webView"));
            bool loaded = false;
            // The signal's own flag is ignored, so a page that failed to load ends the wait too.
            QObject::connect(page, &WebView::loadFinished, [&](bool) { loaded = true; });
            alert.show();
            ok = WaitUntil([&] { return loaded; }) && ok;
            // The browser engine paints a moment after the page has loaded.
            QDeadlineTimer painted(1500);
            // The result is dropped on purpose: this is a pause of 1.5 s with events served, well
            // inside WaitUntil's 10 s.
            WaitUntil([&] { return painted.hasExpired(); });
            ok = Save(alert, out / "update-alert.png") && ok;
        }
        {
            PackageJob job;
            job.url = info.update_url;
            job.size = info.update_size;
            job.targetFolder = home.root();  // never reached: the download is cancelled
            job.publicKey = site.publicKey();
            UpdateDialog download(job, {});
            auto* bar = download.findChild<QProgressBar*>(QStringLiteral("progress"));
            download.show();
            // Waits until the bar is past two fifths: with a maximum of 100 that is 41. While the
            // maximum is still 0, a value of 0 does not pass.
            ok = WaitUntil([&] { return bar->value() > bar->maximum() * 2 / 5; }) && ok;
            ok = Save(download, out / "update-download.png") && ok;
            download.reject();
            // Cancelling is not instant, so the outcome is awaited before the dialog and its job
            // go out of scope.
            ok = WaitUntil([&] { return download.outcome().has_value(); }) && ok;
        }
    } else {
        std::fprintf(stderr, "kelvarin-shots: the maker's site offers no update\n");
        ok = false;
    }
    // Every dialog has gone with its block by now, so none is left talking to the sandbox.
    sandbox.Stop();
    return ok ? 0 : 1;
}
