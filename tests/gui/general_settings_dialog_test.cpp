/*
 * Builds the settings dialog on a temporary folder, works its real widgets by object name, and
 * checks the outcome in the widgets, in the AppConfig the dialog was given, and in the settings
 * read back from disk. Clicks are sent straight to the buttons, so the dialog is never run
 * modally. Sounds go to a fake that records paths, and a recorder answers the message box where a
 * refusal is expected. One case leaves the dialog out and tests how the first alert sound gets
 * into a folder.
 */
#include "gui/common/general_settings_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <fstream>

#include "fake_alert_sound.h"
#include "gui/shell/app_setup.h"
#include "gui_test_support.h"
#include "scoped_temp_home.h"
#include "settings/app_config.h"
#include "settings/json_file.h"

namespace kelvarin::gui::test {
namespace {

// GoogleTest makes a new fixture for each test, so config, folder and played sounds do not carry
// over. The dialog works on sound_ and config_ themselves, which lets a test read both after the
// dialog is gone.
class GeneralSettingsDialogTest : public ::testing::Test {
protected:
    AppConfig config_;

    void SetUp() override { config_ = AppConfig{}; }
    void TearDown() override { config_ = AppConfig{}; }

    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next line runs. These four bytes are enough for a file to be listed.
    void Touch(const char* name) { std::ofstream(folder() / name) << "RIFF"; }
    // One folder plays both parts: the dialog lists its sounds, and LoadAppConfig reads the stored
    // settings from it.
    const std::filesystem::path& folder() const { return home_.root(); }

    kelvarin::test::ScopedTempHome home_;
    FakeAlertSound sound_;
};

TEST_F(GeneralSettingsDialogTest, OpensWithTheStoredOptionsAndTheSoundsAsAPersonReadsThem) {
    // 10.wav against 9.wav tells ordering by value from ordering by character, which would put 10
    // first. notes.txt must drop out for its extension.
    for (const char* name :
         {"zz.wav", "dingdong.wav", "Alarm.wav", "notes.txt", "b.WAV", "10.wav", "9.wav"}) {
        Touch(name);
    }
    // A directory with a matching extension must not be offered as a sound.
    std::filesystem::create_directory(folder() / "dir.wav");
    GeneralSettingsDialog dialog(folder(), sound_, config_);
    auto& list = Child<QComboBox>(dialog, QStringLiteral("soundList"));
    QStringList entries;
    for (int i = 0; i < list.count(); ++i) {
        entries << list.itemText(i);
    }
    // The extension in any case; capitals and small letters together, numbers by value.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("9.wav"), QStringLiteral("10.wav"),
                                    QStringLiteral("Alarm.wav"), QStringLiteral("b.WAV"),
                                    QStringLiteral("dingdong.wav"), QStringLiteral("zz.wav")}));
    // The selection follows the stored name, here the default, and not the first entry, 9.wav.
    EXPECT_EQ(list.currentText(), QStringLiteral("dingdong.wav"));
    EXPECT_TRUE(Child<QCheckBox>(dialog, QStringLiteral("playSoundBox")).isChecked());
    EXPECT_TRUE(Child<QCheckBox>(dialog, QStringLiteral("autoExitBox")).isChecked());
    EXPECT_FALSE(Child<QCheckBox>(dialog, QStringLiteral("autoShutdownBox")).isChecked());
    EXPECT_TRUE(Child<QRadioButton>(dialog, QStringLiteral("minToTrayRadio")).isChecked());
    // Filling the list and selecting the stored entry must not play anything; only the button
    // does.
    EXPECT_TRUE(sound_.played.empty());

    QTest::mouseClick(&Child<QPushButton>(dialog, QStringLiteral("playButton")), Qt::LeftButton);
    // Fatal on failure, because the next line indexes the list.
    ASSERT_EQ(sound_.played.size(), 1u);
    EXPECT_EQ(sound_.played[0], folder() / "dingdong.wav");
}

TEST_F(GeneralSettingsDialogTest, OkStoresTheChoicesAndCancelLeavesThemAlone) {
    Touch("dingdong.wav");
    Touch("bell.wav");
    {
        GeneralSettingsDialog dialog(folder(), sound_, config_);
        Child<QCheckBox>(dialog, QStringLiteral("autoShutdownBox")).setChecked(true);
        Child<QRadioButton>(dialog, QStringLiteral("exitRadio")).setChecked(true);
        auto& list = Child<QComboBox>(dialog, QStringLiteral("soundList"));
        list.setCurrentIndex(list.findText(QStringLiteral("bell.wav")));
        QTest::mouseClick(&Child<QPushButton>(dialog, QStringLiteral("okButton")), Qt::LeftButton);
        // A QDialog's result starts as Rejected, so Accepted shows that the click went through.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(config_.autoShutdown);
    EXPECT_FALSE(config_.minToTray);
    EXPECT_EQ(config_.soundPath, "bell.wav");
    // Read into a separate object, so the comparison proves what is on disk and not just what is
    // in memory.
    AppConfig stored;
    ASSERT_TRUE(LoadAppConfig(folder(), stored));
    EXPECT_EQ(stored, config_);

    const auto before = config_;
    {
        GeneralSettingsDialog dialog(folder(), sound_, config_);
        EXPECT_TRUE(Child<QRadioButton>(dialog, QStringLiteral("exitRadio")).isChecked());
        Child<QCheckBox>(dialog, QStringLiteral("playSoundBox")).setChecked(false);
        QTest::mouseClick(&Child<QPushButton>(dialog, QStringLiteral("cancelButton")),
                          Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_EQ(config_, before);
    ASSERT_TRUE(LoadAppConfig(folder(), stored));
    EXPECT_EQ(stored, before);
}

TEST_F(GeneralSettingsDialogTest, WithoutSoundFilesTheOtherOptionsAreStillSaved) {
    GeneralSettingsDialog dialog(folder(), sound_, config_);
    // Qt gives -1 when no entry is selected, so the play click below has no file to name.
    EXPECT_EQ(Child<QComboBox>(dialog, QStringLiteral("soundList")).currentIndex(), -1);
    QTest::mouseClick(&Child<QPushButton>(dialog, QStringLiteral("playButton")), Qt::LeftButton);
    EXPECT_TRUE(sound_.played.empty());
    Child<QCheckBox>(dialog, QStringLiteral("autoExitBox")).setChecked(false);
    QTest::mouseClick(&Child<QPushButton>(dialog, QStringLiteral("okButton")), Qt::LeftButton);
    EXPECT_FALSE(config_.autoExit);
    // An empty list must not overwrite the stored name with an empty one.
    EXPECT_EQ(config_.soundPath, "dingdong.wav");
}

TEST_F(GeneralSettingsDialogTest, ANewSettingsFolderGetsTheProgramsOwnSound) {
    ShipAlertSound(folder());
    const auto shipped = folder() / "dingdong.wav";
    ASSERT_TRUE(std::filesystem::exists(shipped));
    std::ifstream in(shipped, std::ios::binary);
    // Twelve bytes reach the end of the form type: 0 to 3 hold RIFF, 4 to 7 a size, 8 to 11 WAVE.
    // Filling with zeros keeps substr in range even if the file is shorter.
    std::string head(12, '\0');
    in.read(head.data(), 12);
    EXPECT_EQ(head.substr(0, 4), "RIFF");
    EXPECT_EQ(head.substr(8, 4), "WAVE");

    // A folder with a sound of the user's own choosing is left as it is.
    std::filesystem::remove(shipped);
    Touch("mine.wav");
    ShipAlertSound(folder());
    EXPECT_FALSE(std::filesystem::exists(shipped));
}

// The "通知" page edits the first channel of each kind, keeps the others, and refuses what
// could not be sent, saying why and storing nothing.
TEST_F(GeneralSettingsDialogTest, TheNoticesPageStoresItsChannelsOrSaysWhatIsWrong) {
    // The second webhook has a token file, so losing or rebuilding it while the first is edited
    // would show.
    config_.notices.webhooks = {
        {"http://127.0.0.1:9/first", "", "application/json", "", false},
        {"http://127.0.0.1:9/second", "", "application/json", "/run/token", false}};
    // Must exist before OK is clicked: it answers the box in place, where a real one would wait
    // for a person.
    MessageBoxRecorder boxes;
    {
        GeneralSettingsDialog dialog(folder(), sound_, config_);
        auto& url = Child<QLineEdit>(dialog, QStringLiteral("webhookUrl"));
        EXPECT_EQ(url.text(), QStringLiteral("http://127.0.0.1:9/first"));
        url.setText(QStringLiteral("https://hooks.example.org/k"));
        Child<QPlainTextEdit>(dialog, QStringLiteral("webhookTemplate"))
            .setPlainText(QStringLiteral("{\"t\":\"{{nope}}\"}"));
        // Valid, but entered before the refused OK. It must not be stored then, yet must still be
        // in the widget for the second OK.
        Child<QLineEdit>(dialog, QStringLiteral("noticeCommand"))
            .setText(QStringLiteral("/usr/bin/true"));
        Child<QSpinBox>(dialog, QStringLiteral("noticesPerHour")).setValue(5);
        QTest::mouseClick(&Child<QPushButton>(dialog, QStringLiteral("okButton")), Qt::LeftButton);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("提示"));
        EXPECT_TRUE(boxes.shown()[0].text.contains(
            QStringLiteral("webhook 1: the template names the unknown field {{nope}}")))
            << boxes.shown()[0].text.toStdString();
        // The test never switches tabs itself, so the dialog has to bring the page with the error
        // forward.
        EXPECT_EQ(Child<QTabWidget>(dialog, QStringLiteral("settingsPages")).currentIndex(), 1);
        EXPECT_EQ(config_.notices.webhooks[0].url, "http://127.0.0.1:9/first");  // untouched

        // Only the template is corrected; address, command and hourly limit remain from the
        // refused attempt.
        Child<QPlainTextEdit>(dialog, QStringLiteral("webhookTemplate"))
            .setPlainText(QStringLiteral("{\"t\":\"{{text}} {{link}}\"}"));
        QTest::mouseClick(&Child<QPushButton>(dialog, QStringLiteral("okButton")), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    ASSERT_EQ(config_.notices.webhooks.size(), 2u);
    EXPECT_EQ(config_.notices.webhooks[0].url, "https://hooks.example.org/k");
    EXPECT_EQ(config_.notices.webhooks[0].bodyTemplate, "{\"t\":\"{{text}} {{link}}\"}");
    EXPECT_EQ(config_.notices.webhooks[1].tokenFile, "/run/token");
    ASSERT_EQ(config_.notices.commands.size(), 1u);
    EXPECT_EQ(config_.notices.commands[0].argv, std::vector<std::string>{"/usr/bin/true"});
    EXPECT_TRUE(config_.notices.emails.empty());
    EXPECT_EQ(config_.notices.perHour, 5u);
    AppConfig stored;
    ASSERT_TRUE(LoadAppConfig(folder(), stored));
    EXPECT_EQ(stored.notices, config_.notices);

    // An emptied address removes that channel.
    {
        GeneralSettingsDialog dialog(folder(), sound_, config_);
        Child<QLineEdit>(dialog, QStringLiteral("webhookUrl")).clear();
        QTest::mouseClick(&Child<QPushButton>(dialog, QStringLiteral("okButton")), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // Two webhooks become one, and the former second moves up to index 0.
    ASSERT_EQ(config_.notices.webhooks.size(), 1u);
    EXPECT_EQ(config_.notices.webhooks[0].url, "http://127.0.0.1:9/second");
}

}  // namespace
}  // namespace kelvarin::gui::test
