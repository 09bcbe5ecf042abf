#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/market_records.h"
#include "gui/screens/market_hand_back.h"
#include "transport/platform_session.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace kelvarin::gui {

class GuiCaller;
class TestDriveRequest;

// "汽车市场": the user's cars and every model of the game, the cash, the number of cars and
// the test-drive cards; buying or exchanging a model (the price is asked, then the user is
// told to do it in the game: the game call for them is not known) and test-driving a test-drive
// model with a card. It works on copies of the engine's records, so nothing the engine does
// meanwhile can change what it shows; a test drive that used a card and the colours chosen go back
// through `handBack`. Escape or "关闭" closes it, except while a test drive waits for the game.
class CarMarketDialog final : public QDialog {
public:
    // A test drive's request goes out with session's login.
    CarMarketDialog(PlatformSession& session, MarketRecords records, MarketHandBack handBack = {},
                    QWidget* parent = nullptr);
    ~CarMarketDialog() override;
    Q_DISABLE_COPY_MOVE(CarMarketDialog)

    // A test drive succeeded: the panel refreshes the user's cars.
    bool changed() const { return changed_; }
    // Whether a test drive is waiting for the game's answer.
    bool busy() const { return busy_; }
    const MarketRecords& records() const { return records_; }

    // While a test drive is under way the window stays open.
    void reject() override;
    // Hands the colours back as the window closes, however it closes.
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateWidgets();
    void ConnectWidgets();
    void FillLists();
    void ShowFigures();
    void SelectCar();
    void SelectModel();
    void ChooseColour(int entry);
    void UpdateButtons();
    void BuyOrTestDrive();
    void Buy(const Car& model);
    void TestDrive(const Car& model);
    void Exchange();
    void TakeTestDriveAnswer(const std::optional<std::string>& answer);
    void SetBusy(bool busy);
    void SetModelColour(Car& model, std::int32_t colour);
    Car* SelectedModel();
    Car* SelectedCar();

    MarketRecords records_;
    MarketHandBack handBack_;
    bool ownsTestCar_ = false;
    bool changed_ = false;
    bool busy_ = false;
    bool fillingColours_ = false;
    bool coloursHandedBack_ = false;
    std::int32_t cash_ = 0;
    std::int32_t carCount_ = 0;
    std::int32_t tryCards_ = 0;
    int selectedCar_ = -1;                    // index into records_.myCars
    int selectedModel_ = -1;                  // index into records_.carTypes
    std::vector<ModelColour> chosenColours_;  // one entry per model touched, in first-touch order

    QTableWidget* myCarList_ = nullptr;
    QTableWidget* marketList_ = nullptr;
    QComboBox* colorBox_ = nullptr;
    QPushButton* exchangeButton_ = nullptr;
    QPushButton* buyButton_ = nullptr;
    QPushButton* autoPickButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QLabel* cashText_ = nullptr;
    QLabel* carCountText_ = nullptr;
    QLabel* tryCardsText_ = nullptr;
    QProgressBar* busyBar_ = nullptr;

    // The request is destroyed first (waiting for its thread), then the carrier of its
    // answers, which drops an answer still on its way.
    std::unique_ptr<GuiCaller> caller_;
    std::unique_ptr<TestDriveRequest> request_;
};

}  // namespace kelvarin::gui
