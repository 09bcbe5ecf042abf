#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace kelvarin::gui {

// One column of a panel list: its title, its alignment and its fixed width in pixels.
struct PanelColumn {
    QString title;
    Qt::Alignment alignment;
    int width;
};

// The rows of one of the panel's lists, as texts, each row with a key (a friend's uid, a car's
// model number) that later updates look rows up by. Refills change the rows in place and
// announce only the rows added or dropped, so a view of thousands of rows keeps its scroll
// position and does not rebuild itself on every refresh.
class PanelTableModel final : public QAbstractTableModel {
public:
    struct Row {
        std::string key;
        QStringList cells;
    };

    explicit PanelTableModel(std::vector<PanelColumn> columns, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(PanelTableModel)

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Replaces every row.
    void SetRows(std::vector<Row> rows);
    // Changes one cell of an existing row; a row or column out of range is ignored.
    void SetCell(int row, int column, const QString& text);
    const QString& Cell(int row, int column) const;
    const std::string& Key(int row) const { return rows_.at(static_cast<size_t>(row)).key; }
    const std::vector<PanelColumn>& columns() const { return columns_; }

private:
    std::vector<PanelColumn> columns_;
    std::vector<Row> rows_;
};

}  // namespace kelvarin::gui
