/*
 * Lets the user edit the captcha alert, the close button's behaviour and the notices. The
 * constructor creates the widgets, connects them and fills them from config_; after that the edits
 * live in the widgets alone. Confirm is where they are written back: it asks the notice page
 * first, and only when that reports no problem does it copy the values, save them and close the
 * dialog.
 */
#include "gui/common/general_settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>
#include <utility>

#include "gui/common/alert_sound.h"
#include "gui/common/message_box.h"
#include "gui/common/notice_settings_page.h"
#include "gui/common/widget_setup.h"
#include "settings/app_config.h"

namespace kelvarin::gui {

// Gives bare file names, without the folder. A folder that is missing or cannot be opened gives an
// empty list, and an error during the walk ends it with the names found so far, since the
// error-code overloads are used instead of the throwing ones.
QStringList SoundFiles(const std::filesystem::path& folder) {
    QStringList names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        // Kept apart from the walk's own error, so that one entry whose kind cannot be read does
        // not end the listing. Such an entry counts as no directory and is judged by its name.
        std::error_code kindError;
        if (it->is_directory(kindError)) {
            continue;
        }
        const QString name = QString::fromStdString(it->path().filename().string());
        if (name.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive)) {
            names << name;
        }
    }
    // As a person reads them: "a" before "B", "2" before "10", in the user's language.
    // The C locale's collation knows no numbers: English rules stand in for it.
    QCollator collator(QLocale().language() == QLocale::C
                           ? QLocale(QLocale::English, QLocale::UnitedStates)
                           : QLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;  // names equal but for case keep one order
    });
    return names;
}

GeneralSettingsDialog::GeneralSettingsDialog(std::filesystem::path folder, AlertSound& sound,
                                             AppConfig& config, QWidget* parent)
    : QDialog(parent), folder_(std::move(folder)), sound_(sound), config_(config) {
    // The order matters: the later two steps use the widgets made by the first. Filling after
    // connecting plays nothing, because activated is sent for a user's choice and not for
    // setCurrentIndex.
    CreateWidgets();
    ConnectWidgets();
    FillFromConfig();
}

void GeneralSettingsDialog::CreateWidgets() {
    setObjectName(QStringLiteral("GeneralSettingsDialog"));
    setWindowTitle(QStringLiteral("常规选项"));

    playSoundBox_ = Named(new QCheckBox(QStringLiteral("播放声音")), QStringLiteral("playSoundBox"),
                          QStringLiteral("播放声音"));
    soundList_ = Named(new QComboBox, QStringLiteral("soundList"), QStringLiteral("声音文件"));
    soundList_->setMinimumWidth(160);
    playButton_ = Named(new QPushButton(QStringLiteral("播放")), QStringLiteral("playButton"),
                        QStringLiteral("播放"));
    // Push buttons in a QDialog are auto-default and would take over the Enter key when focused.
    // Turned off here and for the cancel button, so that Enter keeps meaning OK.
    playButton_->setAutoDefault(false);
    autoExitBox_ = Named(new QCheckBox(QStringLiteral("1分钟后自动退出")),
                         QStringLiteral("autoExitBox"), QStringLiteral("1分钟后自动退出"));
    autoShutdownBox_ = Named(new QCheckBox(QStringLiteral("3分钟后自动关机")),
                             QStringLiteral("autoShutdownBox"), QStringLiteral("3分钟后自动关机"));
    minToTrayRadio_ = Named(new QRadioButton(QStringLiteral("最小化到托盘")),
                            QStringLiteral("minToTrayRadio"), QStringLiteral("最小化到托盘"));
    exitRadio_ = Named(new QRadioButton(QStringLiteral("退出程序")), QStringLiteral("exitRadio"),
                       QStringLiteral("退出程序"));
    okButton_ = Named(new QPushButton(QStringLiteral("确定")), QStringLiteral("okButton"),
                      QStringLiteral("确定"));
    okButton_->setDefault(true);
    cancelButton_ = Named(new QPushButton(QStringLiteral("取消")), QStringLiteral("cancelButton"),
                          QStringLiteral("取消"));
    cancelButton_->setAutoDefault(false);

    // The widgets above were created without a parent; adding them to these layouts gives them
    // one, and through it an owner that deletes them.
    auto* captchaGroup = new QGroupBox;
    auto* captchaLayout = new QGridLayout(captchaGroup);
    captchaLayout->addWidget(new QLabel(QStringLiteral("当出现验证码时:")), 0, 0, 1, 3);
    captchaLayout->addWidget(playSoundBox_, 1, 0);
    captchaLayout->addWidget(soundList_, 1, 1);
    captchaLayout->addWidget(playButton_, 1, 2);
    captchaLayout->addWidget(autoExitBox_, 2, 0, 1, 3);
    captchaLayout->addWidget(autoShutdownBox_, 3, 0, 1, 3);

    auto* closeGroup = new QGroupBox;
    auto* closeLayout = new QVBoxLayout(closeGroup);
    closeLayout->addWidget(new QLabel(QStringLiteral("点击关闭按钮时:")));
    auto* radios = new QHBoxLayout;
    radios->addWidget(minToTrayRadio_);
    radios->addWidget(exitRadio_);
    radios->addStretch();
    closeLayout->addLayout(radios);
    // Makes the two radios exclude each other explicitly, whatever parent the layouts give them.
    auto* closeChoice = new QButtonGroup(this);
    closeChoice->addButton(minToTrayRadio_);
    closeChoice->addButton(exitRadio_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    auto* general = new QWidget;
    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(captchaGroup);
    generalLayout->addWidget(closeGroup);
    generalLayout->addStretch();
    // The page receives the stored notices here, so FillFromConfig has nothing to do for it.
    noticePage_ = new NoticeSettingsPage(config_.notices);
    pages_ = Named(new QTabWidget, QStringLiteral("settingsPages"), QStringLiteral("选项页"));
    pages_->addTab(general, QStringLiteral("常规"));
    pages_->addTab(noticePage_, QStringLiteral("通知"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addLayout(buttons);
    // Holds the dialog at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void GeneralSettingsDialog::ConnectWidgets() {
    connect(playButton_, &QPushButton::clicked, this, [this] { PlaySelected(); });
    // Sent even when the user picks the entry already chosen, so picking it again replays the
    // sound.
    connect(soundList_, &QComboBox::activated, this, [this] { PlaySelected(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void GeneralSettingsDialog::FillFromConfig() {
    // Filling an empty combo box selects its first entry. The index set next must therefore also
    // be applied when it is -1, or a stored sound that is gone would appear replaced by the first
    // file.
    soundList_->addItems(SoundFiles(folder_));
    // Exact, case-sensitive text; no entry is chosen when the stored one is not there.
    soundList_->setCurrentIndex(soundList_->findText(QString::fromStdString(config_.soundPath),
                                                     Qt::MatchExactly | Qt::MatchCaseSensitive));
    playSoundBox_->setChecked(config_.playSound);
    autoExitBox_->setChecked(config_.autoExit);
    autoShutdownBox_->setChecked(config_.autoShutdown);
    // Both radios are set because unchecking one does not check the other: with minToTray false,
    // this line alone would leave neither chosen.
    minToTrayRadio_->setChecked(config_.minToTray);
    exitRadio_->setChecked(!config_.minToTray);
}

void GeneralSettingsDialog::PlaySelected() {
    // Without a choice the text is empty, and the joined path would name the folder itself.
    if (soundList_->currentIndex() < 0) {
        return;
    }
    sound_.Play(folder_ / soundList_->currentText().toStdString());
}

void GeneralSettingsDialog::Confirm() {
    // Read before anything is written, so a mistake in the notices leaves config_ untouched. The
    // dialog then stays open with the edits of both pages still in the widgets.
    std::vector<std::string> problems;
    const notify::NoticeSettings notices = noticePage_->Settings(problems);
    if (!problems.empty()) {
        QString text = QStringLiteral("通知设置有误:");
        for (const std::string& problem : problems) {
            text += QLatin1Char('\n') + QString::fromStdString(problem);
        }
        // Brings the page with the mistakes to the front before the message is shown, so the user
        // returns to it.
        pages_->setCurrentWidget(noticePage_);
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("提示"), text);
        return;
    }
    config_.notices = notices;
    config_.playSound = playSoundBox_->isChecked();
    config_.autoExit = autoExitBox_->isChecked();
    config_.autoShutdown = autoShutdownBox_->isChecked();
    // One radio is enough to read, since the other is its opposite.
    config_.minToTray = minToTrayRadio_->isChecked();
    // With no entry chosen the stored sound stays as it was.
    if (soundList_->currentIndex() >= 0) {
        config_.soundPath = soundList_->currentText().toStdString();
    }
    // Saved only after every field has been copied, and before accept closes the dialog.
    SaveAppConfig(folder_, config_);
    accept();
}

}  // namespace kelvarin::gui
