/*
 * Edits one account's settings on two tab pages and stores them on confirmation. The constructor
 * trims the stored message and takes a snapshot of the settings in one Update call, and both pages
 * are built from that snapshot. Confirm checks the number fields first, then locks the account,
 * lets the pages write into it and compares the result with a copy taken beforehand to decide on
 * saving and on changed().
 */
#include "gui/screens/game_settings_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <tuple>
#include <utility>

#include "gui/common/message_box.h"
#include "gui/common/widget_setup.h"
#include "gui/screens/friend_filters_page.h"
#include "gui/screens/game_options_page.h"

namespace kelvarin::gui {

namespace {

// Goes through QString so that Unicode white space at either end, such as the full-width space, is
// removed too; spaces inside the text stay.
std::string Trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

// std::tie holds references into `a`, so the tuple must not outlive those settings. A field
// missing from this list can change without changed() becoming true.
auto TimerFields(const AccountSettings& a) {
    return std::tie(a.autoParking, a.autoConfis, a.autoReport, a.useDoubleCard, a.useDeconfisCard,
                    a.useTryCarCard, a.autoParkingEarn, a.autoParkingTime, a.autoConfisEarn,
                    a.autoConfisTime, a.autoReportEarn, a.autoReportTime, a.parkingListWhite,
                    a.parkingList, a.confisListWhite, a.confisList, a.reportListWhite, a.reportList,
                    a.allowFreeGarage, a.justFreeGarage, a.redSlotFirst);
}

}  // namespace

bool TimerSettingsDiffer(const AccountSettings& before, const AccountSettings& after) {
    return TimerFields(before) != TimerFields(after);
}

GameSettingsDialog::GameSettingsDialog(AccountRecord& account, std::filesystem::path folder,
                                       const KnownFriends& known, QWidget* parent)
    : QDialog(parent), account_(account), folder_(std::move(folder)) {
    // messageTrimmed_ has to be worked out here, while the untrimmed text still exists; afterwards
    // the account holds only the trimmed one.
    const AccountSettings settings = account_.Update([this](AccountSettings& stored) {
        const std::string trimmed = Trimmed(stored.confisMessage);
        messageTrimmed_ = trimmed != stored.confisMessage;
        stored.confisMessage = trimmed;
        return stored;
    });
    CreateWidgets(settings, known);
}

void GameSettingsDialog::CreateWidgets(const AccountSettings& account, const KnownFriends& known) {
    setObjectName(QStringLiteral("GameSettingsDialog"));
    setWindowTitle(QStringLiteral("停车位设置"));
    PaintOnWhite(*this);

    // Created without a parent: addTab and the layouts below put the tabs, pages and buttons into
    // the dialog's widget tree, which deletes them.
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("tabSheet"));
    tabs_->setAccessibleName(QStringLiteral("停车位设置"));
    filters_ = new FriendFiltersPage(account, known);
    options_ = new GameOptionsPage(account);
    tabs_->addTab(filters_, QStringLiteral("过滤器"));
    tabs_->addTab(options_, QStringLiteral("其它选项"));
    tabs_->setCurrentIndex(0);

    okButton_ = new QPushButton(QStringLiteral("确定"));
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setAccessibleName(QStringLiteral("确定"));
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("取消"));
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setAccessibleName(QStringLiteral("取消"));
    // Push buttons in a QDialog are auto-default, so a focused Cancel would otherwise take the
    // Enter key; this way Enter still means OK.
    cancelButton_->setAutoDefault(false);
    connect(okButton_, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);
}

void GameSettingsDialog::Confirm() {
    // A number that is not in its range would otherwise be dropped without a word.
    if (const auto invalid = options_->InvalidField()) {
        // The field is on the options page, which must be in front before its edit can take the
        // focus.
        tabs_->setCurrentWidget(options_);
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("停车位设置"),
                    QStringLiteral("“%1”须填写%2到%3之间的整数。")
                        .arg(invalid->name, QString::number(invalid->lowest),
                             QString::number(invalid->highest)));
        invalid->edit->setFocus();
        invalid->edit->selectAll();
        return;
    }
    {
        // The inner block releases the account before accept(), whose signals may run other code.
        const AccountRecord::Locked locked = account_.Lock();
        const AccountSettings before = *locked;
        filters_->Apply(*locked);
        options_->Apply(*locked);
        changed_ = TimerSettingsDiffer(before, *locked);
        // Every confirmed change is stored, the ones the timers do not depend on as well.
        if (messageTrimmed_ || *locked != before) {
            // A message trimmed at opening is already in `before`, so without messageTrimmed_ an
            // otherwise unchanged dialog would leave the old text in the file.
            SaveAccount(locked, folder_);
        }
    }
    accept();
}

}  // namespace kelvarin::gui
