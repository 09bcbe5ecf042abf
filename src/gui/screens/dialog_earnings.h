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
class QLabel;
class QLineSeries;
class QValueAxis;

namespace kelvarin::gui {

// The account's earnings as a chart: gold per hour over the last day, week or month, the
// gold summed over the range on a second scale, and the range's sums below it. It reads the history
// file the engine keeps and reads it again whenever the engine saves it, so the chart follows the
// play while it is open.
class DialogEarnings final : public QDialog {
    Q_OBJECT

public:
    // The hours shown end with the one that holds the clock's present.
    DialogEarnings(const Clock& clock, std::filesystem::path folder, std::uint32_t uin,
                   QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(DialogEarnings)

    // Reads the file and redraws; also called when the file changes.
    void Reload();

    const EarningsHistory& history() const { return history_; }
    QLineSeries& goldSeries() { return *gold_; }
    // The gold summed from the range's first hour on.
    QLineSeries& sumSeries() { return *sum_; }
    // The shown range in days.
    int Days() const;

private:
    void Redraw();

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
    QLabel* sums_ = nullptr;
    QLabel* state_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
};

}  // namespace kelvarin::gui
