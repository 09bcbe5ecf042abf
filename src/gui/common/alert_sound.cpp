/*
 * Plays alert files through one reused QSoundEffect, a child of the object and so deleted with it.
 */
#include "gui/common/alert_sound.h"

#include <QApplication>
#include <QSoundEffect>
#include <QUrl>
#include <fstream>

namespace kelvarin::gui {

EffectAlertSound::EffectAlertSound(QObject* parent)
    : QObject(parent), effect_(new QSoundEffect(this)) {}

EffectAlertSound::~EffectAlertSound() = default;

void EffectAlertSound::Play(const std::filesystem::path& file) {
    effect_->stop();
    std::error_code error;
    // The error code keeps the check from throwing, and the trial opening finds a file that exists
    // but cannot be read.
    if (!std::filesystem::is_regular_file(file, error) || !std::ifstream(file).good()) {
        QApplication::beep();
        return;
    }
    const QUrl source = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    // Playing the same path again keeps the source already set.
    if (effect_->source() != source) {
        effect_->setSource(source);
    }
    effect_->play();  // starts once loaded; a file that does not decode stays silent
}

std::filesystem::path AlertSoundFile(const std::filesystem::path& settingsFolder,
                                     const std::string& soundPath) {
    return settingsFolder / soundPath;
}

}  // namespace kelvarin::gui
