// The earnings chart: its series are the history's gold per hour, it follows the engine's
// saves while open, and the main window's menu opens it.
#include "gui/screens/earnings_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QAction>
#include <QChart>
#include <QComboBox>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <chrono>
#include <fstream>

#include "gui/common/key_filter.h"
#include "gui/screens/game_panel.h"
#include "gui/shell/main_window.h"
#include "panel_test_fixture.h"

namespace kelvarin::gui::test {
namespace {

constexpr std::int64_t kHour = 3600;

// Each point of the series against the history: one per hour of the range, ending with the
// clock's hour, at that hour's gold (zero for an hour without takings), and the sum of the
// range's gold up to that hour.
void ExpectSeriesMatch(EarningsDialog& dialog, const EarningsHistory& history,
                       std::int64_t nowSeconds) {
    const QList<QPointF> points = dialog.goldSeries().points();
    ASSERT_EQ(points.size(), dialog.Days() * 24);
    const QList<QPointF> sums = dialog.sumSeries().points();
    ASSERT_EQ(sums.size(), points.size());
    const std::int64_t firstHour = nowSeconds / kHour - dialog.Days() * 24 + 1;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const std::int64_t hour = firstHour + i;
        EXPECT_EQ(static_cast<std::int64_t>(points[i].x()), hour * kHour * 1000) << i;
        EXPECT_EQ(static_cast<std::int64_t>(points[i].y()), history.At(hour).gold) << i;
        EXPECT_EQ(sums[i].x(), points[i].x()) << i;
        EXPECT_EQ(static_cast<std::int64_t>(sums[i].y()), history.Total(firstHour, hour + 1).gold)
            << i;
    }
}

class EarningsDialogTest : public PanelSandboxTest {};

TEST_F(EarningsDialogTest, AfterASimulatedDayTheSeriesAreTheHistorysGoldPerHour) {
    EarningsDialog dialog(clock_, home_.root(), 10001);
    EXPECT_EQ(Child<QLabel>(dialog, "earningsState").text(), "尚无收益记录");
    EXPECT_EQ(dialog.goldSeries().points().size(), 7 * 24);

    GamePanel panel(clock_, account_, session_);
    panel.Start();
    ASSERT_TRUE(WaitUntil([&] { return clock_.Elapsed() >= 86400; }, 240000));
    panel.StopEngine();

    // The chart took the engine's saves as they came, without being told.
    EarningsHistory saved;
    ASSERT_EQ(LoadEarningsHistory(EarningsHistoryFile(home_.root(), 10001), saved),
              HistoryLoad::kLoaded);
    ASSERT_TRUE(WaitUntil([&] { return dialog.history() == saved; }));
    const HourEarnings day = saved.Total(0, INT64_MAX);
    ASSERT_GT(day.moves, 5);
    EXPECT_GT(saved.Hours().size(), 5u);
    ExpectSeriesMatch(dialog, saved, clock_.NowSeconds());
    EXPECT_EQ(Child<QLabel>(dialog, "earningsSums").text(),
              QStringLiteral("合计: 金币 %1, 经验 %2, 换停 %3次, 贴条 %4次, 举报 %5次")
                  .arg(day.gold)
                  .arg(day.exp)
                  .arg(day.moves)
                  .arg(day.tickets)
                  .arg(day.reports));

    // A shorter range shows the last day's hours alone.
    auto& range = Child<QComboBox>(dialog, "earningsRange");
    range.setCurrentIndex(range.findData(1));
    ExpectSeriesMatch(dialog, saved, clock_.NowSeconds());
}

TEST_F(EarningsDialogTest, ACorruptFileShowsAnEmptyChartAndSaysSo) {
    std::ofstream(EarningsHistoryFile(home_.root(), 10001)) << "{\"hours\":[[1,";
    EarningsDialog dialog(clock_, home_.root(), 10001);
    EXPECT_EQ(Child<QLabel>(dialog, "earningsState").text(), "收益记录文件已损坏");
    ExpectSeriesMatch(dialog, EarningsHistory{}, clock_.NowSeconds());
}

// A quiet spell saves nothing, yet the chart still ends with the present hour.
TEST_F(EarningsDialogTest, TheChartReachesThePresentHourWithoutASave) {
    EarningsHistory history;
    history.Record(clock_.NowSeconds() - kHour, EarningEvent::kMove, 700, 3);
    ASSERT_TRUE(SaveEarningsHistory(EarningsHistoryFile(home_.root(), 10001), history));
    EarningsDialog dialog(clock_, home_.root(), 10001);
    ExpectSeriesMatch(dialog, history, clock_.NowSeconds());

    // Three quiet hours on: the chart's own timer notices the hour, no file changed.
    clock_.Advance(std::chrono::hours(3));
    const auto presentHour = static_cast<qreal>(clock_.NowSeconds() / kHour * kHour * 1000);
    ASSERT_TRUE(WaitUntil([&] { return dialog.goldSeries().points().back().x() == presentHour; }));
    ExpectSeriesMatch(dialog, history, clock_.NowSeconds());
}

// The value scales' titles are written across, above their scales, and the scales' own
// (turned) titles are not drawn.
TEST_F(EarningsDialogTest, TheScalesTitlesReadAcrossAboveTheirScales) {
    EarningsDialog dialog(clock_, home_.root(), 10001);
    dialog.setAttribute(Qt::WA_DontShowOnScreen);
    dialog.resize(900, 560);
    dialog.show();
    QChart& chart = dialog.chart();
    ASSERT_TRUE(WaitUntil([&] { return chart.plotArea().width() > 100; }));
    QCoreApplication::processEvents();
    const QRectF area = chart.plotArea();
    for (QAbstractAxis* axis : chart.axes(Qt::Vertical)) {
        EXPECT_FALSE(axis->isTitleVisible());
    }
    const struct {
        QGraphicsSimpleTextItem* title;
        const char* text;
        qreal axisX;
    } titles[] = {{&dialog.goldAxisTitle(), "金币", area.left()},
                  {&dialog.sumAxisTitle(), "累计", area.right()}};
    for (const auto& t : titles) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(t.title->text(), t.text);
        EXPECT_TRUE(t.title->isVisible());
        // Drawn as the time scale's title is, not with an empty brush.
        EXPECT_EQ(t.title->brush(), chart.axes(Qt::Horizontal).front()->titleBrush());
        EXPECT_NE(t.title->brush().style(), Qt::NoBrush);
        EXPECT_EQ(t.title->rotation(), 0);
        const QRectF box = t.title->mapRectToParent(t.title->boundingRect());
        EXPECT_LE(box.bottom(), area.top());
        EXPECT_GE(box.top(), 0);
        EXPECT_LE(box.left(), t.axisX);
        EXPECT_GE(box.right(), t.axisX);
    }
}

TEST_F(EarningsDialogTest, TheMenuOpensOneChartOfTheSignedInAccount) {
    MainWindow window(clock_, account_, session_, config_);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto& action = Child<QAction>(window, "earningsAction");
    action.trigger();
    action.trigger();
    const auto charts = window.findChildren<EarningsDialog*>();
    ASSERT_EQ(charts.size(), 1);
    EXPECT_TRUE(charts.front()->windowTitle().endsWith("10001"));
    charts.front()->close();
}

// The chart only shows: Escape and Enter close it from its range list as well, and while it
// has the keyboard the main window's menu keys go on working.
TEST_F(EarningsDialogTest, EscapeAndEnterCloseTheChartAndTheMenuKeysStillWorkMeanwhile) {
    KeyFilter keys;
    qApp->installEventFilter(&keys);
    MainWindow window(clock_, account_, session_, config_);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        Child<QAction>(window, "earningsAction").trigger();
        QPointer<EarningsDialog> chart = window.findChild<EarningsDialog*>();
        ASSERT_NE(chart, nullptr);
        QApplication::setActiveWindow(chart);
        ASSERT_EQ(QApplication::activeWindow(), chart.data());
        auto& range = Child<QComboBox>(*chart, "earningsRange");
        range.setFocus();
        ASSERT_EQ(QApplication::focusWidget(), &range);

        QTest::keyClick(&range, Qt::Key_T, Qt::AltModifier);
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu, Child<QMenu>(window, "settingsMenu").window());
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
        ASSERT_TRUE(chart);

        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_TRUE(WaitUntil([&] { return chart.isNull(); }));
    }
    qApp->removeEventFilter(&keys);
}

}  // namespace
}  // namespace kelvarin::gui::test
