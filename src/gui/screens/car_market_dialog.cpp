/*
 * Shows the user's cars and the models on sale in two tables, and lets the user test-drive a model
 * or ask about buying or exchanging one. The constructor builds the widgets, connects them and
 * fills the tables from its own copy of the records; each row carries its record's index, so a
 * selection leads back to the record. Selection changes refresh the colour box and the buttons. A
 * test drive sets busy_, which blocks the controls and closing until the posted answer arrives.
 * Every way of closing ends in done(), which hands the chosen colours back once.
 */
#include "gui/screens/car_market_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

#include "game/test_drive_answer.h"
#include "gui/common/gui_caller.h"
#include "gui/common/message_box.h"
#include "gui/common/widget_setup.h"
#include "gui/screens/market_terms.h"
#include "gui/screens/test_drive_request.h"

namespace kelvarin::gui {

namespace {

// One column of a list: its heading, the horizontal alignment its cells share, and its width in
// pixels. The heading must end in a zero character, as a u"" literal does, since it is read up to
// there.
struct Column {
    const char16_t* title;
    Qt::Alignment alignment;
    int width;
};

// Builds an empty list with fixed columns, ready for AddRow. Every column gets a header item here,
// and AddRow later reads the cells' alignment from it.
QTableWidget* CarTable(const QString& name, const QString& accessibleName,
                       std::initializer_list<Column> columns) {
    auto* table =
        Named(new QTableWidget(0, static_cast<int>(columns.size())), name, accessibleName);
    // SelectedIndex relies on these two settings: at most one row is selected, and all its cells
    // are selected together.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the next control; the arrows move within it.
    table->setTabKeyNavigation(false);
    table->setShowGrid(true);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height follows the font: text 16 pixels high gives rows of 22.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    // The last column takes the width the window gives the list beyond the fixed columns.
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    int column = 0;
    int width = 0;
    for (const Column& entry : columns) {
        auto* item = new QTableWidgetItem(QString::fromUtf16(entry.title));
        item->setTextAlignment(entry.alignment | Qt::AlignVCenter);
        table->setHorizontalHeaderItem(column, item);
        table->setColumnWidth(column, entry.width);
        width += entry.width;
        ++column;
    }
    // With no horizontal bar a column beyond the edge could not be reached, so the minimum width
    // below has to hold them all. The vertical bar is always there, so its width can be counted in
    // beforehand and the columns don't shift as rows are added.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Both lists here have columns adding up to 390 pixels, for example 100 + 80 + 80 + 60 + 70
    // for the user's cars; the scroll bar and the frame on both sides come on top.
    table->setMinimumWidth(width + table->verticalScrollBar()->sizeHint().width() +
                           2 * table->frameWidth());
    return table;
}

// A row whose first cell carries the index of its record.
void AddRow(QTableWidget& table, int index, const QStringList& cells) {
    // The count before the insertion is the index of the new last row.
    const int row = table.rowCount();
    table.insertRow(row);
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        // Only the horizontal part of the heading's alignment is kept, so a price column is
        // right-aligned in heading and cells alike. There must be no more cells than columns,
        // since a column without a header item would give a null pointer here.
        const Qt::Alignment alignment =
            Qt::Alignment(table.horizontalHeaderItem(column)->textAlignment()) &
            Qt::AlignHorizontal_Mask;
        item->setTextAlignment(alignment | Qt::AlignVCenter);
        // The first cell alone holds the index into the record vector. SelectedIndex reads it from
        // there, whichever cell was clicked.
        if (column == 0) {
            item->setData(Qt::UserRole, index);
        }
        table.setItem(row, column, item);
    }
}

// The record index of the selected row, or -1.
int SelectedIndex(const QTableWidget& table) {
    // The selected items all lie in one row, so the first of them already gives the answer; with
    // nothing selected the loop doesn't run and -1 is returned.
    const QList<QTableWidgetItem*> items = table.selectedItems();
    for (const QTableWidgetItem* item : items) {
        if (const QTableWidgetItem* first = table.item(item->row(), 0)) {
            return first->data(Qt::UserRole).toInt();
        }
    }
    return -1;
}

// A rate of 12 reads "12金/分钟".
QString RateText(std::int32_t rate) {
    return QStringLiteral("%1金/分钟").arg(rate);
}

// Buying and exchanging go through a game call nobody knows: after the price question the
// user learns where they can be done, not that a request failed which was never sent.
void TellToUseTheGame(QWidget* parent) {
    ShowMessage(parent, QMessageBox::Information, QStringLiteral("汽车市场"),
                QStringLiteral("购买和换购车辆请到游戏中进行，辅助器不能代办。"));
}

}  // namespace

// The caller is made before the request because the request's callback keeps a plain pointer to
// it. The widgets must exist before they are connected or filled, as both later steps use their
// pointers unchecked.
CarMarketDialog::CarMarketDialog(PlatformSession& session, MarketRecords records,
                                 MarketHandBack handBack, QWidget* parent)
    : QDialog(parent),
      records_(std::move(records)),
      handBack_(std::move(handBack)),
      caller_(std::make_unique<GuiCaller>()) {
    GuiCaller* caller = caller_.get();
    request_ = std::make_unique<TestDriveRequest>(
        session, [this, caller](std::optional<std::string> answer) {
            // Widgets may be touched only in the GUI thread, so the callback itself changes
            // nothing and passes the answer on through the caller. The answer is moved into the
            // posted function, which then owns it after the callback has returned.
            caller->Post([this, answer = std::move(answer)] { TakeTestDriveAnswer(answer); });
        });
    CreateWidgets();
    ConnectWidgets();
    FillLists();
}

// Ends the request while the caller and the other members its callback uses still exist.
CarMarketDialog::~CarMarketDialog() {
    request_.reset();
}

// Creates the widgets without parents; adding them to the layouts gives them their owners, so
// nothing here is deleted by hand.
void CarMarketDialog::CreateWidgets() {
    setObjectName(QStringLiteral("CarMarketDialog"));
    setWindowTitle(QStringLiteral("汽车市场"));
    // Painted on white, as the game panel is.
    PaintOnWhite(*this);

    constexpr Qt::Alignment kCentre = Qt::AlignHCenter;
    constexpr Qt::Alignment kRight = Qt::AlignRight;
    myCarList_ = CarTable(QStringLiteral("myCarList"), QStringLiteral("我的车辆"),
                          {{u"车型", kCentre, 100},
                           {u"价格", kRight, 80},
                           {u"盈利能力", kCentre, 80},
                           {u"颜色", kCentre, 60},
                           {u"级别", kCentre, 70}});
    marketList_ = CarTable(QStringLiteral("marketList"), QStringLiteral("车市"),
                           {{u"车型", kCentre, 100},
                            {u"价格", kRight, 80},
                            {u"盈利能力", kCentre, 80},
                            {u"类别", kCentre, 80},
                            {u"级别", kCentre, 50}});
    colorBox_ = Named(new QComboBox, QStringLiteral("colorBox"), QStringLiteral("颜色"));
    colorBox_->setMinimumWidth(90);
    exchangeButton_ = Named(new QPushButton(QStringLiteral("↓换购选中车辆↑")),
                            QStringLiteral("exchangeButton"), QStringLiteral("换购选中车辆"));
    buyButton_ = Named(new QPushButton(QStringLiteral("购买↑")), QStringLiteral("buyButton"),
                       QStringLiteral("购买或试驾"));
    autoPickButton_ = Named(new QPushButton(QStringLiteral("自动选车")),
                            QStringLiteral("autoPickButton"), QStringLiteral("自动选车"));
    autoPickButton_->hide();
    closeButton_ = Named(new QPushButton(QStringLiteral("关闭")), QStringLiteral("closeButton"),
                         QStringLiteral("关闭"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one, for example while the user is moving through a list.
    for (QPushButton* button : {exchangeButton_, buyButton_, autoPickButton_, closeButton_}) {
        button->setAutoDefault(false);
    }
    // Escape closes the market from any of its controls, the lists included, which otherwise
    // keep the key from the window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &CarMarketDialog::reject);

    // Makes a caption and its value label, returning the caption and storing the value through the
    // reference. It must therefore run before the value is added to the layout, which is why these
    // are separate statements. The accessible name is the caption without its colon: "试驾卡:" gives
    // "试驾卡".
    const auto figure = [](const QString& name, const QString& caption, QLabel*& value) {
        value = Named(new QLabel(QStringLiteral("0")), name, caption.chopped(1));
        // Room for nine digits, so that the row doesn't shift when a figure grows.
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("000000000")));
        auto* label = new QLabel(caption);
        label->setBuddy(value);
        return label;
    };
    auto* figures = new QHBoxLayout;
    figures->addWidget(figure(QStringLiteral("cash"), QStringLiteral("剩余现金:"), cashText_));
    figures->addWidget(cashText_);
    figures->addWidget(
        figure(QStringLiteral("carCount"), QStringLiteral("车辆数量:"), carCountText_));
    figures->addWidget(carCountText_);
    figures->addWidget(
        figure(QStringLiteral("tryCards"), QStringLiteral("试驾卡:"), tryCardsText_));
    figures->addWidget(tryCardsText_);
    figures->addStretch();

    busyBar_ = Named(new QProgressBar, QStringLiteral("busyBar"), QStringLiteral("正在试驾"));
    busyBar_->setRange(0, 0);  // a request under way, of unknown length
    busyBar_->setTextVisible(false);
    busyBar_->setMaximumWidth(120);
    busyBar_->hide();

    auto* mine = new QGroupBox(QStringLiteral("我的车辆"));
    mine->setObjectName(QStringLiteral("myCarGroup"));
    auto* mineLayout = new QVBoxLayout(mine);
    mineLayout->addWidget(myCarList_);
    mineLayout->addLayout(figures);

    auto* exchangeRow = new QHBoxLayout;
    exchangeRow->addStretch();
    exchangeRow->addWidget(exchangeButton_);
    exchangeRow->addStretch();

    auto* market = new QGroupBox(QStringLiteral("车市"));
    market->setObjectName(QStringLiteral("marketGroup"));
    auto* marketLayout = new QVBoxLayout(market);
    marketLayout->addWidget(marketList_);
    auto* buyRow = new QHBoxLayout;
    buyRow->addWidget(busyBar_);
    buyRow->addStretch();
    buyRow->addWidget(autoPickButton_);
    buyRow->addWidget(colorBox_);
    buyRow->addWidget(buyButton_);
    marketLayout->addLayout(buyRow);

    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(closeButton_);

    // Height to spare goes to the two groups at 2 to 3: of 500 extra pixels the user's cars get
    // about 200 and the market 300.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mine, 2);
    layout->addLayout(exchangeRow);
    layout->addWidget(market, 3);
    layout->addLayout(closeRow);
}

void CarMarketDialog::ConnectWidgets() {
    connect(myCarList_, &QTableWidget::itemSelectionChanged, this, [this] { SelectCar(); });
    connect(marketList_, &QTableWidget::itemSelectionChanged, this, [this] { SelectModel(); });
    // This signal also comes when the code changes the box, not just when the user does;
    // fillingColours_ lets ChooseColour tell the two apart.
    connect(colorBox_, &QComboBox::currentIndexChanged, this,
            [this](int entry) { ChooseColour(entry); });
    connect(buyButton_, &QPushButton::clicked, this, [this] { BuyOrTestDrive(); });
    connect(exchangeButton_, &QPushButton::clicked, this, [this] { Exchange(); });
    connect(closeButton_, &QPushButton::clicked, this, &CarMarketDialog::reject);
}

// Runs once, from the constructor. The position in the vector is stored as the row's index, so the
// record vectors must not be reordered or shortened afterwards.
void CarMarketDialog::FillLists() {
    for (size_t i = 0; i < records_.myCars.size(); ++i) {
        const Car& car = records_.myCars[i];
        AddRow(*myCarList_, static_cast<int>(i),
               {QString::fromStdString(car.name), QString::number(car.price), RateText(car.rate),
                ColourName(car.color), CategoryName(car.type)});
        // One car of the test-drive type is enough to set this; UpdateButtons passes it to
        // MarketButtonsFor.
        ownsTestCar_ = ownsTestCar_ || car.type == kTestDriveType;
    }
    for (size_t i = 0; i < records_.carTypes.size(); ++i) {
        const Car& model = records_.carTypes[i];
        // The type appears twice, as the category's name and as a level: type 3 gives "3级" in the
        // last column.
        AddRow(
            *marketList_, static_cast<int>(i),
            {QString::fromStdString(model.name), QString::number(model.price), RateText(model.rate),
             CategoryName(model.type), QStringLiteral("%1级").arg(model.type)});
    }
    cash_ = records_.userInfo.gold;
    carCount_ = static_cast<std::int32_t>(records_.myCars.size());
    tryCards_ = records_.userInfo.tryCarCards;
    ShowFigures();
    // Nothing is selected yet. The first selection calls UpdateButtons, which then decides these
    // states.
    buyButton_->setEnabled(false);
    exchangeButton_->setEnabled(false);
    colorBox_->setEnabled(false);
}

void CarMarketDialog::ShowFigures() {
    cashText_->setText(QString::number(cash_));
    carCountText_->setText(QString::number(carCount_));
    tryCardsText_->setText(QString::number(tryCards_));
}

// Null when no model is selected, so callers must check. The pointer leads into records_.carTypes,
// which isn't resized after construction, and is not const because SetModelColour writes the
// colour into the record.
Car* CarMarketDialog::SelectedModel() {
    return selectedModel_ >= 0 && static_cast<size_t>(selectedModel_) < records_.carTypes.size()
               ? &records_.carTypes[static_cast<size_t>(selectedModel_)]
               : nullptr;
}

Car* CarMarketDialog::SelectedCar() {
    return selectedCar_ >= 0 && static_cast<size_t>(selectedCar_) < records_.myCars.size()
               ? &records_.myCars[static_cast<size_t>(selectedCar_)]
               : nullptr;
}

void CarMarketDialog::SelectCar() {
    selectedCar_ = SelectedIndex(*myCarList_);
    UpdateButtons();
}

// Fills the colour box for the selected model and takes the model's preset colour as chosen, even
// if the user never opens the box. Selecting the model again returns to that preset. With colours
// 2, 5 and 7 and a preset of 5, entry 1 becomes current and 5 is recorded.
void CarMarketDialog::SelectModel() {
    selectedModel_ = SelectedIndex(*marketList_);
    // Clearing the box and adding its first entry both change the current entry. Without this flag
    // ChooseColour would record the first colour as the user's choice.
    fillingColours_ = true;
    colorBox_->clear();
    if (Car* model = SelectedModel()) {
        for (const std::int32_t colour : ModelColours(model->colors)) {
            colorBox_->addItem(ColourName(colour), colour);
        }
        // A preset missing from the model's colours gives -1: the box then shows no entry and no
        // colour is recorded.
        const int preset = colorBox_->findData(model->dcolor);
        colorBox_->setCurrentIndex(preset);
        if (preset >= 0) {
            SetModelColour(*model, model->dcolor);
        }
    }
    fillingColours_ = false;
    UpdateButtons();
}

// Records a colour the user picked. Changes made while SelectModel fills the box are passed over,
// as is -1, which means no entry is current.
void CarMarketDialog::ChooseColour(int entry) {
    if (fillingColours_ || entry < 0) {
        return;
    }
    if (Car* model = SelectedModel()) {
        SetModelColour(*model, colorBox_->itemData(entry).toInt());
    }
}

// Keeps two places in step: the model's record, whose colour a test drive sends, and the list
// handed back on closing. A model already listed is updated in place: car 12 set to 5 and then to
// 7 leaves the single entry 12 with 7.
void CarMarketDialog::SetModelColour(Car& model, std::int32_t colour) {
    model.color = colour;
    for (ModelColour& chosen : chosenColours_) {
        if (chosen.carId == model.carId) {
            chosen.colour = colour;
            return;
        }
    }
    chosenColours_.push_back({model.carId, colour});
}

// The one place that decides what the main button says and which actions are open; it runs after
// each selection change and each change of busy_. MarketButtonsFor receives null for a missing
// selection. The colour box is open when either action is, and busy_ overrides all three.
void CarMarketDialog::UpdateButtons() {
    const MarketButtons buttons = MarketButtonsFor(SelectedModel(), SelectedCar(), ownsTestCar_);
    if (buttons.offersBuying) {
        buyButton_->setText(QStringLiteral("购买↑"));
    } else {
        buyButton_->setText(QStringLiteral("试驾↑"));
        tryCards_ = records_.userInfo.tryCarCards;
        ShowFigures();
    }
    buyButton_->setEnabled(buttons.mainEnabled && !busy_);
    colorBox_->setEnabled((buttons.mainEnabled || buttons.exchangeEnabled) && !busy_);
    exchangeButton_->setEnabled(buttons.exchangeEnabled && !busy_);
}

// The main button serves both actions, and the model's type decides which one runs.
void CarMarketDialog::BuyOrTestDrive() {
    const Car* model = SelectedModel();
    if (model == nullptr || busy_) {
        return;
    }
    if (model->type == kTestDriveType) {
        TestDrive(*model);
    } else {
        Buy(*model);
    }
}

void CarMarketDialog::Buy(const Car& model) {
    // Both values go in with one call, so a model name that itself contains "%2" is not replaced
    // by the price.
    const QString question =
        QStringLiteral("购买新车“%1”，需要花费%2金，确认要购买吗？")
            .arg(QString::fromStdString(model.name), QString::number(model.price));
    if (RunMessageBox(this, {QMessageBox::Question, QStringLiteral("购买新车"), question,
                             QMessageBox::Ok | QMessageBox::Cancel}) != QMessageBox::Ok) {
        return;
    }
    TellToUseTheGame(this);
}

// Needs a car to give and a model to take. As with buying, a confirmed question ends in the notice
// and no record changes.
void CarMarketDialog::Exchange() {
    const Car* car = SelectedCar();
    const Car* model = SelectedModel();
    if (car == nullptr || model == nullptr || busy_) {
        return;
    }
    if (RunMessageBox(this, {QMessageBox::Question, QStringLiteral("换购确认"),
                             ExchangeQuestion(*car, *model),
                             QMessageBox::Ok | QMessageBox::Cancel}) != QMessageBox::Ok) {
        return;
    }
    TellToUseTheGame(this);
}

// Checks for a card before asking, then sends the request. No card is deducted here; that waits
// until the game has accepted.
void CarMarketDialog::TestDrive(const Car& model) {
    if (records_.userInfo.tryCarCards <= 0) {
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("试驾"),
                    QStringLiteral("已经没有试驾卡，不能试驾！"));
        return;
    }
    const QString question = QStringLiteral("确定要试驾“%1”吗？需要使用一张试驾卡。")
                                 .arg(QString::fromStdString(model.name));
    if (RunMessageBox(this, {QMessageBox::Information, QStringLiteral("试驾"), question,
                             QMessageBox::Ok | QMessageBox::Cancel}) != QMessageBox::Ok) {
        return;
    }
    // Set before sending, so the controls are already blocked while the request is out.
    // TakeTestDriveAnswer clears it again.
    SetBusy(true);
    request_->Send(model.color, model.carId);
}

// Ends the wait begun by TestDrive. No answer changes nothing, a refusal shows the game's message,
// and only an accepted drive uses up a card.
void CarMarketDialog::TakeTestDriveAnswer(const std::optional<std::string>& answer) {
    // Comes before any return, so that the window is usable and can be closed again whatever the
    // outcome.
    SetBusy(false);
    if (!answer) {
        return;  // the request did not get through: nothing to tell
    }
    const TestDriveAnswer read = ReadTestDriveAnswer(*answer);
    if (!read.accepted) {
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("购买失败"),
                    QString::fromStdString(read.message));
        return;
    }
    // The record is lowered first and the shown figure copied from it, say from 3 to 2, because
    // UpdateButtons later reads the count from the record again.
    records_.userInfo.tryCarCards -= 1;
    tryCards_ = records_.userInfo.tryCarCards;
    ShowFigures();
    changed_ = true;
    // The hand-back functions are optional, and calling an empty std::function throws.
    if (handBack_.testDriveCardUsed) {
        handBack_.testDriveCardUsed();
    }
    ShowMessage(this, QMessageBox::Information, QStringLiteral("试驾"),
                QStringLiteral("试驾成功！"));
}

// Blocks or frees the window around a test drive. The disabled lists keep the selection as it was
// when the request went out.
void CarMarketDialog::SetBusy(bool busy) {
    busy_ = busy;
    myCarList_->setEnabled(!busy);
    marketList_->setEnabled(!busy);
    busyBar_->setVisible(busy);
    closeButton_->setEnabled(!busy);
    if (busy) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
    // Must follow the change of busy_, which it reads to set the two action buttons and the colour
    // box.
    UpdateButtons();
}

// Escape and the close button both arrive here; while a test drive waits they have no effect.
void CarMarketDialog::reject() {
    if (!busy_) {
        QDialog::reject();
    }
}

// QDialog::reject() ends here too, so the colours go back on that path as well. The flag is set
// before the call, so a second done(), even one made from within the callback, doesn't hand them
// back again.
void CarMarketDialog::done(int result) {
    if (!coloursHandedBack_ && handBack_.coloursChosen) {
        coloursHandedBack_ = true;
        handBack_.coloursChosen(chosenColours_);
    }
    QDialog::done(result);
}

// Covers closing by the window frame. Ignoring the event keeps the window open; otherwise the base
// class calls reject() for a visible dialog, which leads on to done().
void CarMarketDialog::closeEvent(QCloseEvent* event) {
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace kelvarin::gui
