#pragma once

#include <QList>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "base/clock.h"
#include "gui/screens/account_summary.h"

class QCheckBox;
class QPushButton;
class QTableView;
class QTimer;

namespace kelvarin::gui {

class AccountsTableModel;

// The page that shows every account of the window at a glance: one row per account with its
// state, today's gold and moves, its earning cars, its last activity and whether it waits for a
// person. Checked accounts are started, paused or stopped together; a double click or Enter on
// a row asks for that account's own page. It only shows values and says what was asked for:
// the window that holds the accounts' engines does the rest.
class AccountsOverview final : public QWidget {
    Q_OBJECT

public:
    // clock: the windows' time, for the activity column.
    explicit AccountsOverview(const Clock& clock, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AccountsOverview)

    // The account's row takes these values; a new account gets a new last row.
    void Put(const AccountSummary& account);
    // The account's row goes.
    void Remove(std::uint32_t uin);
    // Exactly these accounts; rows already shown keep their place and their checks.
    void Show(const std::vector<AccountSummary>& accounts);

    AccountsTableModel& model() { return *model_; }

Q_SIGNALS:
    // The buttons, each with the checked accounts in the order of their rows.
    void startRequested(const QList<quint32>& uins);
    void pauseRequested(const QList<quint32>& uins);
    void stopRequested(const QList<quint32>& uins);
    // A row was double-clicked or Enter was pressed on it: show the account's page.
    void accountOpened(quint32 uin);

private:
    void CreateWidgets();
    void ConnectWidgets();
    // The check-all box and the buttons follow the checks.
    void ShowChecks();
    void OnCheckAllClicked();
    QList<quint32> CheckedAccounts() const;
    void OpenRow(int row);
    void ToggleCurrentRow();

    AccountsTableModel* model_ = nullptr;
    QCheckBox* checkAllBox_ = nullptr;
    QTableView* accountList_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QTimer* timeRefresh_ = nullptr;
};

}  // namespace kelvarin::gui
