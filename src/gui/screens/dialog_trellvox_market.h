#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/market_records.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace kelvarin::gui {

class GuiCaller;
class TestDriveRequest;

// "汽车市场": the user's cars and every model of the game, the cash, the number of cars and
// the test-drive cards; buying or exchanging a model (confirmed, then refused: the game call
// for them is not known) and test-driving a test-drive model with a card. It works on copies
// of the engine's records, so nothing the engine does meanwhile can change what it shows; a
// test drive that used a card is handed back through `onTestDrive`.
class DialogTrellvoxMarket final : public QDialog {
public:
    DialogTrellvoxMarket(MarketRecords records, std::function<void()> onTestDrive,
                         QWidget* parent = nullptr);
    ~DialogTrellvoxMarket() override;
    Q_DISABLE_COPY_MOVE(DialogTrellvoxMarket)

    // A test drive succeeded: the panel refreshes the user's cars.
    bool changed() const { return changed_; }
    // Whether a test drive is waiting for the game's answer.
    bool busy() const { return busy_; }
    const MarketRecords& records() const { return records_; }

    // While a test drive is under way the window stays open.
    void reject() override;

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
    void Buy(const _tagCar& model);
    void TestDrive(const _tagCar& model);
    void Exchange();
    void TakeTestDriveAnswer(const std::optional<std::string>& answer);
    void SetBusy(bool busy);
    _tagCar* SelectedModel();
    _tagCar* SelectedCar();

    MarketRecords records_;
    std::function<void()> onTestDrive_;
    bool ownsTestCar_ = false;
    bool changed_ = false;
    bool busy_ = false;
    bool fillingColours_ = false;
    std::int32_t cash_ = 0;
    std::int32_t carCount_ = 0;
    std::int32_t tryCards_ = 0;
    int selectedCar_ = -1;    // index into records_.myCars
    int selectedModel_ = -1;  // index into records_.carTypes

    QTableWidget* myCarList_ = nullptr;
    QTableWidget* marketList_ = nullptr;
    QComboBox* colorBox_ = nullptr;
    QPushButton* exchangeButton_ = nullptr;
    QPushButton* buyButton_ = nullptr;
    QPushButton* autoPickButton_ = nullptr;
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
