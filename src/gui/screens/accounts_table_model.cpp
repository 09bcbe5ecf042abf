/*
 * Holds the overview's rows, each an account's values plus its check, and serves them to Qt's
 * views as a flat table. Rows are keyed by account number: Put finds the row through RowOf and
 * updates or appends it, and Show is built from Remove and Put. Every change is announced, so
 * views repaint just what changed, and checksChanged tells the page when the set of checked
 * accounts may differ. Changes must go through these methods, as a silent change to the rows would
 * leave the views out of step.
 */
#include "gui/screens/accounts_table_model.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <unordered_set>

namespace kelvarin::gui {

namespace {

// headerData picks a title by column number, so this order must match the column constants, or
// titles would stand over the wrong values.
const char16_t* const kTitles[AccountsTableModel::kColumnCount] = {
    u"QQ号码", u"昵称", u"状态", u"今日金币", u"今日换停", u"盈利车辆", u"最近活动", u"需要人工"};

}  // namespace

AccountsTableModel::AccountsTableModel(const Clock& clock, QObject* parent)
    : QAbstractTableModel(parent), clock_(clock) {}

// A valid parent is a cell, and cells of a flat table have no children; Qt expects 0 for them.
int AccountsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int AccountsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QString AccountsTableModel::Text(int row, int column) const {
    const AccountSummary& account = At(row);
    switch (column) {
        case kUinColumn:
            return QString::number(account.uin);
        case kNickColumn:
            return QString::fromStdString(account.nick);
        case kStateColumn:
            return QString::fromUtf8(AccountStateText(account.state));
        case kGoldColumn:
            return QString::number(account.goldToday);
        case kMovesColumn:
            return QString::number(account.movesToday);
        case kCarsColumn:
            return QString::number(account.carsEarning);
        case kActivityColumn:
            // Worded afresh against the clock on each call, so this text can change although the
            // account has not; RefreshTimes has the views ask again.
            return QString::fromStdString(ActivityTimeText(account.lastActivity, clock_.Now()));
        case kPersonColumn:
            return NeedsPerson(account) ? QStringLiteral("需要") : QStringLiteral("-");
        default:
            return {};
    }
}

QVariant AccountsTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return Text(index.row(), index.column());
        case Qt::CheckStateRole:
            if (index.column() == kUinColumn) {
                return IsChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
            }
            // An empty value means no check box at all, whereas Unchecked would draw an empty one
            // in each column.
            return {};
        case Qt::TextAlignmentRole:
            switch (index.column()) {
                case kGoldColumn:
                case kMovesColumn:
                case kCarsColumn:
                    // Right-aligned so that the digits of the numbers line up from row to row.
                    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
                case kUinColumn:
                case kNickColumn:
                    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
                default:
                    return QVariant::fromValue(Qt::AlignCenter);
            }
        case Qt::ForegroundRole:
            // A row that waits for a person stands out among rows that play by themselves.
            if (index.column() == kPersonColumn && NeedsPerson(At(index.row()))) {
                return QBrush(QColor(Qt::red));
            }
            return {};
        default:
            return {};
    }
}

// Takes the clicks on a row's check box. Any state other than Checked clears the check, and the
// signals come from SetChecked.
bool AccountsTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != kUinColumn ||
        index.row() >= rowCount()) {
        return false;
    }
    SetChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags AccountsTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kUinColumn) {
        // Lets a view toggle the box through setData; it does not depend on the view's edit
        // triggers, which the page turns off.
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant AccountsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumnCount) {
        return {};
    }
    return QString::fromUtf16(kTitles[section]);
}

// Gives -1 for an unknown account. The first match is enough, as Put never adds a second row for
// the same number.
int AccountsTableModel::RowOf(std::uint32_t uin) const {
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [uin](const Row& row) { return row.account.uin == uin; });
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

void AccountsTableModel::Put(const AccountSummary& account) {
    const int row = RowOf(account.uin);
    if (row < 0) {
        // The count before the insertion is the new row's index: with 3 rows the new one is row 3.
        // The row must be added between the begin and end calls, which let views adjust their own
        // indexes.
        const int last = rowCount();
        beginInsertRows({}, last, last);
        rows_.push_back({account, false});
        endInsertRows();
        return;
    }
    AccountSummary& shown = rows_[static_cast<size_t>(row)].account;
    // The engines report often and mostly the same: an unchanged row is not repainted.
    if (shown == account) {
        return;
    }
    // Only the account's values are replaced; the check lies beside them in the row and survives
    // the update.
    shown = account;
    Q_EMIT dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

void AccountsTableModel::Remove(std::uint32_t uin) {
    const int row = RowOf(uin);
    if (row < 0) {
        return;
    }
    // Read before the row is erased. The signal waits until endRemoveRows, so that its receivers
    // count a finished table.
    const bool wasChecked = IsChecked(row);
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    if (wasChecked) {
        Q_EMIT checksChanged();
    }
}

void AccountsTableModel::Show(const std::vector<AccountSummary>& accounts) {
    std::unordered_set<std::uint32_t> kept;
    for (const AccountSummary& account : accounts) {
        kept.insert(account.uin);
    }
    // Runs from the end because a removal shifts just the rows after it, which have been visited
    // already.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (kept.count(At(row).uin) == 0) {
            Remove(At(row).uin);
        }
    }
    // Kept rows hold their old order and new ones follow: rows 1, 2, 3 shown as 4, 3 become 3, 4.
    // Of two entries for one account, the later one's values stay.
    for (const AccountSummary& account : accounts) {
        Put(account);
    }
}

void AccountsTableModel::SetChecked(int row, bool checked) {
    // at() throws for a row out of range, a negative one included, since the cast makes it huge.
    Row& entry = rows_.at(static_cast<size_t>(row));
    if (entry.checked == checked) {
        return;
    }
    entry.checked = checked;
    const QModelIndex cell = index(row, kUinColumn);
    Q_EMIT dataChanged(cell, cell, {Qt::CheckStateRole});
    Q_EMIT checksChanged();
}

// Changes every row first and then signals once, where SetChecked in a loop would make the page
// recount for each row.
void AccountsTableModel::SetAllChecked(bool checked) {
    bool changed = false;
    for (Row& entry : rows_) {
        changed = changed || entry.checked != checked;
        entry.checked = checked;
    }
    if (!changed) {
        return;
    }
    // A change implies at least one row, so the last index is valid here.
    Q_EMIT dataChanged(index(0, kUinColumn), index(rowCount() - 1, kUinColumn),
                       {Qt::CheckStateRole});
    Q_EMIT checksChanged();
}

void AccountsTableModel::RefreshTimes() {
    // Without rows the last index would be row -1, which is no valid range to announce.
    if (!rows_.empty()) {
        Q_EMIT dataChanged(index(0, kActivityColumn), index(rowCount() - 1, kActivityColumn),
                           {Qt::DisplayRole});
    }
}

// Walks the rows from top to bottom, which gives the page's signals their row order.
std::vector<std::uint32_t> AccountsTableModel::Checked() const {
    std::vector<std::uint32_t> checked;
    for (const Row& entry : rows_) {
        if (entry.checked) {
            checked.push_back(entry.account.uin);
        }
    }
    return checked;
}

}  // namespace kelvarin::gui
