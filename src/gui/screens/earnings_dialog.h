#pragma once

#include <QDialog>
#include <cstdint>
#include <filesystem>

#include "base/clock.h"
#include "engine/earnings_history.h"

class QChart;
class QComboBox;
class QDateTimeAxis;
class QFileSystemWatcher;
class QGraphicsSimpleTextItem;
class QLabel;
class QLineSeries;
class QValueAxis;

namespace kelvarin::gui {

// The account's earnings as a chart: gold per hour over the last day, week or month, the
// gold summed over the range on a second scale, and the range's sums below it. It reads the history
// file the engine keeps and reads it again whenever the engine saves it, so the chart follows the
// play while it is open.
class EarningsDialog final : public QDialog {
    Q_OBJECT

public:
    // The hours shown end with the one that holds the clock's present.
    EarningsDialog(const Clock& clock, std::filesystem::path folder, std::uint32_t uin,
                   QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(EarningsDialog)

    // Reads the file and redraws; also called when the file changes.
    void Reload();
    // Redraws once the clock has entered another hour, so that the chart reaches the present
    // hour in quiet times too, when the engine has nothing to save. A timer calls it.
    void Tick();

    const EarningsHistory& history() const { return history_; }
    QLineSeries& goldSeries() { return *gold_; }
    // The gold summed from the range's first hour on.
    QLineSeries& sumSeries() { return *sum_; }
    // The shown range in days.
    int Days() const;
    QChart& chart() { return *chart_; }
    // The value scales' titles, written across above their scales.
    QGraphicsSimpleTextItem& goldAxisTitle() { return *goldTitle_; }
    QGraphicsSimpleTextItem& sumAxisTitle() { return *sumTitle_; }

private:
    void Redraw();
    void PlaceAxisTitles();

    const Clock& clock_;
    std::filesystem::path folder_;
    std::filesystem::path file_;
    EarningsHistory history_;
    QComboBox* range_ = nullptr;
    QChart* chart_ = nullptr;
    QLineSeries* gold_ = nullptr;
    QDateTimeAxis* timeAxis_ = nullptr;
    QLineSeries* sum_ = nullptr;
    QValueAxis* goldAxis_ = nullptr;
    QValueAxis* sumAxis_ = nullptr;
    QGraphicsSimpleTextItem* goldTitle_ = nullptr;
    QGraphicsSimpleTextItem* sumTitle_ = nullptr;
    std::int64_t tickHour_ = 0;  // the hour of the clock the last tick saw
    QLabel* sums_ = nullptr;
    QLabel* state_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
};

}  // namespace kelvarin::gui
