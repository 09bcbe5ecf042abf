// The car market on its own records: the buttons each selection allows, the exchange and buy
// questions, the test drive against a server that answers whatever the case needs, the
// colours handed back and the ways out.
#include "gui/screens/car_market_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "gui/common/key_filter.h"
#include "gui/screens/market_terms.h"
#include "gui_test_support.h"
#include "raw_http_server.h"
#include "transport/gtk.h"
#include "transport/services.h"

namespace kelvarin::gui::test {
namespace {

using kelvarin::testing::RawHttpServer;
using kelvarin::testing::SharedText;

// The rate is the price divided by 1000 in whole numbers, so 8000 gives 8 and a price of 1 gives
// 0. The dcolor is the colour a model is preset to, while colour is the one a car has now; the
// models below leave colour at 0 and the own cars leave dcolor at 0.
Car MakeCar(const char* name, std::int32_t price, std::int32_t type, std::int32_t carId,
            const char* colours = "", std::int32_t dcolor = 0, std::int32_t colour = 0) {
    Car car;
    car.name = name;
    car.price = price;
    car.type = type;
    car.carId = carId;
    car.rate = price / 1000;
    car.colors = colours;
    car.dcolor = dcolor;
    car.color = colour;
    return car;
}

// Models: 0 and 1 on sale, 2 a test-drive model, 3 not on the market yet, 4 a test-drive
// model without colours, 5 one with two. Own cars: 0 priced 5000, 1 priced 8000.
MarketRecords Records(bool ownsTestCar, std::int32_t tryCards) {
    MarketRecords records;
    // The position in this list is the row that the cases name as their model. The last entry has
    // an empty and a non-numeric part in its colours; they must not stop entry 0 from being colour
    // 2 or the preset from being 6.
    records.carTypes = {
        MakeCar("小蓝", 5000, 2, 6, "1,4", 4), MakeCar("大红", 8000, 5, 7, "2,5,7", 5),
        MakeCar("试驾款", 0, 9, 40, "3", 3),   MakeCar("概念车", 90000, 11, 43, "1", 1),
        MakeCar("无色试驾", 0, 9, 41),         MakeCar("多色试驾", 0, 9, 42, "2,,x,6", 6)};
    records.myCars = {MakeCar("旧车A", 5000, 2, 6, "", 0, 1),
                      MakeCar("旧车B", 8000, 5, 7, "", 0, 5)};
    if (ownsTestCar) {
        // It has the type and carId of model 2, and owning it is what turns the test drive off.
        records.myCars.push_back(MakeCar("试驾车", 0, 9, 40, "", 0, 3));
    }
    records.userInfo.gold = 12345;
    records.userInfo.tryCarCards = tryCards;
    return records;
}

// It names model 2, so cases with another test-drive model have to spell out their own question.
const std::string kQuestion = "确定要试驾“试驾款”吗？需要使用一张试驾卡。";

// One message box as the cases expect it. The defaulted comparison lets whole lists of boxes be
// compared, order included; the icon is not part of it and is checked separately.
struct Box {
    std::string caption;
    std::string text;
    bool operator==(const Box&) const = default;
};

// GoogleTest finds this by the type's namespace and uses it to print a readable box when a
// comparison fails.
void PrintTo(const Box& box, std::ostream* out) {
    *out << box.caption << ": " << box.text;
}

enum class Press { kNothing, kMain, kExchange };

// One row of the table: what is selected and pressed, then what the window has to show and send.
// The defaults describe a window where nothing happens, so a row names only what differs. The
// designated initialisers must keep the order of the members here.
struct MarketCase {
    const char* name;
    int car = -1;  // own car row selected, -1: none
    int model = -1;
    bool ownsTestCar = false;
    std::int32_t tryCards = 2;
    int colourEntry = -1;  // entry of the colour list chosen, -1: the preset one
    Press press = Press::kNothing;
    bool cancel = false;                     // the question is answered with Cancel
    // Left unset, the server answers 404.
    std::optional<std::string> answer = {};  // the raw HTTP answer of the test-drive script
    // What the window shows and does.
    QString mainText = {};
    bool mainEnabled = false;
    bool exchangeEnabled = false;
    std::vector<Box> boxes = {};
    // Left unset, the test requires that the server received no request at all.
    std::optional<std::string> requestBody = {};  // the test drive sent, if any
    // The default matches that of tryCards, so a row that changes tryCards has to set this too, as
    // the case without a card does with 0 and 0.
    std::int32_t cardsAfter = 2;
    bool changed = false;
};

// The parameterised tests are numbered, and this puts the case's name beside the number in the
// output.
void PrintTo(const MarketCase& c, std::ostream* out) {
    *out << c.name;
}

// Builds a 200 answer that declares itself as UTF-8 XML, in its header as well as in its prolog,
// since the messages inside are Chinese.
std::string Xml(const std::string& root) {
    return RawHttpServer::Answer(R"(<?xml version="1.0" encoding="utf-8"?>)" + root, 200,
                                 {"Content-Type: text/xml; charset=utf-8"});
}

// Buying and exchanging are the game's own: after the price question the user learns so.
const Box kUseTheGame{"汽车市场", "购买和换购车辆请到游戏中进行，辅助器不能代办。"};

// For an exchange, 8000 for 5000 costs a tenth of the own car's price, 800, and returns 8000 -
// 5000 - 800 = 2200, while 5000 for 8000 costs the difference of 3000. In a test-drive body, color
// is the colour chosen for the model and carno its carId: model 2 gives color=3 and carno=40. Only
// a QQHOME element with code 0 counts as success. Other answers show their message, or an empty
// text, under the refusal caption, but a failed request shows nothing.
const MarketCase kCases[] = {
    {.name = "exchange5000For8000AsksForTheDifference",
     .car = 0,
     .model = 1,
     .press = Press::kExchange,
     .mainText = "购买↑",
     .mainEnabled = true,
     .exchangeEnabled = true,
     .boxes = {{"换购确认", "用“旧车A”换购“大红”，需要额外花费3000金，确认要换购吗？"},
               kUseTheGame}},
    {.name = "exchange8000For5000KeepsATenthAndRefundsTheRest",
     .car = 1,
     .model = 0,
     .press = Press::kExchange,
     .mainText = "购买↑",
     .mainEnabled = true,
     .exchangeEnabled = true,
     .boxes = {{"换购确认", "用“旧车B”换购“小蓝”，扣除手续费800金，车市返还2200金，确认要换购吗？"},
               kUseTheGame}},
    {.name = "exchangeCancelledSaysNothingMore",
     .car = 1,
     .model = 0,
     .press = Press::kExchange,
     .cancel = true,
     .mainText = "购买↑",
     .mainEnabled = true,
     .exchangeEnabled = true,
     .boxes = {{"换购确认",
                "用“旧车B”换购“小蓝”，扣除手续费800金，车市返还2200金，确认要换购吗？"}}},
    {.name = "buyingIsConfirmedThenLeftToTheGame",
     .model = 1,
     .press = Press::kMain,
     .mainText = "购买↑",
     .mainEnabled = true,
     .boxes = {{"购买新车", "购买新车“大红”，需要花费8000金，确认要购买吗？"}, kUseTheGame}},
    {.name = "nothingSelectedDisablesBoth", .mainText = "购买↑"},
    {.name = "noOwnCarSelectedDisablesTheExchange",
     .model = 0,
     .mainText = "购买↑",
     .mainEnabled = true},
    {.name = "ownCarAloneEnablesNothing", .car = 0, .mainText = "试驾↑"},
    {.name = "testDriveModelDisablesTheExchange",
     .car = 0,
     .model = 2,
     .mainText = "试驾↑",
     .mainEnabled = true},
    {.name = "modelNotOnTheMarketDisablesBoth", .car = 0, .model = 3, .mainText = "试驾↑"},
    {.name = "testCarOwnedDisablesTheTestDrive",
     .model = 2,
     .ownsTestCar = true,
     .mainText = "试驾↑"},
    {.name = "noCardSaysSoAndSendsNothing",
     .model = 2,
     .tryCards = 0,
     .press = Press::kMain,
     .answer = Xml(R"(<QQHOME code="0"/>)"),
     .mainText = "试驾↑",
     .mainEnabled = true,
     .boxes = {{"试驾", "已经没有试驾卡，不能试驾！"}},
     .cardsAfter = 0},
    {.name = "testDriveCancelledSendsNothing",
     .model = 2,
     .press = Press::kMain,
     .cancel = true,
     .answer = Xml(R"(<QQHOME code="0"/>)"),
     .mainText = "试驾↑",
     .mainEnabled = true,
     .boxes = {{"试驾", kQuestion}}},
    {.name = "successUsesACard",
     .model = 2,
     .press = Press::kMain,
     .answer = Xml(R"(<QQHOME code="0" message="试驾成功！" garage_id="9"/>)"),
     .mainText = "试驾↑",
     .mainEnabled = true,
     .boxes = {{"试驾", kQuestion}, {"试驾", "试驾成功！"}},
     .requestBody = "item=50&subitem=50&subtype=2&uid=50&color=3&carno=40",
     .cardsAfter = 1,
     .changed = true},
    {.name = "refusalShowsTheGamesMessage",
     .model = 2,
     .press = Press::kMain,
     .answer = Xml(R"(<QQHOME code="1" message="已经没有试驾卡了"/>)"),
     .mainText = "试驾↑",
     .mainEnabled = true,
     .boxes = {{"试驾", kQuestion}, {"购买失败", "已经没有试驾卡了"}},
     .requestBody = "item=50&subitem=50&subtype=2&uid=50&color=3&carno=40"},
    {.name = "answerWithoutQqhomeIsARefusalWithoutMessage",
     .model = 2,
     .press = Press::kMain,
     .answer = Xml(R"(<RESULT code="0" message="好"/>)"),
     .mainText = "试驾↑",
     .mainEnabled = true,
     .boxes = {{"试驾", kQuestion}, {"购买失败", ""}},
     .requestBody = "item=50&subitem=50&subtype=2&uid=50&color=3&carno=40"},
    {.name = "emptyAnswerIsARefusal",
     .model = 2,
     .press = Press::kMain,
     .answer = RawHttpServer::Answer(""),
     .mainText = "试驾↑",
     .mainEnabled = true,
     .boxes = {{"试驾", kQuestion}, {"购买失败", ""}},
     .requestBody = "item=50&subitem=50&subtype=2&uid=50&color=3&carno=40"},
    {.name = "answerThatIsNoXmlIsARefusal",
     .model = 2,
     .press = Press::kMain,
     .answer = RawHttpServer::Answer("<html><body>服务器忙"),
     .mainText = "试驾↑",
     .mainEnabled = true,
     .boxes = {{"试驾", kQuestion}, {"购买失败", ""}},
     .requestBody = "item=50&subitem=50&subtype=2&uid=50&color=3&carno=40"},
    {.name = "hugeCodeIsARefusal",
     .model = 2,
     .press = Press::kMain,
     .answer = Xml(R"(<QQHOME code="99999999999999999999" message="大"/>)"),
     .mainText = "试驾↑",
     .mainEnabled = true,
     .boxes = {{"试驾", kQuestion}, {"购买失败", "大"}},
     .requestBody = "item=50&subitem=50&subtype=2&uid=50&color=3&carno=40"},
    {.name = "negativeCodeIsARefusal",
     .model = 2,
     .press = Press::kMain,
     .answer = Xml(R"(<QQHOME code="-7" message="未知"/>)"),
     .mainText = "试驾↑",
     .mainEnabled = true,
     .boxes = {{"试驾", kQuestion}, {"购买失败", "未知"}},
     .requestBody = "item=50&subitem=50&subtype=2&uid=50&color=3&carno=40"},
    {.name = "failedRequestEndsWithoutAWord",
     .model = 2,
     .press = Press::kMain,
     .answer = RawHttpServer::Answer("", 500),
     .mainText = "试驾↑",
     .mainEnabled = true,
     .boxes = {{"试驾", kQuestion}},
     .requestBody = "item=50&subitem=50&subtype=2&uid=50&color=3&carno=40"},
    {.name = "emptyColourListSendsColourZero",
     .model = 4,
     .press = Press::kMain,
     .answer = Xml(R"(<QQHOME code="0" message=""/>)"),
     .mainText = "试驾↑",
     .mainEnabled = true,
     .boxes = {{"试驾", "确定要试驾“无色试驾”吗？需要使用一张试驾卡。"}, {"试驾", "试驾成功！"}},
     .requestBody = "item=50&subitem=50&subtype=2&uid=50&color=0&carno=41",
     .cardsAfter = 1,
     .changed = true},
    {.name = "chosenColourIsSent",
     .model = 5,
     .colourEntry = 0,
     .press = Press::kMain,
     .answer = Xml(R"(<QQHOME code="0" message=""/>)"),
     .mainText = "试驾↑",
     .mainEnabled = true,
     .boxes = {{"试驾", "确定要试驾“多色试驾”吗？需要使用一张试驾卡。"}, {"试驾", "试驾成功！"}},
     .requestBody = "item=50&subitem=50&subtype=2&uid=50&color=2&carno=42",
     .cardsAfter = 1,
     .changed = true},
};

// Runs each case against its own local server. The session's service addresses lead to that
// server, and the token set here has to come back as g_tk in the request line.
class MarketTest : public ::testing::TestWithParam<MarketCase> {
protected:
    PlatformSession session_;

    void SetUp() override {
        session_.SetServices(Services::AllAt(server_.host()));
        session_.SetToken(4321);
    }
    void TearDown() override {}

    // Declared before the server, whose handler reads it, so it is created first and destroyed
    // last.
    SharedText answer_;
    RawHttpServer server_{[this](const RawHttpServer::Request&) { return answer_.get(); }};
    // Records the boxes the market raises and stands for the user's reply, which a test can set to
    // Cancel.
    MessageBoxRecorder boxes_;
};

// A row of -1 leaves the list without a selection.
void SelectRow(QTableWidget& list, int row) {
    if (row >= 0) {
        list.selectRow(row);
    }
}

// Opens the market, makes the selections, compares the buttons, presses one and compares the
// outcome on each side: the boxes shown, the request received, the cards left and the callback.
TEST_P(MarketTest, SelectionsButtonsAndTheirOutcome) {
    const MarketCase& c = GetParam();
    // Has to be in place before the click, as the server reads it when the request arrives.
    answer_ = c.answer.value_or(RawHttpServer::Answer("", 404));
    int handedBack = 0;
    MarketHandBack handBack;
    handBack.testDriveCardUsed = [&] { ++handedBack; };
    CarMarketDialog market(session_, Records(c.ownsTestCar, c.tryCards), handBack);
    market.show();
    auto& mainButton = Child<QPushButton>(market, "buyButton");
    auto& exchangeButton = Child<QPushButton>(market, "exchangeButton");
    auto& colours = Child<QComboBox>(market, "colorBox");
    // The window must open with everything off, before a selection turns anything on.
    EXPECT_FALSE(mainButton.isEnabled());
    EXPECT_FALSE(exchangeButton.isEnabled());
    EXPECT_FALSE(colours.isEnabled());

    SelectRow(Child<QTableWidget>(market, "myCarList"), c.car);
    SelectRow(Child<QTableWidget>(market, "marketList"), c.model);
    // Comes after the model is selected, because the selection fills the list and presets a
    // colour. In the last case the preset is 6 and entry 0 changes it to 2, which is the colour
    // sent.
    if (c.colourEntry >= 0) {
        colours.setCurrentIndex(c.colourEntry);
    }
    // The caption changes even while the button is disabled: an own car alone already turns it to
    // the test-drive text, and so does a model that is not on the market.
    EXPECT_EQ(mainButton.text(), c.mainText);
    EXPECT_EQ(mainButton.isEnabled(), c.mainEnabled);
    EXPECT_EQ(exchangeButton.isEnabled(), c.exchangeEnabled);
    // A colour can be chosen exactly when one of the two buttons can be used.
    EXPECT_EQ(colours.isEnabled(), c.mainEnabled || c.exchangeEnabled);

    // The reply has to be set before the press, as the question comes up during the click.
    if (c.cancel) {
        boxes_.Answer(QMessageBox::Cancel);
    }
    if (c.press == Press::kMain) {
        mainButton.click();
    } else if (c.press == Press::kExchange) {
        exchangeButton.click();
    }
    // A test drive goes on after click() has returned; its message and card count are final only
    // when the market is no longer busy. In the other cases this ends at once.
    ASSERT_TRUE(WaitUntil([&] { return !market.busy(); }));

    std::vector<Box> shown;
    for (const MessageBoxRequest& box : boxes_.shown()) {
        shown.push_back({box.caption.toStdString(), box.text.toStdString()});
        if (box.caption == "汽车市场") {
            EXPECT_EQ(box.icon, QMessageBox::Information);
        }
    }
    // Number and order count here: the hint to use the game must follow the price question, and a
    // cancelled question must be the last box.
    EXPECT_EQ(shown, c.boxes);
    const auto requests = server_.requests();
    if (c.requestBody) {
        // Stops the test before requests[0] is read from an empty list, and also catches a request
        // sent twice.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].requestLine(), "POST /cgi-bin/parker_props_use?g_tk=4321 HTTP/1.0");
        EXPECT_EQ(requests[0].body, *c.requestBody);
    } else {
        // For a cancelled drive or one without a card, a success answer lies ready on the server,
        // so a request sent by mistake would use up a card and show here.
        EXPECT_TRUE(requests.empty());
    }
    EXPECT_EQ(Child<QLabel>(market, "tryCards").text(), QString::number(c.cardsAfter));
    // The label and the records must agree. A success takes one card, 2 becoming 1; refusals and
    // failed requests take none.
    EXPECT_EQ(market.records().userInfo.tryCarCards, c.cardsAfter);
    EXPECT_EQ(market.changed(), c.changed);
    // The callback comes once for a card used, and not at all otherwise.
    EXPECT_EQ(handedBack, c.changed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MarketTest, ::testing::ValuesIn(kCases));

TEST(MarketListsTest, RowsShowTheRecordsAndTheFigures) {
    PlatformSession session;
    MarketRecords records = Records(true, 3);
    // A seventh model with odd values: its type and two of its colours, 8 and -1, lie outside the
    // tables of names. The window must still show the row and its colour list.
    records.carTypes.push_back(MakeCar("怪色", 1, 14, 50, "0,8,-1", 8));
    CarMarketDialog market(session, records, {});
    const auto& mine = Child<QTableWidget>(market, "myCarList");
    ASSERT_EQ(mine.rowCount(), 3);
    EXPECT_EQ(mine.item(1, 0)->text(), "旧车B");
    EXPECT_EQ(mine.item(1, 1)->text(), "8000");
    // This is the price of 8000 divided by 1000.
    EXPECT_EQ(mine.item(1, 2)->text(), "8金/分钟");
    EXPECT_EQ(mine.item(1, 3)->text(), "红色");
    EXPECT_EQ(mine.item(1, 4)->text(), "酷车一族");
    EXPECT_EQ(mine.item(2, 4)->text(), "试驾车");
    auto& models = Child<QTableWidget>(market, "marketList");
    ASSERT_EQ(models.rowCount(), 7);
    EXPECT_EQ(models.item(3, 3)->text(), "未上市");
    EXPECT_EQ(models.item(3, 4)->text(), "11级");
    EXPECT_EQ(models.item(6, 3)->text(), "");  // beyond the table of types
    EXPECT_EQ(Child<QLabel>(market, "cash").text(), "12345");
    EXPECT_EQ(Child<QLabel>(market, "carCount").text(), "3");
    EXPECT_EQ(Child<QLabel>(market, "tryCards").text(), "3");

    // The colour list: the model's colours in order, the preset one chosen and written into
    // the model; numbers beyond the table of names show no name.
    auto& colours = Child<QComboBox>(market, "colorBox");
    // Row 1 has the colours 2, 5 and 7 with 5 preset, so the list opens on its second entry.
    models.selectRow(1);
    ASSERT_EQ(colours.count(), 3);
    EXPECT_EQ(colours.itemText(0), "白色");
    EXPECT_EQ(colours.currentText(), "红色");
    EXPECT_EQ(market.records().carTypes[1].color, 5);
    colours.setCurrentIndex(2);
    // A choice in the list is written to the model at once, without a button being pressed.
    EXPECT_EQ(market.records().carTypes[1].color, 7);
    models.selectRow(6);
    ASSERT_EQ(colours.count(), 3);
    EXPECT_EQ(colours.itemText(0), "颜色");
    EXPECT_EQ(colours.itemText(1), "");
    // The index is compared because the preset colour, 8, has no name: it is the second entry of
    // 0, 8 and -1.
    EXPECT_EQ(colours.currentIndex(), 1);
    // Selecting the model again presets its colour again.
    models.selectRow(1);
    EXPECT_EQ(market.records().carTypes[1].color, 5);
}

// Each case sets colours in its own way and closes the market in one of two ways. The expected
// list pairs a model's carId with its last colour, in the order in which the models were first
// touched.
TEST(MarketColoursTest, TheColoursSetForTheModelsAreHandedBackOnceWhenTheMarketCloses) {
    PlatformSession session;
    // An empty act leaves the market as it opened. Even then the callback must come, with an empty
    // list.
    const struct {
        const char* name;
        std::function<void(CarMarketDialog&)> act;
        std::function<void(CarMarketDialog&)> close;
        std::vector<ModelColour> colours;
    } cases[] = {
        {"nothing touched",
         {},
         [](CarMarketDialog& m) { Child<QPushButton>(m, "closeButton").click(); },
         {}},
        {"presets and a choice, by the close button",
         [](CarMarketDialog& m) {
             // Model 1 has carId 7, and entry 2 of its colours 2, 5 and 7 is colour 7, giving {7,
             // 7}. Model 5 keeps its preset, giving {42, 6}. Model 4 has no colours and adds no
             // pair.
             auto& models = Child<QTableWidget>(m, "marketList");
             models.selectRow(1);  // preset 5
             Child<QComboBox>(m, "colorBox").setCurrentIndex(2);
             models.selectRow(5);  // preset 6
             models.selectRow(4);  // no colours: nothing set
         },
         [](CarMarketDialog& m) { Child<QPushButton>(m, "closeButton").click(); },
         {{7, 7}, {42, 6}}},
        {"the last colour of a model counts, by the window's close box",
         [](CarMarketDialog& m) {
             // Model 1 goes from its preset to colour 2, then returns to 5 when it is selected
             // again. It still comes before model 0 in the result, so a later change updates its
             // pair without moving it.
             auto& models = Child<QTableWidget>(m, "marketList");
             models.selectRow(1);
             Child<QComboBox>(m, "colorBox").setCurrentIndex(0);
             models.selectRow(0);
             models.selectRow(1);  // back to the preset
         },
         [](CarMarketDialog& m) { m.close(); },
         {{7, 5}, {6, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int handOvers = 0;
        std::vector<ModelColour> colours;
        MarketHandBack handBack;
        handBack.coloursChosen = [&](std::vector<ModelColour> chosen) {
            ++handOvers;
            colours = std::move(chosen);
        };
        CarMarketDialog market(session, Records(false, 1), handBack);
        market.show();
        if (c.act) {
            c.act(market);
        }
        // Nothing may be handed over while the market is open, however many colours were set.
        EXPECT_EQ(handOvers, 0);
        c.close(market);
        EXPECT_FALSE(market.isVisible());
        EXPECT_EQ(handOvers, 1);
        EXPECT_EQ(colours, c.colours);
    }
}

// Escape closes the market from whichever control has the focus, with the program's key filter
// in place, and the close button does too; neither while a test drive waits for the game.
class MarketClosingTest : public ::testing::Test {
protected:
    PlatformSession session_;

    void SetUp() override {
        // Installed on the application, so key events for every control pass through the filter
        // before they reach it.
        qApp->installEventFilter(&keys_);
        session_.SetServices(Services::AllAt(server_.host()));
        session_.SetToken(4321);
    }
    void TearDown() override {
        // Ends the handler's wait, in case a test stopped before letting the answer go; otherwise
        // the handler would loop on while the server is being destroyed.
        release_ = true;
        qApp->removeEventFilter(&keys_);
    }

    // Shown, made the active window, the focus on `control`.
    static void Focus(CarMarketDialog& market, const char* control) {
        // The ASSERT lines below leave only this helper when they fail, and the calling test runs
        // on.
        market.show();
        market.activateWindow();
        // The window system may activate the window later than the call, and a control in an
        // inactive window does not have the keyboard focus.
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &market; }));
        auto& widget = Child<QWidget>(market, control);
        widget.setFocus();
        ASSERT_TRUE(WaitUntil([&] { return widget.hasFocus(); }));
    }

    KeyFilter keys_;
    // Written by the test and read by the server's handler on another thread, hence atomic. It
    // stands before the server so that it outlives the handler.
    std::atomic<bool> release_ = false;
    // The test drive's answer waits until the test lets it go.
    RawHttpServer server_{[this](const RawHttpServer::Request&) {
        // Holds back only the server's thread; the window goes on handling events, which is what
        // lets the test press keys during the request.
        while (!release_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Xml(R"(<QQHOME code="0"/>)");
    }};
    MessageBoxRecorder boxes_;
};

TEST_F(MarketClosingTest, EscapeClosesFromEveryControl) {
    for (const char* control :
         {"myCarList", "marketList", "colorBox", "buyButton", "closeButton"}) {
        SCOPED_TRACE(control);
        // A new market for each control, as Escape closes it.
        CarMarketDialog market(session_, Records(false, 1));
        // With no model selected the colour list and the buy button are disabled, and a disabled
        // control cannot take the focus.
        Child<QTableWidget>(market, "marketList").selectRow(1);
        Focus(market, control);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(market.isVisible());
        EXPECT_EQ(market.result(), QDialog::Rejected);
    }
}

TEST_F(MarketClosingTest, NeitherEscapeNorTheCloseButtonEndsATestDrive) {
    CarMarketDialog market(session_, Records(false, 1));
    // Lets the answer go however the test ends, before the market waits for its request.
    const std::unique_ptr<std::atomic<bool>, void (*)(std::atomic<bool>*)> letGo(
        &release_, [](std::atomic<bool>* flag) { *flag = true; });
    // Row 2 is a test-drive model, so the button starts a request to the server and not just a
    // price question.
    Child<QTableWidget>(market, "marketList").selectRow(2);
    Focus(market, "buyButton");
    auto& closeButton = Child<QPushButton>(market, "closeButton");
    EXPECT_EQ(closeButton.text(), "关闭");
    Child<QPushButton>(market, "buyButton").click();
    // The answer is held back, so the market is sure to be still waiting here and during the
    // checks below.
    ASSERT_TRUE(market.busy());
    EXPECT_FALSE(closeButton.isEnabled());
    // The focus went on from the disabled buttons, perhaps to the window itself.
    QWidget* focused = QApplication::focusWidget();
    // Qt reports no focus widget when nothing has the focus; the key then goes to the window
    // itself.
    QTest::keyClick(focused != nullptr ? focused : &market, Qt::Key_Escape);
    market.close();
    // Both ways out have been tried by now, the Escape key and close().
    EXPECT_TRUE(market.isVisible());

    release_ = true;
    // The button comes back only after the answer has been handled, and the market can then be
    // closed as usual.
    ASSERT_TRUE(WaitUntil([&] { return !market.busy(); }));
    EXPECT_TRUE(closeButton.isEnabled());
    closeButton.click();
    EXPECT_FALSE(market.isVisible());
}

// The car and model members are prices here, not rows or ids.
struct ExchangeCase {
    std::int32_t car;
    std::int32_t model;
    ExchangeTerms terms;
};

// The expected terms are listed as paysExtra, extra, fee and refund. A car worth no more than the
// model pays the difference, which is 0 for equal prices. Otherwise the fee is the car's price
// divided by 10 and the refund is car - model - fee. The refund is not held at zero: 1000 for 999
// gives 1 - 100 = -99. For -15 and -20 the fee is -1 and the refund 5 + 1 = 6. The last two rows
// need 64-bit sums, as the difference of 4294967295 does not fit in 32 bits.
TEST(ExchangeTermsTest, ExtraCostOrFeeAndRefund) {
    const ExchangeCase cases[] = {
        {5000, 8000, {true, 3000, 0, 0}},
        {8000, 5000, {false, 0, 800, 2200}},
        {5000, 5000, {true, 0, 0, 0}},
        {9, 0, {false, 0, 0, 9}},       // a tenth of 9 is 0
        {-15, -20, {false, 0, -1, 6}},  // the fee truncates toward zero
        {1000, 999, {false, 0, 100, -99}},
        {std::numeric_limits<std::int32_t>::min(),
         std::numeric_limits<std::int32_t>::max(),
         {true, 4294967295LL, 0, 0}},
        {std::numeric_limits<std::int32_t>::max(),
         std::numeric_limits<std::int32_t>::min(),
         {false, 0, 214748364, 4080218931LL}},
    };
    for (const ExchangeCase& c : cases) {
        // Puts the two prices in the failure message, since the cases have no names.
        SCOPED_TRACE(std::to_string(c.car) + " for " + std::to_string(c.model));
        const ExchangeTerms terms = ExchangeTermsFor(c.car, c.model);
        EXPECT_EQ(terms.paysExtra, c.terms.paysExtra);
        EXPECT_EQ(terms.extra, c.terms.extra);
        EXPECT_EQ(terms.fee, c.terms.fee);
        EXPECT_EQ(terms.refund, c.terms.refund);
    }
}

}  // namespace
}  // namespace kelvarin::gui::test
