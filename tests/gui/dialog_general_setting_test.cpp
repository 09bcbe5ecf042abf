/*
 * Drives the general settings dialog by its named child widgets, with one temporary folder serving
 * as both sound folder and settings store. The dialog takes its opening state from the global
 * g_appConfig and the folder's files; OK writes the choices to both the global and the disk, while
 * Cancel changes neither. A fake player records the paths it is asked to play. The last test
 * covers the alert sound placed in a new folder.
 */
#include "gui/shell/dialog_general_setting.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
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

class DialogGeneralSettingTest : public ::testing::Test {
protected:
    // The configuration is global, so it is reset on both sides of each test; the dialogs then
    // open on the default options and no choice leaks into the next test.
    void SetUp() override { g_appConfig = AppConfig{}; }
    void TearDown() override { g_appConfig = AppConfig{}; }

    // Four bytes are enough, since the dialog lists files by name and the fake player only records
    // paths.
    void Touch(const char* name) { std::ofstream(folder() / name) << "RIFF"; }
    const std::filesystem::path& folder() const { return home_.root(); }

    kelvarin::test::ScopedTempHome home_;
    FakeAlertSound sound_;
};

TEST_F(DialogGeneralSettingTest, OpensWithTheStoredOptionsAndTheSoundsAsAPersonReadsThem) {
    for (const char* name :
         {"zz.wav", "dingdong.wav", "Alarm.wav", "notes.txt", "b.WAV", "10.wav", "9.wav"}) {
        Touch(name);
    }
    // A folder with a matching name must not be offered as a sound, so it is missing from the
    // expected entries, as is notes.txt.
    std::filesystem::create_directory(folder() / "dir.wav");
    DialogGeneralSetting dialog(folder(), sound_);
    auto& list = Child<QComboBox>(dialog, QStringLiteral("soundList"));
    QStringList entries;
    for (int i = 0; i < list.count(); ++i) {
        entries << list.itemText(i);
    }
    // The extension in any case; capitals and small letters together, numbers by value.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("9.wav"), QStringLiteral("10.wav"),
                                    QStringLiteral("Alarm.wav"), QStringLiteral("b.WAV"),
                                    QStringLiteral("dingdong.wav"), QStringLiteral("zz.wav")}));
    // The default configuration names dingdong.wav, so that entry is selected although it is fifth
    // in the list.
    EXPECT_EQ(list.currentText(), QStringLiteral("dingdong.wav"));
    EXPECT_TRUE(Child<QCheckBox>(dialog, QStringLiteral("playSoundBox")).isChecked());
    EXPECT_TRUE(Child<QCheckBox>(dialog, QStringLiteral("autoExitBox")).isChecked());
    EXPECT_FALSE(Child<QCheckBox>(dialog, QStringLiteral("autoShutdownBox")).isChecked());
    EXPECT_TRUE(Child<QRadioButton>(dialog, QStringLiteral("minToTrayRadio")).isChecked());
    // Opening the dialog and selecting the stored sound must stay silent; only the play button
    // makes a sound.
    EXPECT_TRUE(sound_.played.empty());

    QTest::mouseClick(&Child<QPushButton>(dialog, QStringLiteral("playButton")), Qt::LeftButton);
    ASSERT_EQ(sound_.played.size(), 1u);
    // The list shows bare names, but the player is handed the full path inside the folder.
    EXPECT_EQ(sound_.played[0], folder() / "dingdong.wav");
}

TEST_F(DialogGeneralSettingTest, OkStoresTheChoicesAndCancelLeavesThemAlone) {
    Touch("dingdong.wav");
    Touch("bell.wav");
    {
        DialogGeneralSetting dialog(folder(), sound_);
        Child<QCheckBox>(dialog, QStringLiteral("autoShutdownBox")).setChecked(true);
        Child<QRadioButton>(dialog, QStringLiteral("exitRadio")).setChecked(true);
        auto& list = Child<QComboBox>(dialog, QStringLiteral("soundList"));
        // Looked up by text, so the test doesn't rest on the sort order.
        list.setCurrentIndex(list.findText(QStringLiteral("bell.wav")));
        QTest::mouseClick(&Child<QPushButton>(dialog, QStringLiteral("okButton")), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(g_appConfig.autoShutdown);
    EXPECT_FALSE(g_appConfig.minToTray);
    EXPECT_EQ(g_appConfig.soundPath, "bell.wav");
    // Starts from defaults and is filled from disk, so equality with the global shows that OK
    // saved the same values it put in memory.
    AppConfig stored;
    ASSERT_TRUE(LoadAppConfig(folder(), stored));
    EXPECT_EQ(stored, g_appConfig);

    const auto before = g_appConfig;
    {
        DialogGeneralSetting dialog(folder(), sound_);
        // The exit radio is the counterpart of minToTray, so a stored false opens with it checked.
        EXPECT_TRUE(Child<QRadioButton>(dialog, QStringLiteral("exitRadio")).isChecked());
        // A change is made before cancelling, so that there is something to discard.
        Child<QCheckBox>(dialog, QStringLiteral("playSoundBox")).setChecked(false);
        QTest::mouseClick(&Child<QPushButton>(dialog, QStringLiteral("cancelButton")),
                          Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_EQ(g_appConfig, before);
    ASSERT_TRUE(LoadAppConfig(folder(), stored));
    EXPECT_EQ(stored, before);
}

TEST_F(DialogGeneralSettingTest, WithoutSoundFilesTheOtherOptionsAreStillSaved) {
    DialogGeneralSetting dialog(folder(), sound_);
    // An empty combo box has index -1, so neither the play button nor OK has a file name to take
    // from it.
    EXPECT_EQ(Child<QComboBox>(dialog, QStringLiteral("soundList")).currentIndex(), -1);
    QTest::mouseClick(&Child<QPushButton>(dialog, QStringLiteral("playButton")), Qt::LeftButton);
    EXPECT_TRUE(sound_.played.empty());
    Child<QCheckBox>(dialog, QStringLiteral("autoExitBox")).setChecked(false);
    QTest::mouseClick(&Child<QPushButton>(dialog, QStringLiteral("okButton")), Qt::LeftButton);
    EXPECT_FALSE(g_appConfig.autoExit);
    // With nothing selected the stored name is kept rather than overwritten with an empty one.
    EXPECT_EQ(g_appConfig.soundPath, "dingdong.wav");
}

TEST_F(DialogGeneralSettingTest, ANewSettingsFolderGetsTheProgramsOwnSound) {
    ShipAlertSound(folder());
    const auto shipped = folder() / "dingdong.wav";
    ASSERT_TRUE(std::filesystem::exists(shipped));
    std::ifstream in(shipped, std::ios::binary);
    // A WAV file opens with "RIFF", a four-byte size and then "WAVE" at offset 8. The buffer
    // starts as zeros, so a file that is too short fails the comparisons.
    std::string head(12, '\0');
    in.read(head.data(), 12);
    EXPECT_EQ(head.substr(0, 4), "RIFF");
    EXPECT_EQ(head.substr(8, 4), "WAVE");

    // A folder with a sound of the user's own choosing is left as it is.
    std::filesystem::remove(shipped);
    // With the shipped file removed, this is the folder's only sound, and its presence alone must
    // keep ShipAlertSound from adding dingdong.wav again.
    Touch("mine.wav");
    ShipAlertSound(folder());
    EXPECT_FALSE(std::filesystem::exists(shipped));
}

}  // namespace
}  // namespace kelvarin::gui::test
