#pragma once

#include <QObject>
#include <filesystem>
#include <string>

class QSoundEffect;

namespace kelvarin::gui {

// The alert played when a captcha waits for an answer. Play returns at once; a new sound
// cuts off one still playing. A file that cannot be played gives the system's beep instead.
class AlertSound {
public:
    virtual ~AlertSound() = default;
    virtual void Play(const std::filesystem::path& file) = 0;
};

// Plays through Qt Multimedia. Without a sound device nothing is heard and nothing waits:
// the effect never reports its end there, so it is never asked.
class EffectAlertSound final : public QObject, public AlertSound {
public:
    explicit EffectAlertSound(QObject* parent = nullptr);
    ~EffectAlertSound() override;
    Q_DISABLE_COPY_MOVE(EffectAlertSound)

    void Play(const std::filesystem::path& file) override;

private:
    QSoundEffect* effect_;
};

// The sound of the settings folder's `soundPath` entry.
std::filesystem::path AlertSoundFile(const std::filesystem::path& settingsFolder,
                                     const std::string& soundPath);

}  // namespace kelvarin::gui
