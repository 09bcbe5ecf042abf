// The car market and the game settings with the panel's running engine against the
// in-process sandbox: a test drive and a chosen colour that the engine hears of, an hour of
// play while the market is open, and a confirmed option that the running engine takes up at
// once.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#include "engine/engine_inspector.h"
#include "gui/screens/car_market_dialog.h"
#include "gui/screens/game_settings_dialog.h"
#include "gui/screens/market_terms.h"
#include "panel_test_fixture.h"

namespace kelvarin::gui::test {
namespace {

int FirstTestDriveModel(const MarketRecords& records) {
    for (size_t i = 0; i < records.carTypes.size(); ++i) {
        if (records.carTypes[i].type == kTestDriveType) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool CarListHas(GamePanel& panel, const QString& name) {
    for (int row = 0; row < panel.carModel().rowCount(); ++row) {
        if (panel.carModel().Cell(row, 0) == name) {
            return true;
        }
    }
    return false;
}

TEST_F(PanelSandboxTest, ATestDriveUsesACardAndTheCarListShowsTheTestCar) {
    GamePanel panel(clock_, account_, session_);
    bool opened = false;
    QString testCar;
    std::int32_t cardsBefore = 0;
    panel.SetMarketOpener([&](QWidget* parent, MarketRecords records, MarketHandBack handBack) {
        opened = true;
        CarMarketDialog market(session_, std::move(records), std::move(handBack), parent);
        market.show();
        const int model = FirstTestDriveModel(market.records());
        cardsBefore = market.records().userInfo.tryCarCards;
        EXPECT_GE(model, 0);
        EXPECT_GT(cardsBefore, 0) << "the demo account needs a test-drive card";
        if (model < 0) {
            return false;
        }
        testCar =
            QString::fromStdString(market.records().carTypes[static_cast<size_t>(model)].name);
        EXPECT_FALSE(CarListHas(panel, testCar));
        Child<QTableWidget>(market, "marketList").selectRow(model);
        Child<QPushButton>(market, "buyButton").click();
        EXPECT_TRUE(market.busy());
        EXPECT_TRUE(WaitUntil([&] { return !market.busy(); }));
        market.reject();
        return market.changed();
    });
    panel.Start();
    ASSERT_TRUE(WaitForLists(panel));
    ClickLink(panel, "marketLink");
    ASSERT_TRUE(WaitUntil([&] { return opened; }));
    ASSERT_FALSE(testCar.isEmpty());
    ASSERT_EQ(boxes_.texts().size(), 2u);
    EXPECT_EQ(boxes_.texts()[1], "试驾成功！");

    // The engine refreshes the cars: the test car shows, the card count is the game's.
    // The engine played on while the market was open, and may have seen the car itself.
    ASSERT_TRUE(WaitUntil(
        [&] { return CarListHas(panel, testCar) && HasLogLine(panel, "刷新车辆列表..."); }));
    EXPECT_TRUE(HasLogLine(panel, "刷新车辆列表..."));
    ASSERT_TRUE(WaitUntil([&] {
        return Child<QLabel>(panel, "tryCarCards").text() == QString::number(cardsBefore - 1);
    }));
}

TEST_F(PanelSandboxTest, TheEngineKeepsPlayingWhileTheMarketIsOpen) {
    GamePanel panel(clock_, account_, session_);
    bool closed = false;
    panel.SetMarketOpener([&](QWidget* parent, MarketRecords records, MarketHandBack) {
        const MarketRecords copy = records;
        CarMarketDialog market(session_, std::move(records), {}, parent);
        market.show();
        const double openedAt = clock_.Elapsed();
        const int linesBefore = static_cast<int>(LogLines(panel).size());
        // A simulated hour of play, with the market open all along.
        EXPECT_TRUE(WaitUntil([&] { return clock_.Elapsed() >= openedAt + 3600; }, 120000));
        EXPECT_NE(static_cast<int>(LogLines(panel).size()), linesBefore);
        // The market still shows what it was given, whatever the engine replaced meanwhile.
        auto& mine = Child<QTableWidget>(market, "myCarList");
        auto& models = Child<QTableWidget>(market, "marketList");
        EXPECT_EQ(mine.rowCount(), static_cast<int>(copy.myCars.size()));
        for (int row = 0; row < mine.rowCount(); ++row) {
            mine.selectRow(row);
            EXPECT_EQ(mine.item(row, 0)->text().toStdString(),
                      copy.myCars[static_cast<size_t>(row)].name);
        }
        for (int row = 0; row < models.rowCount(); ++row) {
            models.selectRow(row);
            EXPECT_EQ(models.item(row, 1)->text(),
                      QString::number(copy.carTypes[static_cast<size_t>(row)].price));
        }
        EXPECT_EQ(Child<QLabel>(market, "cash").text(), QString::number(copy.userInfo.gold));
        market.reject();
        closed = true;
        return false;
    });
    panel.Start();
    ASSERT_TRUE(WaitForLists(panel));
    ClickLink(panel, "marketLink");
    ASSERT_TRUE(WaitUntil([&] { return closed; }, 180000));
    // Closed without a change: nothing to refresh, and the engine plays on.
    const double closedAt = clock_.Elapsed();
    EXPECT_TRUE(WaitUntil([&] { return clock_.Elapsed() >= closedAt + 600; }));
    EXPECT_FALSE(HasLogLine(panel, "刷新车辆列表..."));
    panel.StopEngine();
}

// The market works on copies; the colour chosen for a model goes back to the engine's model.
TEST_F(PanelSandboxTest, TheColourChosenInTheMarketReachesTheEnginesModel) {
    GamePanel panel(clock_, account_, session_);
    std::int32_t carId = 0;
    std::int32_t chosen = -1;
    bool closed = false;
    panel.SetMarketOpener([&](QWidget* parent, MarketRecords records, MarketHandBack handBack) {
        CarMarketDialog market(session_, std::move(records), std::move(handBack), parent);
        market.show();
        auto& models = Child<QTableWidget>(market, "marketList");
        auto& colours = Child<QComboBox>(market, "colorBox");
        // The first model on sale with a choice of colours: the colour not preset.
        for (size_t i = 0; i < market.records().carTypes.size() && chosen < 0; ++i) {
            const Car& model = market.records().carTypes[i];
            if (model.type < kTestDriveType && ModelColours(model.colors).size() > 1) {
                models.selectRow(static_cast<int>(i));
                const int other = colours.currentIndex() == 0 ? 1 : 0;
                colours.setCurrentIndex(other);
                carId = model.carId;
                chosen = colours.itemData(other).toInt();
            }
        }
        EXPECT_GE(chosen, 0) << "the game needs a model with colours";
        Child<QPushButton>(market, "closeButton").click();
        closed = true;
        return market.changed();
    });
    panel.Start();
    ASSERT_TRUE(WaitForLists(panel));
    ClickLink(panel, "marketLink");
    ASSERT_TRUE(WaitUntil([&] { return closed; }));
    ASSERT_GE(chosen, 0);

    // Read on the engine's thread, after the hand-back that went before it.
    std::atomic<bool> read = false;
    std::int32_t engineColour = -1;
    GameEngine* engine = panel.engine();
    ASSERT_TRUE(engine->RunOnEngine([&] {
        for (const auto& model : Inspect(*engine).carTypeList()) {
            if (model->carId == carId) {
                engineColour = model->color;
            }
        }
        read = true;
    }));
    ASSERT_TRUE(WaitUntil([&] { return read.load(); }));
    EXPECT_EQ(engineColour, chosen);
    panel.StopEngine();
}

struct AnnouncedMove {
    int minutes = 0;
    QString car;
};

// The moves the engine announced with their waits, as the log shows them.
std::vector<AnnouncedMove> AnnouncedMoves(const GamePanel& panel) {
    static const QRegularExpression line(
        QStringLiteral("定时任务: 【(\\d+)小时(\\d+)分】后换停【(.*)】\\.$"));
    std::vector<AnnouncedMove> moves;
    for (const QString& text : LogLines(panel)) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch()) {
            moves.push_back(
                {match.captured(1).toInt() * 60 + match.captured(2).toInt(), match.captured(3)});
        }
    }
    return moves;
}

TEST_F(PanelSandboxTest, AConfirmedParkingTimeChangesTheRunningEnginesNextMoves) {
    GamePanel panel(clock_, account_, session_);
    panel.Start();
    ASSERT_TRUE(WaitForLists(panel));
    ASSERT_TRUE(WaitUntil([&] { return !AnnouncedMoves(panel).empty(); }));
    // The engine never waits for the window: time stands still while the test reads the
    // moves and changes the settings, as the window's own reading would be quick.
    clock_.Hold();
    struct Release {
        kelvarin::test::ScriptClock& clock;
        ~Release() { clock.Release(); }  // also when an assertion below ends the test
    } release{clock_};
    QCoreApplication::processEvents();
    const std::vector<AnnouncedMove> before = AnnouncedMoves(panel);
    const AnnouncedMove longest = *std::max_element(
        before.begin(), before.end(),
        [](const AnnouncedMove& a, const AnnouncedMove& b) { return a.minutes < b.minutes; });
    ASSERT_GT(longest.minutes, 600) << "a car must wait longer than the new time";
    Child<QListWidget>(panel, "logList").clear();

    KnownFriends known;
    GameSettingsDialog dialog(account_, home_.root(), known);
    Child<QLineEdit>(dialog, "autoParkingTimeEdit").setText("600");
    Child<QPushButton>(dialog, "okButton").click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.changed());
    panel.OnSettingsChanged();
    clock_.Release();  // the engine plays on

    EXPECT_TRUE(HasLogLine(panel, "**配置发生变化，重新初始化定时器..."));
    // The car that waited longest now waits two hours less (less the few minutes the engine
    // may have played in between), and no car waits longer than the new time.
    ASSERT_TRUE(WaitUntil([&] {
        for (const AnnouncedMove& move : AnnouncedMoves(panel)) {
            if (move.car == longest.car && move.minutes <= longest.minutes - 119 &&
                move.minutes >= longest.minutes - 135) {
                return true;
            }
        }
        return false;
    }));
    for (const AnnouncedMove& move : AnnouncedMoves(panel)) {
        EXPECT_LE(move.minutes, 600) << move.car.toStdString();
    }
    panel.StopEngine();
}

}  // namespace
}  // namespace kelvarin::gui::test
