#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "base/clock.h"
#include "gui/screens/account_summary.h"

namespace kelvarin::gui {

// The accounts of the window, one row each in the order they came, with a check box per row
// that picks the accounts a start, pause or stop is for. A row is found by its account
// number; its check stays through every update of its values and goes with the row.
class AccountsTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        kUinColumn,  // carries the check box
        kNickColumn,
        kStateColumn,
        kGoldColumn,
        kMovesColumn,
        kCarsColumn,
        kActivityColumn,
        kPersonColumn,
        kColumnCount
    };

    // clock: the windows' time, which tells today's activity from an earlier day's.
    explicit AccountsTableModel(const Clock& clock, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AccountsTableModel)

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The account's row takes these values; an account not shown yet gets a new last row.
    void Put(const AccountSummary& account);
    // The account's row goes, with its check.
    void Remove(std::uint32_t uin);
    // Exactly these accounts, in this order where new ones are added: the rows of others go,
    // the rows of those already shown keep their place and their checks.
    void Show(const std::vector<AccountSummary>& accounts);

    // The row of the account, or -1.
    int RowOf(std::uint32_t uin) const;
    const AccountSummary& At(int row) const { return rows_.at(static_cast<size_t>(row)).account; }
    bool IsChecked(int row) const { return rows_.at(static_cast<size_t>(row)).checked; }
    void SetChecked(int row, bool checked);
    void SetAllChecked(bool checked);
    // The checked accounts in the order of their rows.
    std::vector<std::uint32_t> Checked() const;
    // The cell's text as the list shows it.
    QString Text(int row, int column) const;
    // The activity times are read again: a time of today reads differently once it is
    // yesterday's.
    void RefreshTimes();

Q_SIGNALS:
    // A check was set or cleared, or a checked row went.
    void checksChanged();

private:
    struct Row {
        AccountSummary account;
        bool checked = false;
    };

    const Clock& clock_;
    std::vector<Row> rows_;
};

}  // namespace kelvarin::gui
