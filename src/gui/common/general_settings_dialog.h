#pragma once

#include <QDialog>
#include <filesystem>

#include "settings/app_config.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace kelvarin::gui {

class AlertSound;
class NoticeSettingsPage;

// "常规选项": what happens when the game asks for a captcha while nobody is watching (sound,
// leaving the program, powering off) and what the close button does; on its second page
// ("通知"), who is told wherever they are. OK stores the choices in config and its file, unless
// the notices cannot be sent as set, which a message says; Cancel leaves both alone.
class GeneralSettingsDialog final : public QDialog {
public:
    GeneralSettingsDialog(std::filesystem::path folder, AlertSound& sound, AppConfig& config,
                          QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(GeneralSettingsDialog)

private:
    void CreateWidgets();
    void ConnectWidgets();
    void FillFromConfig();
    void PlaySelected();
    void Confirm();

    const std::filesystem::path folder_;
    AlertSound& sound_;
    AppConfig& config_;
    QCheckBox* playSoundBox_ = nullptr;
    QComboBox* soundList_ = nullptr;
    QPushButton* playButton_ = nullptr;
    QCheckBox* autoExitBox_ = nullptr;
    QCheckBox* autoShutdownBox_ = nullptr;
    QRadioButton* minToTrayRadio_ = nullptr;
    QRadioButton* exitRadio_ = nullptr;
    QTabWidget* pages_ = nullptr;
    NoticeSettingsPage* noticePage_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

// The names of the *.wav files directly in `folder` (the extension in any case), in the order
// a person reads them.
QStringList SoundFiles(const std::filesystem::path& folder);

}  // namespace kelvarin::gui
