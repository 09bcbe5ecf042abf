#pragma once

#include <QDialog>
#include <filesystem>

#include "engine/known_friends.h"
#include "settings/account_record.h"

class QPushButton;
class QTabWidget;

namespace kelvarin::gui {

class FriendFiltersPage;
class GameOptionsPage;

// "停车位设置": the friend filters and the automation options of the signed-in account, on
// two pages. OK writes both pages into the account and its file; Cancel writes nothing.
// Afterwards changed() tells whether anything the engine's timers depend on is different,
// so that the panel can restart them.
class GameSettingsDialog final : public QDialog {
public:
    GameSettingsDialog(AccountRecord& account, std::filesystem::path folder,
                       const KnownFriends& known, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(GameSettingsDialog)

    bool changed() const { return changed_; }

private:
    void CreateWidgets(const AccountSettings& account, const KnownFriends& known);
    void Confirm();

    AccountRecord& account_;
    const std::filesystem::path folder_;
    // The ticket message lost its outer white space when the dialog opened.
    bool messageTrimmed_ = false;
    bool changed_ = false;
    QTabWidget* tabs_ = nullptr;
    FriendFiltersPage* filters_ = nullptr;
    GameOptionsPage* options_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

// Whether two settings differ in an option that the engine's timers and queue are built from.
bool TimerSettingsDiffer(const AccountSettings& before, const AccountSettings& after);

}  // namespace kelvarin::gui
