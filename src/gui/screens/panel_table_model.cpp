/*
 * Keeps a list's texts for Qt's views and announces every change through Qt's model signals.
 * SetRows takes a full refill and SetCell a single text; the views read both back through data and
 * headerData. SetRows pads short rows to the column count, and data and SetCell index into the
 * cells on the strength of that. Changes to the number of rows happen between Qt's begin and end
 * calls, as views require.
 */
#include "gui/screens/panel_table_model.h"

#include <utility>

namespace kelvarin::gui {

PanelTableModel::PanelTableModel(std::vector<PanelColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

int PanelTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: asked for the children of a cell, it must answer zero, or a view could
    // take it for a tree.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PanelTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant PanelTableModel::data(const QModelIndex& index, int role) const {
    // An index kept from before a refill can point past the end, so it gets an empty value.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:  // a name wider than its column can still be read whole
            return Cell(index.row(), index.column());
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(columns_[static_cast<size_t>(index.column())].alignment |
                                       Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant PanelTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return columns_[static_cast<size_t>(section)].title;
    }
    return {};
}

void PanelTableModel::SetRows(std::vector<Row> rows) {
    for (Row& row : rows) {
        // With six columns, a row of four cells gets two empty ones; surplus cells stay stored but
        // data never reaches them.
        while (row.cells.size() < columnCount()) {
            row.cells.append(QString());
        }
    }
    // The order is drop, overwrite, append. From 5 rows to 3, rows 3 and 4 are removed and rows 0
    // to 2 overwritten; from 3 to 5, rows 0 to 2 are overwritten and 3 and 4 inserted. Both ranges
    // given to Qt include their last row.
    const int before = rowCount();
    const int after = static_cast<int>(rows.size());
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        rows_.resize(static_cast<size_t>(after));
        endRemoveRows();
    }
    const int kept = std::min(before, after);
    for (int i = 0; i < kept; ++i) {
        rows_[static_cast<size_t>(i)] = std::move(rows[static_cast<size_t>(i)]);
    }
    // With no kept row, the end index would have row -1. Otherwise the whole kept block is
    // announced, changed or not.
    if (kept > 0) {
        Q_EMIT dataChanged(index(0, 0), index(kept - 1, columnCount() - 1));
    }
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        for (int i = before; i < after; ++i) {
            rows_.push_back(std::move(rows[static_cast<size_t>(i)]));
        }
        endInsertRows();
    }
}

void PanelTableModel::SetCell(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return;
    }
    QString& cell = rows_[static_cast<size_t>(row)].cells[column];
    // An unchanged text emits nothing, which spares the views a repaint.
    if (cell == text) {
        return;
    }
    cell = text;
    const QModelIndex at = index(row, column);
    Q_EMIT dataChanged(at, at, {Qt::DisplayRole});
}

const QString& PanelTableModel::Cell(int row, int column) const {
    // A row out of range throws; the column is the caller's to keep in range, since QStringList
    // only asserts it.
    return rows_.at(static_cast<size_t>(row)).cells.at(column);
}

}  // namespace kelvarin::gui
