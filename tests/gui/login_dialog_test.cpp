/*
 * Drives the login dialog with typed text, mouse clicks and key presses against a sandbox server,
 * then checks what the user is shown, which requests went out and what was left in the settings
 * folder. A test first writes any saved accounts and the default account, then opens the dialog,
 * waits for the account check to enable the login button, acts, and reads the result code from a
 * signal spy. The account, configuration and session objects are handed to the dialog and outlive
 * it, so table tests put them and the folder back between cases. A second fixture adds the
 * application-wide key filter and sends keys to whatever widget has the focus.
 */
#include "gui/login/login_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

#include "engine/earnings_history.h"
#include "fake_alert_sound.h"
#include "gui/common/key_filter.h"
#include "gui_test_support.h"
#include "login/password_digest.h"
#include "raw_http_server.h"
#include "settings/account_list.h"
#include "settings/account_lock.h"
#include "settings/account_record.h"
#include "settings/app_config.h"
#include "settings/json_file.h"
#include "settings/protected_hash.h"

namespace kelvarin::gui::test {
namespace {

// Owns one dialog at a time together with the spy on its finished signal. Message boxes and
// requests are recorded outside the dialog and add up over a test, so a test that opens several
// dialogs has to clear them or count from a starting value.
class LoginDialogTest : public GuiSandboxTest {
protected:
    void SetUp() override {
        GuiSandboxTest::SetUp();
        config_ = AppConfig{};
        account_.Update([](AccountSettings& account) { ResetAccount(account); });
    }

    // The dialog is destroyed first, while the account, settings and session it was given still
    // exist and before the base class takes its own setup down.
    void TearDown() override {
        dialog_.reset();
        config_ = AppConfig{};
        account_.Update([](AccountSettings& account) { ResetAccount(account); });
        GuiSandboxTest::TearDown();
    }

    // A saved account as an earlier run leaves it.
    void SaveAccountFile(std::uint32_t uin, const std::string& hash = {}) {
        AccountRecord record;
        record.Update([&](AccountSettings& account) {
            account.uin = uin;
            account.hashs = hash;
        });
        ASSERT_TRUE(SaveAccount(record, folder()));
    }

    // Each case of a table starts as a fresh run would: an empty settings folder, no
    // requests seen and no cookies kept.
    void StartCaseAfresh() {
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        sandbox_->ClearRequests();
        session_.cookies().Clear();
    }

    // Writes a complete configuration with just this field set, so it replaces an earlier
    // configuration file. It has to run before Open for the dialog to start from it.
    void SaveDefaultUin(std::uint32_t uin) {
        AppConfig config;
        config.defaultUin = uin;
        ASSERT_TRUE(SaveAppConfig(folder(), config));
    }

    // The assignment builds the new dialog before it destroys the old one. Table tests reset
    // dialog_ at the end of a case so that two dialogs never exist side by side.
    LoginDialog& Open() {
        dialog_ = std::make_unique<LoginDialog>(folder(), sound_, account_, config_, session_);
        return Shown();
    }

    LoginDialog& Open(LoginDialogOptions options) {
        dialog_ = std::make_unique<LoginDialog>(folder(), sound_, account_, config_, session_,
                                                std::move(options));
        return Shown();
    }

    // The spy is attached before the dialog is shown, so an early finish would be counted too, and
    // a new spy for each dialog starts again at zero. The returned reference is good until dialog_
    // is reset or replaced.
    LoginDialog& Shown() {
        finished_ = std::make_unique<QSignalSpy>(dialog_.get(), &QDialog::finished);
        dialog_->show();
        QApplication::setActiveWindow(dialog_.get());
        // Focus and key handling depend on an active window. This is an EXPECT because a gtest
        // ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
        return *dialog_;
    }

    template <typename T>
    T& Find(const char* name) {
        return Child<T>(*dialog_, QString::fromUtf8(name));
    }

    // Types the account and leaves the box, which starts the account check.
    void TypeAccount(const QString& account) {
        auto& box = Find<QComboBox>("accountBox");
        box.setFocus();
        // Typing adds to what the box holds, so a preselected account such as 1000 would otherwise
        // run together with the new digits.
        box.clearEditText();
        QTest::keyClicks(&box, account);
        Find<QLineEdit>("passwordEdit").setFocus();
    }

    void TypePassword(const QString& password) {
        auto& edit = Find<QLineEdit>("passwordEdit");
        edit.setFocus();
        // A remembered hash or an earlier attempt would otherwise stay in the box along with the
        // typed text.
        edit.clear();
        QTest::keyClicks(&edit, password);
    }

    // The button becoming enabled is the visible sign that the account check has come back. Tests
    // wait for it before they click, because a click on a disabled button does nothing.
    bool WaitForLoginButton() {
        return WaitUntil([&] { return Find<QPushButton>("loginButton").isEnabled(); });
    }

    // Ends on acceptance and on rejection alike, so callers still have to compare the code in the
    // spy's first entry.
    bool WaitForResult() {
        return WaitUntil([&] { return finished_->count() > 0; });
    }

    // Counts the requests recorded since the last clearing whose target starts with the prefix;
    // rfind from position 0 can match only at the start. "/check" counts "/check?uin=10001", but
    // "/check?uin=1000" would count it as well, so a number used here must not be the beginning of
    // another one in the test.
    int Requests(const std::string& pathPrefix) const {
        int count = 0;
        for (const auto& request : sandbox_->Requests()) {
            count += request.target.rfind(pathPrefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }

    // Binary mode keeps the bytes as they are on disk, which a search for secrets relies on. A
    // file that cannot be opened gives an empty string, not a failure.
    static std::string ReadAll(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Declared before the dialog, so that it is destroyed after it.
    FakeAlertSound sound_;
    std::unique_ptr<LoginDialog> dialog_;
    // Each entry holds the arguments of one finished signal, so first().first() is the dialog's
    // result code.
    std::unique_ptr<QSignalSpy> finished_;
};

// Follows one sign-in from an empty folder to everything it leaves behind: the session token, the
// account in memory, the account file and the default account in the configuration.
TEST_F(LoginDialogTest, TheNoCaptchaAccountSignsInAndRemembersTheProtectedHash) {
    Open();
    EXPECT_EQ(Find<QComboBox>("accountBox").count(), 0);
    EXPECT_FALSE(Find<QPushButton>("loginButton").isEnabled());
    EXPECT_TRUE(sandbox_->Requests().empty());  // no account yet, so no check

    TypeAccount(QStringLiteral("10001"));
    ASSERT_TRUE(WaitForLoginButton());
    // No captcha: its row is gone with its label, not left empty.
    EXPECT_FALSE(Find<QWidget>("captchaRow").isVisible());
    EXPECT_FALSE(Find<QLabel>("captchaLabel").isVisible());
    EXPECT_FALSE(Find<QLineEdit>("captchaEdit").isVisible());
    EXPECT_TRUE(Find<QCheckBox>("rememberBox").isChecked());
    TypePassword(QString::fromUtf8(kPassword));
    QTest::mouseClick(&Find<QPushButton>("loginButton"), Qt::LeftButton);

    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(finished_->first().first().toInt(), QDialog::Accepted);
    EXPECT_TRUE(boxes_.shown().empty());
    // Zero is what the token stays at when no login succeeded, so it is ruled out before the token
    // is compared with the one computed from the session's key.
    ASSERT_NE(session_.token(), 0);
    EXPECT_EQ(session_.token(), ComputeGtk(session_.skeyText()));
    EXPECT_EQ(sandbox_->login().UinForSkey(session_.skeyText()), "10001");
    EXPECT_TRUE(account_.Snapshot().startNow);

    const auto saved = ReadJsonFile(AccountFile(folder(), 10001));
    ASSERT_TRUE(saved.has_value());
    const std::string stored = (*saved)["hashs"].asString();
    EXPECT_FALSE(stored.empty());
    // The stored text must not contain the hash, and yet UnprotectHash has to give the same hash
    // back; without both checks, storing it in clear or storing something useless could pass.
    EXPECT_EQ(stored.find(HashPassword(kPassword)), std::string::npos);
    EXPECT_EQ(UnprotectHash(stored), HashPassword(kPassword));
    const auto config = ReadJsonFile(AppConfigFile(folder()));
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ((*config)["defaultUin"].asUInt(), 10001u);
    // Neither the password nor its hash is anywhere in clear in the settings folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
        const std::string bytes = ReadAll(entry.path());
        // The content is searched as it lies on disk and again after decoding, since an encoded
        // file could hide a secret from a plain byte search without protecting it.
        const std::string decoded = DecodeSettingsText(bytes);
        for (const std::string& secret : {std::string(kPassword), HashPassword(kPassword)}) {
            EXPECT_EQ(bytes.find(secret), std::string::npos) << entry.path();
            EXPECT_EQ(decoded.find(secret), std::string::npos) << entry.path();
        }
    }
}

// Answers the captcha wrongly first and correctly afterwards in the same dialog, which shows that
// a failed try leaves the dialog usable with a new image.
TEST_F(LoginDialogTest, TheCaptchaAccountShowsTheImageAndTakesOnlyTheRightAnswer) {
    Open();
    // Taken before the captcha row appears, for the comparison once the row has been laid out.
    const int width = dialog_->width();
    TypeAccount(QStringLiteral("10002"));
    ASSERT_TRUE(WaitForLoginButton());
    auto& image = Find<QLabel>("imageBox");
    ASSERT_TRUE(WaitUntil([&] { return !image.pixmap().isNull(); }));
    EXPECT_TRUE(Find<QLineEdit>("captchaEdit").isVisible());
    EXPECT_TRUE(Find<QLabel>("moreLink").isVisible());
    EXPECT_TRUE(Find<QLabel>("captchaLabel").isVisible());
    // Showing the row only posts a layout request. It is delivered here, so that the width below
    // is the one after the new layout and not the old one by accident.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(dialog_->width(), width);  // the window grows downwards only

    TypePassword(QString::fromUtf8(kPassword));
    QTest::keyClicks(&Find<QLineEdit>("captchaEdit"), QStringLiteral("ZZZZ"));
    QTest::mouseClick(&Find<QPushButton>("loginButton"), Qt::LeftButton);
    // The wrong answer is reported, and a fresh check brings a new image.
    ASSERT_TRUE(WaitUntil([&] { return Requests("/getimage") == 2; }));
    ASSERT_TRUE(WaitForLoginButton());
    // Exactly one box: the fresh check and the new image must not bring a message of their own.
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].caption, QStringLiteral("登录失败"));
    EXPECT_EQ(boxes_.shown()[0].text, QStringLiteral("验证码有误，请重试！"));
    EXPECT_EQ(boxes_.shown()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(finished_->count(), 0);
    // The answer belonged to the old image.
    EXPECT_TRUE(Find<QLineEdit>("captchaEdit").text().isEmpty());

    // The password stays as typed, for the second attempt or to be corrected.
    EXPECT_EQ(Find<QLineEdit>("passwordEdit").text().toStdString(), kPassword);
    auto& captcha = Find<QLineEdit>("captchaEdit");
    captcha.clear();
    // The answer is read after the second image was requested, so it belongs to the picture now
    // shown and not to the first one.
    QTest::keyClicks(&captcha,
                     QString::fromStdString(sandbox_->login().LastCaptchaAnswer("10002")));
    QTest::mouseClick(&Find<QPushButton>("loginButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(finished_->first().first().toInt(), QDialog::Accepted);
    EXPECT_EQ(sandbox_->login().UinForSkey(session_.skeyText()), "10002");
}

// The check made when the account was chosen, and the image shown then, serve the login:
// the sign-in asks neither again.
TEST_F(LoginDialogTest, TheLoginGoesOutAloneAfterTheChecksAndTheImage) {
    Open();
    TypeAccount(QStringLiteral("10002"));
    ASSERT_TRUE(WaitForLoginButton());
    // The enabled button says only that the check is done; the picture is a request of its own and
    // has to arrive before its answer is typed.
    ASSERT_TRUE(WaitUntil([&] { return !Find<QLabel>("imageBox").pixmap().isNull(); }));
    TypePassword(QString::fromUtf8(kPassword));
    QTest::keyClicks(&Find<QLineEdit>("captchaEdit"),
                     QString::fromStdString(sandbox_->login().LastCaptchaAnswer("10002")));
    QTest::mouseClick(&Find<QPushButton>("loginButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(finished_->first().first().toInt(), QDialog::Accepted);
    std::vector<std::string> paths;
    for (const auto& request : sandbox_->Requests()) {
        // Cuts the query, so "/check?uin=10002" becomes "/check". A target without a question mark
        // gives npos and is kept whole.
        paths.push_back(request.target.substr(0, request.target.find('?')));
    }
    // Comparing the full list fixes the order and the number at once: a repeated check or a second
    // image would make it longer.
    EXPECT_EQ(paths, (std::vector<std::string>{"/check", "/getimage", "/login"}));
    EXPECT_EQ(session_.token(), ComputeGtk(session_.skeyText()));
    // In memory the account carries the hash as HashPassword returns it; the protected form is
    // what the account file holds.
    EXPECT_EQ(account_.Snapshot().hashs, HashPassword(kPassword));
}

// Records the button's changes and the message in one list, because the order between them is what
// matters here.
TEST_F(LoginDialogTest, AWrongPasswordIsReportedAndTheButtonWaitsForTheFreshCheck) {
    Open();
    TypeAccount(QStringLiteral("10001"));
    ASSERT_TRUE(WaitForLoginButton());
    TypePassword(QStringLiteral("wrong"));

    // What the button went through, and when the message came.
    std::vector<std::string> steps;
    auto& button = Find<QPushButton>("loginButton");
    // An EnabledChange event arrives after the state has changed, so isEnabled() already tells the
    // new state. Returning false lets the button handle the event as usual.
    struct EnabledSteps final : QObject {
        std::vector<std::string>& steps;
        QPushButton& button;
        EnabledSteps(std::vector<std::string>& s, QPushButton& b) : steps(s), button(b) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::EnabledChange) {
                steps.push_back(button.isEnabled() ? "enabled" : "disabled");
            }
            return false;
        }
    } recorder(steps, button);
    // Installed only after the first check has enabled the button, so that change is not among the
    // recorded steps.
    button.installEventFilter(&recorder);
    boxes_.OnShown([&](const MessageBoxRequest&) { steps.push_back("message"); });
    const int checksBefore = Requests("/check");

    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return steps.size() == 3; }));
    button.removeEventFilter(&recorder);
    // The message comes while the button is still enabled, which also shows that it is not
    // switched off while the login is out. The fresh check then disables it, and its answer
    // enables it again.
    EXPECT_EQ(steps, (std::vector<std::string>{"message", "disabled", "enabled"}));
    EXPECT_EQ(Requests("/check"), checksBefore + 1);
    ASSERT_EQ(boxes_.texts(), (std::vector<QString>{QStringLiteral("密码错误，请重试！")}));
    EXPECT_EQ(finished_->count(), 0);
    EXPECT_EQ(session_.token(), 0);
}

// The remembered hash itself fills the password box, and the dialog has to tell it from a typed
// password when it builds the login.
TEST_F(LoginDialogTest, ARememberedHashSignsInWithoutThePassword) {
    // Both files must be there before the dialog opens, since the list and the selection are
    // filled from them.
    SaveAccountFile(10001, HashPassword(kPassword));
    SaveDefaultUin(10001);
    Open();
    EXPECT_EQ(Find<QComboBox>("accountBox").currentText(), QStringLiteral("10001"));
    EXPECT_EQ(Find<QLineEdit>("passwordEdit").text().toStdString(), HashPassword(kPassword));
    EXPECT_TRUE(Find<QCheckBox>("rememberBox").isChecked());
    // The default account is checked at once.
    ASSERT_TRUE(WaitForLoginButton());
    QTest::mouseClick(&Find<QPushButton>("loginButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(finished_->first().first().toInt(), QDialog::Accepted);
    // The hash went into the digest as it was, not hashed once more.
    EXPECT_EQ(Find<QLineEdit>("passwordEdit").text().toStdString(), HashPassword(kPassword));
    EXPECT_EQ(sandbox_->login().UinForSkey(session_.skeyText()), "10001");
}

// The two saved numbers are chosen so that 1000 is the beginning of 10001; selecting by a partial
// text match could pick the wrong one.
TEST_F(LoginDialogTest, TheStartingAccountIsTheDefaultByItsWholeNumber) {
    struct Case {
        std::uint32_t defaultUin;
        QString selected;
        bool checked;  // an account check is made at start
    };
    // With a default of 0 the box shows 1000 but no check is made. With 777, which has no file,
    // the box also falls back to 1000, and this time the check does go out.
    const Case cases[] = {
        {1000, QStringLiteral("1000"), true},
        {10001, QStringLiteral("10001"), true},
        {0, QStringLiteral("1000"), false},
        {777, QStringLiteral("1000"), true},  // a default without a file still gets its check
    };
    // Saved with the larger number first, so the fallback to 1000 does not come from the order of
    // saving.
    SaveAccountFile(10001);
    SaveAccountFile(1000);
    for (const auto& c : cases) {
        SaveDefaultUin(c.defaultUin);
        // The account files stay for the whole table, while the requests are cleared so that the
        // expected count of 1 applies to this case alone.
        sandbox_->ClearRequests();
        Open();
        auto& box = Find<QComboBox>("accountBox");
        EXPECT_EQ(box.count(), 2) << c.defaultUin;
        EXPECT_EQ(box.currentText(), c.selected) << c.defaultUin;
        EXPECT_EQ(account_.Snapshot().uin, c.selected.toUInt()) << c.defaultUin;
        if (c.checked) {
            EXPECT_TRUE(WaitForLoginButton()) << c.defaultUin;
            EXPECT_EQ(Requests("/check"), 1) << c.defaultUin;
        } else {
            // There is no event to wait for when nothing should happen, so an unwanted check gets
            // a tenth of a second to show itself.
            QTest::qWait(100);
            EXPECT_FALSE(Find<QPushButton>("loginButton").isEnabled()) << c.defaultUin;
            EXPECT_TRUE(sandbox_->Requests().empty()) << c.defaultUin;
        }
        dialog_.reset();
    }
}

// An account that was to come back by itself and needs a person: the dialog opens on it, with
// its remembered hash, whatever account was used last.
TEST_F(LoginDialogTest, TheChosenAccountOpensAsIfPickedInsteadOfTheLastOneUsed) {
    struct Case {
        const char* name;
        std::uint32_t chosen;
        std::string shownSecret;  // the password box's text
        bool captcha;             // the check asks for one, and its image comes
    };
    // The last account used is 10003 in both cases, so opening on another number shows that the
    // option wins. 10002 has no saved file, and so there is no hash to put in the password box.
    const Case cases[] = {
        {"listed, with its hash", 10001, HashPassword(kPassword), false},
        {"without a record", 10002, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCaseAfresh();
        SaveAccountFile(10001, HashPassword(kPassword));
        SaveAccountFile(10003);
        SaveDefaultUin(10003);
        LoginDialogOptions options;
        options.account = c.chosen;
        Open(std::move(options));
        const QString number = QString::number(c.chosen);
        EXPECT_EQ(Find<QComboBox>("accountBox").currentText(), number);
        EXPECT_EQ(account_.Snapshot().uin, c.chosen);
        EXPECT_EQ(Find<QLineEdit>("passwordEdit").text().toStdString(), c.shownSecret);
        EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("登录"));
        ASSERT_TRUE(WaitForLoginButton());
        // One check for the chosen number and one in total: together they rule out that 10003 was
        // checked first and then replaced.
        EXPECT_EQ(Requests("/check?uin=" + number.toStdString()), 1);
        EXPECT_EQ(Requests("/check"), 1);
        if (c.captcha) {
            ASSERT_TRUE(WaitUntil([&] { return Requests("/getimage") == 1; }));
            EXPECT_FALSE(sandbox_->login().LastCaptchaAnswer(number.toStdString()).empty());
        } else {
            // One click signs in on the hash.
            QTest::mouseClick(&Find<QPushButton>("loginButton"), Qt::LeftButton);
            ASSERT_TRUE(WaitForResult());
            EXPECT_EQ(finished_->first().first().toInt(), QDialog::Accepted);
            EXPECT_EQ(sandbox_->login().UinForSkey(session_.skeyText()), "10001");
        }
        dialog_.reset();
        // The configuration object outlives the dialog, so it is put back to defaults before the
        // next case opens on a fresh folder.
        config_ = AppConfig{};
    }
}

// Accounts the window plays are refused by the dialog itself, however they are chosen, before
// a check, a login or a claim; the dialog stays open for another account.
TEST_F(LoginDialogTest, AnAccountTheWindowPlaysIsRefusedBeforeAnyRequest) {
    const QString playingHere = QString::fromUtf8(LoginDialog::kPlayingHereMessage);
    struct Case {
        const char* name;
        bool playingAtOpen;  // 10001, the last account used, plays already
        std::function<void()> act;
        std::vector<MessageBoxRequest> boxes;
    };
    // The dialog asks about this set through a callback that refers to it, so a number inserted
    // while the dialog is open counts from the next question on.
    std::set<std::uint32_t> playing;
    // Boxes from earlier cases stay recorded; the expected counts are taken from this starting
    // point.
    size_t boxesBefore = 0;
    const auto waitForBoxes = [&](size_t count) {
        return WaitUntil([&] { return boxes_.shown().size() == boxesBefore + count; });
    };
    const auto refusedBox = [&](const char* caption) {
        return MessageBoxRequest{QMessageBox::Warning, QString::fromUtf8(caption), playingHere,
                                 QMessageBox::Ok};
    };
    // setCurrentIndex alone does not emit activated, which Qt keeps for a choice made by the user,
    // so the signal is sent by hand. Finding the index also shows that an account being played is
    // still listed.
    const auto pick10001 = [&] {
        auto& box = Find<QComboBox>("accountBox");
        const int index = box.findText(QStringLiteral("10001"));
        ASSERT_GE(index, 0);
        box.setCurrentIndex(index);
        Q_EMIT box.activated(index);
        ASSERT_TRUE(waitForBoxes(1));
    };
    // Typing 10001 is refused twice, once on leaving the account box and once on Enter. Forgetting
    // is refused under its own caption after the pick. In the last case the number passes its
    // check first and starts playing only then, so the refusal has to come at the click.
    const Case cases[] = {
        {"picked in the list", true, pick10001, {refusedBox("登录失败")}},
        {"typed, then Enter",
         true,
         [&] {
             TypeAccount(QStringLiteral("10001"));
             ASSERT_TRUE(waitForBoxes(1));
             QTest::keyClick(&Find<QLineEdit>("passwordEdit"), Qt::Key_Return);
         },
         {refusedBox("登录失败"), refusedBox("登录失败")}},
        {"forgotten",
         true,
         [&] {
             // The pick puts 10001 in the account box, which makes it the account that the forget
             // link would act on.
             pick10001();
             Q_EMIT Find<QLabel>("forgetLink").linkActivated(QStringLiteral("#"));
         },
         {refusedBox("登录失败"), refusedBox("忘了我")}},
        {"begun to play after its check",
         false,
         [&] {
             ASSERT_EQ(Find<QComboBox>("accountBox").currentText(), QStringLiteral("10001"));
             ASSERT_TRUE(WaitForLoginButton());
             // Away from the account box, whose leaving would ask again by itself.
             Find<QLineEdit>("passwordEdit").setFocus();
             // From here the callback answers yes for an account whose check has already passed.
             playing.insert(10001);
             QTest::mouseClick(&Find<QPushButton>("loginButton"), Qt::LeftButton);
         },
         {refusedBox("登录失败")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        sandbox_->ClearRequests();
        SaveAccountFile(10001, HashPassword(kPassword));
        SaveAccountFile(10003);
        SaveDefaultUin(10001);
        playing.clear();
        if (c.playingAtOpen) {
            playing.insert(10001);
        }
        boxesBefore = boxes_.shown().size();
        LoginDialogOptions options;
        options.playingHere = [&playing](std::uint32_t uin) { return playing.count(uin) > 0; };
        options.addingAccount = true;
        Open(std::move(options));
        // The last account used is passed over while the window plays it.
        EXPECT_EQ(Find<QComboBox>("accountBox").currentText(),
                  c.playingAtOpen ? QStringLiteral("10003") : QStringLiteral("10001"));
        ASSERT_TRUE(WaitForLoginButton());
        // In the last case the opening check of 10001 is counted already, so the requests are
        // compared with this number and not with zero.
        const int checksBefore = Requests("/check?uin=10001");

        c.act();
        QTest::qWait(100);
        // Copies just the boxes this case added, skipping the first boxesBefore entries.
        std::vector<MessageBoxRequest> shown(
            boxes_.shown().begin() + static_cast<std::ptrdiff_t>(boxesBefore),
            boxes_.shown().end());
        // An ASSERT, because the loop below reads both lists with the same index.
        ASSERT_EQ(shown.size(), c.boxes.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].caption, c.boxes[i].caption) << i;
            EXPECT_EQ(shown[i].text, c.boxes[i].text) << i;
            EXPECT_EQ(shown[i].icon, c.boxes[i].icon) << i;
        }
        EXPECT_EQ(Requests("/check?uin=10001"), checksBefore);
        EXPECT_EQ(Requests("/login"), 0);
        EXPECT_EQ(finished_->count(), 0);
        EXPECT_TRUE(std::filesystem::exists(AccountFile(folder(), 10001)));
        // A lock taken here is held only if the dialog did not keep one on the account. It is a
        // temporary and is gone at the end of the statement.
        EXPECT_TRUE(AccountLock(folder(), 10001).held());  // not claimed either
        dialog_.reset();
        config_ = AppConfig{};
    }
}

// The dialog that adds an account to a running window says so, and the account it signs in
// does not become the one the next start opens on.
TEST_F(LoginDialogTest, AddingAnAccountSaysSoAndKeepsTheNextStartsAccount) {
    struct Case {
        bool adding;
        QString title;
        std::uint32_t defaultAfter;
    };
    // Both cases sign in 10001 with 10003 stored as the default. A plain login replaces the
    // default with 10001; adding an account leaves 10003 in place.
    const Case cases[] = {
        {false, QStringLiteral("登录"), 10001},
        {true, QStringLiteral("添加账号"), 10003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        // The first case ends signed in, and its cookies must not take part in the next login.
        session_.cookies().Clear();
        SaveAccountFile(10001, HashPassword(kPassword));
        // 10003 has no account file here, so the dialog opens on 10001, the one saved account.
        SaveDefaultUin(10003);  // another account, playing in the window
        LoginDialogOptions options;
        options.addingAccount = c.adding;
        Open(std::move(options));
        EXPECT_EQ(dialog_->windowTitle(), c.title);
        ASSERT_TRUE(WaitForLoginButton());
        QTest::mouseClick(&Find<QPushButton>("loginButton"), Qt::LeftButton);
        ASSERT_TRUE(WaitForResult());
        EXPECT_EQ(finished_->first().first().toInt(), QDialog::Accepted);
        EXPECT_EQ(sandbox_->login().UinForSkey(session_.skeyText()), "10001");
        const auto config = ReadJsonFile(AppConfigFile(folder()));
        ASSERT_TRUE(config.has_value());
        EXPECT_EQ((*config)["defaultUin"].asUInt(), c.defaultAfter);
        dialog_.reset();
        config_ = AppConfig{};
    }
}

// Goes through three uses of the link on one dialog: declined, confirmed with another account
// left, and confirmed on the last one.
TEST_F(LoginDialogTest, ForgetMeAsksThenDeletesOnlyTheChosenAccountAndChecksTheNextOne) {
    SaveAccountFile(10001);
    SaveAccountFile(10003);
    SaveDefaultUin(10003);
    // The order of these calls matters below, where the list is read back as 10003 followed by
    // 10001.
    ASSERT_TRUE(RecordAccountPlaying(folder(), 10003));
    ASSERT_TRUE(RecordAccountPlaying(folder(), 10001));
    const auto earnings = EarningsHistoryFile(folder(), 10003);
    std::ofstream(earnings) << "{}";
    const auto claim = folder() / "10003.lock";
    std::ofstream(claim) << "";
    Open();
    ASSERT_TRUE(WaitForLoginButton());
    // The opening check of 10003 is already made, so later counts are taken relative to this one.
    const int checksBefore = Requests("/check");

    // "否" keeps everything.
    boxes_.Answer(QMessageBox::No);
    Q_EMIT Find<QLabel>("forgetLink").linkActivated(QStringLiteral("#"));
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(boxes_.shown()[0].text.contains(QStringLiteral("10003")));
    EXPECT_TRUE(std::filesystem::exists(AccountFile(folder(), 10003)));
    EXPECT_TRUE(std::filesystem::exists(earnings));
    EXPECT_EQ(ReadAccountsToBringBack(folder()).uins, (std::vector<std::uint32_t>{10003, 10001}));
    // Declining must not throw away the check already made for the account.
    EXPECT_TRUE(Find<QPushButton>("loginButton").isEnabled());

    // The "No" applied to the first box only; with no other answer set, this use of the link goes
    // through with the deletion.
    Q_EMIT Find<QLabel>("forgetLink").linkActivated(QStringLiteral("#"));
    EXPECT_EQ(boxes_.shown().size(), 2u);
    // The finished check was for 10003 and does not serve 10001, so the button goes off at once
    // until a new check is back.
    EXPECT_FALSE(Find<QPushButton>("loginButton").isEnabled());
    EXPECT_FALSE(std::filesystem::exists(AccountFile(folder(), 10003)));
    EXPECT_FALSE(std::filesystem::exists(earnings));
    EXPECT_TRUE(std::filesystem::exists(claim));  // the claim file is no data of the account
    EXPECT_TRUE(std::filesystem::exists(AccountFile(folder(), 10001)));
    // Without its hash the account could not come back at the next start.
    EXPECT_EQ(ReadAccountsToBringBack(folder()).uins, std::vector<std::uint32_t>{10001});
    auto& box = Find<QComboBox>("accountBox");
    ASSERT_EQ(box.count(), 1);
    EXPECT_EQ(box.currentText(), QStringLiteral("10001"));
    EXPECT_EQ(account_.Snapshot().uin, 10001u);
    ASSERT_TRUE(WaitForLoginButton());
    // The change of account and the forgetting each ask for a check; the second one stands.
    ASSERT_TRUE(WaitUntil([&] { return Requests("/check") == checksBefore + 2; }));
    EXPECT_EQ(boxes_.shown().size(), 2u);

    // With the last entry gone the box is empty, nothing breaks and nothing is checked.
    Q_EMIT Find<QLabel>("forgetLink").linkActivated(QStringLiteral("#"));
    EXPECT_EQ(box.count(), 0);
    EXPECT_FALSE(std::filesystem::exists(AccountFile(folder(), 10001)));
    // Leaves time for an unwanted check before the count is compared; it must still be the two
    // that followed the first deletion.
    QTest::qWait(100);
    EXPECT_EQ(Requests("/check"), checksBefore + 2);
    EXPECT_FALSE(Find<QPushButton>("loginButton").isEnabled());
}

// Signs in with both start now and remember switched off, and checks that each choice reaches the
// account without hindering the login.
TEST_F(LoginDialogTest, UntickingStartNowSignsInWithTheEnginePaused) {
    Open();
    auto& startNow = Find<QCheckBox>("startNowBox");
    EXPECT_TRUE(startNow.isChecked());
    EXPECT_FALSE(Find<QCheckBox>("loginToBox").isEnabled());
    TypeAccount(QStringLiteral("10001"));
    ASSERT_TRUE(WaitForLoginButton());
    TypePassword(QString::fromUtf8(kPassword));
    startNow.setChecked(false);
    // Not remembered this time: no hash is stored.
    QTest::mouseClick(&Find<QCheckBox>("rememberBox"), Qt::LeftButton);
    QTest::mouseClick(&Find<QPushButton>("loginButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(finished_->first().first().toInt(), QDialog::Accepted);
    EXPECT_FALSE(account_.Snapshot().startNow);
    EXPECT_FALSE(account_.Snapshot().saveHash);
    // With remembering off no account file appears at all, even though the login succeeded.
    EXPECT_FALSE(std::filesystem::exists(AccountFile(folder(), 10001)));
    EXPECT_NE(session_.token(), 0);  // the token is taken after every successful login
}

TEST_F(LoginDialogTest, ANoAnswerLoginIsReportedAndCheckedAgain) {
    Open();
    TypeAccount(QStringLiteral("10001"));
    ASSERT_TRUE(WaitForLoginButton());
    TypePassword(QString::fromUtf8(kPassword));
    // Stopped only after the account check has passed, so the connection fails at the login
    // itself.
    sandbox_->Stop();
    QTest::mouseClick(&Find<QPushButton>("loginButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !boxes_.shown().empty(); }));
    // What the transfer said, on a line of its own.
    EXPECT_EQ(boxes_.texts(),
              (std::vector<QString>{QStringLiteral("登录失败，请重试！\n无法连接到服务器")}));
    // The server is still down, so the repeated check cannot succeed either; the button has to
    // come back all the same to allow another try.
    ASSERT_TRUE(WaitForLoginButton());
    EXPECT_EQ(finished_->count(), 0);
}

TEST_F(LoginDialogTest, AnAccountThatAnotherProgramPlaysIsNotSignedInTwice) {
    // The lock is taken before the dialog opens and from this same process; it keeps the dialog
    // out just as one held elsewhere would.
    AccountLock other(folder(), 10001);  // as a program playing 10001 holds it
    ASSERT_TRUE(other.held());
    Open();
    TypeAccount(QStringLiteral("10001"));
    ASSERT_TRUE(WaitForLoginButton());
    TypePassword(QString::fromUtf8(kPassword));
    QTest::mouseClick(&Find<QPushButton>("loginButton"), Qt::LeftButton);
    // No waiting is needed: the refusal is already recorded when the click returns, which shows
    // that it does not depend on a server answer.
    ASSERT_EQ(boxes_.texts().size(), 1u);
    EXPECT_TRUE(boxes_.texts().front().contains(QStringLiteral("10001")));
    EXPECT_EQ(Requests("/login"), 0);
    EXPECT_EQ(finished_->count(), 0);

    // Once the other program has ended, the same dialog signs in and keeps the claim.
    other = AccountLock(folder(), 10002);
    QTest::mouseClick(&Find<QPushButton>("loginButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(finished_->first().first().toInt(), QDialog::Accepted);
    // Hands the claim over to the caller. It has to stay alive until the last line, where a second
    // lock on 10001 must find the account busy.
    auto claim = dialog_->TakeAccountLock();
    ASSERT_TRUE(claim.has_value());
    EXPECT_TRUE(claim->held());
    EXPECT_TRUE(AccountLock(folder(), 10001).busy());
}

TEST_F(LoginDialogTest, CancelLeavesTheAccountAndTheTokenAlone) {
    Open();
    TypeAccount(QStringLiteral("10001"));
    // Escape follows without waiting for the check that leaving the account box started, so that
    // check may still be running.
    QTest::keyClick(&Find<QLineEdit>("passwordEdit"), Qt::Key_Escape);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(finished_->first().first().toInt(), QDialog::Rejected);
    dialog_.reset();  // waits for the worker's check without hanging
    EXPECT_EQ(session_.token(), 0);
}

// The keyboard as it is at start-up: the program's key filter on the application.
class LoginDialogKeysTest : public LoginDialogTest {
protected:
    // The filter goes on after the base setup and comes off before the base teardown, so it is
    // active just while dialogs exist. An event filter on the application sees events before the
    // widget they are meant for.
    void SetUp() override {
        LoginDialogTest::SetUp();
        qApp->installEventFilter(&keys_);
    }
    void TearDown() override {
        qApp->removeEventFilter(&keys_);
        LoginDialogTest::TearDown();
    }

    // Keys go where the focus is, as they do for a person.
    static void Press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    // Empty text sends nothing, and the focus widget is not even looked up. The case with no
    // account number relies on this to leave the box as it is.
    static void Type(const QString& text) {
        if (!text.isEmpty()) {
            QTest::keyClicks(QApplication::focusWidget(), text);
        }
    }

    // Has to be called before Open, and after the folder has been emptied.
    void Remember10001() {
        SaveAccountFile(10001, HashPassword(kPassword));
        SaveDefaultUin(10001);
    }

    KeyFilter keys_;
};

// Runs complete keyboard sessions. Accepted ones must end signed in as 10001; refused ones must
// stop before a request is sent or a file is written.
TEST_F(LoginDialogKeysTest, APersonSignsInWithTheKeyboardAndABadAccountIsToldApart) {
    struct Case {
        const char* name;
        bool remembered;  // 10001 with its hash is the default account
        std::function<void()> act;
        bool signsIn;
        std::vector<QString> boxes;
    };
    const QString password = QString::fromUtf8(kPassword);
    const auto typeAccountAndPassword = [](const QString& account, const QString& typed) {
        // The texts are captured by value, because the returned function runs later, when the
        // arguments of this call no longer exist.
        return [account, typed] {
            Type(account);
            Press(Qt::Key_Tab);
            Type(typed);
            // Enter follows the typing with no wait for the account check that Tab started, so the
            // dialog has to keep the request to sign in and carry it out once the check is back.
            Press(Qt::Key_Return);
        };
    };
    const QString wrongPassword = QStringLiteral("密码错误，请重试！");
    // Letters, an empty box and 23 digits share this message. The long number is far above
    // 4294967295, the largest 32-bit value, and must be refused instead of wrapping round to some
    // other account.
    const QString badAccount = QStringLiteral("请输入正确的QQ号码。");
    const Case cases[] = {
        {"account, Tab, password, Enter",
         false,
         typeAccountAndPassword(QStringLiteral("10001"), password),
         true,
         {}},
        {"one Enter at start", true, [] { Press(Qt::Key_Return); }, true, {}},
        {"the right password typed after a wrong one",
         false,
         [&] {
             typeAccountAndPassword(QStringLiteral("10001"), QStringLiteral("wrong"))();
             ASSERT_TRUE(WaitUntil([&] {
                 return !boxes_.texts().empty() && boxes_.texts().back() == wrongPassword;
             }));
             ASSERT_TRUE(WaitForLoginButton());
             // The test does not clear the box. The login can succeed only if the typed password
             // takes the place of the wrong one and is not added to it.
             QTest::mouseClick(&Find<QLineEdit>("passwordEdit"), Qt::LeftButton);
             Type(password);
             Press(Qt::Key_Return);
         },
         true,
         {wrongPassword}},
        {"the password typed over the remembered hash",
         true,
         [&] {
             // Here the typed text replaces a remembered hash, so the dialog must stop treating
             // the content as a hash and hash the password itself.
             ASSERT_TRUE(WaitForLoginButton());
             QTest::mouseClick(&Find<QLineEdit>("passwordEdit"), Qt::LeftButton);
             Type(password);
             Press(Qt::Key_Return);
         },
         true,
         {}},
        {"letters",
         false,
         typeAccountAndPassword(QStringLiteral("abc"), password),
         false,
         {badAccount}},
        {"nothing", false, typeAccountAndPassword(QString(), password), false, {badAccount}},
        {"23 digits",
         false,
         typeAccountAndPassword(QStringLiteral("12345678901234567890123"), password),
         false,
         {badAccount}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCaseAfresh();
        if (c.remembered) {
            Remember10001();
        }
        // Starting a case afresh leaves the recorded boxes alone, so this case's boxes begin at
        // this position.
        const size_t boxesBefore = boxes_.shown().size();
        Open();
        c.act();
        if (c.signsIn) {
            ASSERT_TRUE(WaitForResult());
            EXPECT_EQ(finished_->first().first().toInt(), QDialog::Accepted);
            EXPECT_EQ(sandbox_->login().UinForSkey(session_.skeyText()), "10001");
        } else {
            // Gives an unwanted check or login time to show up before the counts are compared with
            // zero.
            QTest::qWait(100);
            EXPECT_EQ(finished_->count(), 0);
            EXPECT_FALSE(Find<QPushButton>("loginButton").isEnabled());
            EXPECT_EQ(Requests("/login"), 0);
            EXPECT_EQ(Requests("/check"), 0);
            // Nothing written: no claim, no default account.
            EXPECT_TRUE(std::filesystem::is_empty(folder()));
        }
        const auto texts = boxes_.texts();
        EXPECT_EQ(std::vector<QString>(texts.begin() + static_cast<std::ptrdiff_t>(boxesBefore),
                                       texts.end()),
                  c.boxes);
        dialog_.reset();
        config_ = AppConfig{};
    }
}

// 10001 needs no captcha and gives seven stops. For 10002 the answer box and the link to change
// the image come in between the remember box and the start box, which makes nine. Both rounds end
// back at the account box.
TEST_F(LoginDialogKeysTest, TabGoesFromTheAccountToThePasswordAndTheLinksComeLast) {
    struct Case {
        QString account;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {QStringLiteral("10001"),
         {"passwordEdit", "rememberBox", "startNowBox", "settingsButton", "loginButton",
          "forgetLink", "accountBox"}},
        {QStringLiteral("10002"),
         {"passwordEdit", "rememberBox", "captchaEdit", "moreLink", "startNowBox", "settingsButton",
          "loginButton", "forgetLink", "accountBox"}},
    };
    for (const Case& c : cases) {
        Open();
        TypeAccount(c.account);
        ASSERT_TRUE(WaitForLoginButton());
        auto& account = Find<QComboBox>("accountBox");
        // Typing the account left the focus in the password box; the round has to start from the
        // account box for the expected order to fit.
        account.setFocus(Qt::TabFocusReason);
        std::vector<std::string> order;
        for (size_t i = 0; i < c.order.size(); ++i) {
            Press(Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            // The focus of an editable combo box can sit in its inner line edit, which is
            // recognised by its parent. A missing focus is recorded as an empty name, so it shows
            // up as a wrong order and not as a crash.
            order.push_back(focus != nullptr && focus->parentWidget() == &account
                                ? "accountBox"
                                : (focus != nullptr ? focus->objectName().toStdString() : ""));
        }
        EXPECT_EQ(order, c.order) << c.account.toStdString();
        dialog_.reset();
    }
}

// Takes the captcha row through the keyboard: changing the image, pressing Enter with no answer,
// and then signing in.
TEST_F(LoginDialogKeysTest, TheCaptchaRowWorksByKeysAndAnEmptyAnswerKeepsThePicture) {
    Open();
    Type(QStringLiteral("10002"));
    Press(Qt::Key_Tab);
    Type(QString::fromUtf8(kPassword));
    ASSERT_TRUE(WaitUntil([&] { return Requests("/getimage") == 1; }));
    ASSERT_TRUE(WaitForLoginButton());
    auto& answer = Find<QLineEdit>("captchaEdit");
    auto& more = Find<QLabel>("moreLink");
    Press(Qt::Key_Tab);  // the remember box
    Press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &answer);

    // "换一张" is one Tab stop that Enter and Space press, and that keeps its text unselected.
    Press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &more);
    // With the link focused, Enter has to fetch another image and must not reach the default
    // button, which would try to sign in.
    Press(Qt::Key_Return);
    EXPECT_TRUE(WaitUntil([&] { return Requests("/getimage") == 2; }));
    Press(Qt::Key_Space);
    EXPECT_TRUE(WaitUntil([&] { return Requests("/getimage") == 3; }));
    // Select all is the key that would mark the link's text; the focus must also stay on the link
    // afterwards.
    QTest::keyClick(&more, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(more.hasSelectedText());
    EXPECT_EQ(QApplication::focusWidget(), &more);
    EXPECT_EQ(finished_->count(), 0);
    QTest::keyClick(&more, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), &answer);

    // Enter without an answer: told at once, with no login sent and the picture kept.
    ASSERT_TRUE(WaitUntil([&] { return Requests("/getimage") == 3; }));
    // Lets events that are already waiting be handled before Enter is pressed.
    QCoreApplication::processEvents();
    Press(Qt::Key_Return);
    EXPECT_EQ(boxes_.texts(), std::vector<QString>{QStringLiteral("验证码为空，请输入验证码！")});
    QTest::qWait(100);
    EXPECT_EQ(Requests("/login"), 0);
    // Still three images: the first one and the two asked for through the link. A check after the
    // refusal would have brought a fourth.
    EXPECT_EQ(Requests("/getimage"), 3);
    EXPECT_EQ(QApplication::focusWidget(), &answer);

    // Enter in the answer box signs in through the default button.
    Type(QString::fromStdString(sandbox_->login().LastCaptchaAnswer("10002")));
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(finished_->first().first().toInt(), QDialog::Accepted);
    EXPECT_EQ(sandbox_->login().UinForSkey(session_.skeyText()), "10002");
}

// The first try has both a short password and a wrong captcha answer. The captcha is what gets
// reported, and the password must survive so that it can be completed.
TEST_F(LoginDialogKeysTest, AfterAFailedTryThePasswordIsCorrectedNotWiped) {
    Open();
    Type(QStringLiteral("10002"));
    Press(Qt::Key_Tab);
    const QString password = QString::fromUtf8(kPassword);
    Type(password.chopped(1));  // one letter short
    ASSERT_TRUE(WaitUntil([&] { return Requests("/getimage") == 1; }));
    ASSERT_TRUE(WaitForLoginButton());
    auto& answer = Find<QLineEdit>("captchaEdit");
    answer.setFocus();
    Type(QStringLiteral("ZZZZ"));
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return !boxes_.texts().empty(); }));
    EXPECT_EQ(boxes_.texts(), std::vector<QString>{QStringLiteral("验证码有误，请重试！")});
    // The first image came with the account check and the second with the fresh check after the
    // failure.
    ASSERT_TRUE(WaitUntil([&] { return Requests("/getimage") == 2; }));
    ASSERT_TRUE(WaitForLoginButton());

    // The password box still holds what was typed; the missing letter goes on its end.
    auto& edit = Find<QLineEdit>("passwordEdit");
    EXPECT_EQ(edit.text(), password.chopped(1));
    // A line edit that gets the focus by Tab or Backtab selects its whole text, and typing would
    // then replace it. End drops the selection and puts the cursor behind the last letter.
    edit.setFocus(Qt::BacktabFocusReason);
    Press(Qt::Key_End);
    Type(password.right(1));
    EXPECT_EQ(edit.text(), password);

    answer.setFocus();
    Type(QString::fromStdString(sandbox_->login().LastCaptchaAnswer("10002")));
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(finished_->first().first().toInt(), QDialog::Accepted);
    // What is remembered is the hash, never the password typed.
    EXPECT_EQ(account_.Snapshot().hashs, HashPassword(kPassword));
}

// Cancels while the account check is certain to be unanswered, and measures how long the dialog
// takes to be destroyed.
TEST_F(LoginDialogTest, CancelWhileARequestIsOutEndsWithoutWaitingForIt) {
    // An account check that would take a minute to answer.
    kelvarin::testing::RawHttpServer slow([](const kelvarin::testing::RawHttpServer::Request&) {
        return kelvarin::testing::RawHttpServer::Answer(std::string(120, ' '));
    });
    // One byte every 500 milliseconds spreads the 120 blanks over about 60 seconds.
    slow.SetPace(1, std::chrono::milliseconds{500});
    Services services = Services::AllAt(host_);
    // Only the account check goes to the slow server; the other services stay at the sandbox
    // address. The session has to know this before the dialog opens.
    services.accountCheckHost = slow.host();
    session_.SetServices(services);

    Open();
    TypeAccount(QStringLiteral("10001"));
    // The request must have reached the server before Escape is pressed, otherwise the cancel
    // could come before there is anything to break off.
    ASSERT_TRUE(WaitUntil([&] { return !slow.requests().empty(); }));
    QTest::keyClick(&Find<QLineEdit>("passwordEdit"), Qt::Key_Escape);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(finished_->first().first().toInt(), QDialog::Rejected);
    // The dialog has already closed at this point, so the time measured is that of its destruction
    // alone.
    const auto start = std::chrono::steady_clock::now();
    dialog_.reset();  // the worker is gone with it
    // Thirty seconds is half of what the full answer takes: waiting for the answer would fail
    // here, while a slow machine still has plenty of room.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds{30});
    // The check that was broken off must not be reported to the user as an error.
    EXPECT_TRUE(boxes_.shown().empty());
}

}  // namespace
}  // namespace kelvarin::gui::test
