/*
 * Builds the game's main screen and carries traffic both ways between it and the engine. Clicks
 * become messages posted to the engine; its results come back as whole refills or single-cell
 * updates of three table models, whose rows carry keys. Start makes an engine and StopEngine
 * quits, joins and destroys it, and the pair may be repeated; engine_, stopping_ and paused_
 * together decide what a click or a late callback may still do. Questions for a person go to a
 * router if one is set, otherwise to the panel's own prompts. The car market is a round trip:
 * records are copied on the engine's side, the market runs here, and its effects are handed back
 * as engine work.
 */
#include "gui/screens/game_panel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <iostream>

#include "engine/engine_messages.h"
#include "engine/log_line.h"
#include "gui/common/link_label.h"
#include "gui/common/notice_view.h"
#include "gui/common/web_view.h"
#include "gui/common/widget_setup.h"
#include "gui/screens/panel_display.h"
#include "gui/screens/panel_questions.h"
#include "gui/screens/panel_rows.h"
#include "gui/screens/panel_table_model.h"
#include "notify/notice_channels.h"
#include "update/update_api.h"
#include "update/update_info.h"

namespace kelvarin::gui {

namespace {

constexpr Qt::Alignment kCentre = Qt::AlignHCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight;

// The order is tied to kReportColumn: the report mark must stay the sixth column, index 5, because
// MarkReportTargets writes there by number.
std::vector<PanelColumn> FriendColumns() {
    return {{QStringLiteral("排名"), kCentre, 38},    {QStringLiteral("昵称"), kCentre, 100},
            {QStringLiteral("现金(万)"), kRight, 70}, {QStringLiteral("总资产(万)"), kRight, 72},
            {QStringLiteral("空位"), kCentre, 40},    {QStringLiteral("举报"), kCentre, 50}};
}

// Earnings, time and move must stay at indexes 2, 3 and 4, where UpdateCarRow and ShowEarnings
// write by number.
std::vector<PanelColumn> CarColumns() {
    return {{QStringLiteral("车型"), kCentre, 70},
            {QStringLiteral("盈利"), kCentre, 70},
            {QStringLiteral("收入"), kRight, 50},
            {QStringLiteral("时间"), kCentre, 60},
            {QStringLiteral("换停"), kCentre, 60}};
}

// Earnings and time sit at the same indexes as in the car list, so one pair of column numbers
// serves both; moving either here breaks ShowEarnings.
std::vector<PanelColumn> SlotColumns() {
    return {{QStringLiteral("车主"), kCentre, 70},
            {QStringLiteral("车型"), kCentre, 70},
            {QStringLiteral("收入"), kRight, 50},
            {QStringLiteral("时间"), kCentre, 60},
            {QStringLiteral("贴条"), kCentre, 60}};
}

// Column numbers shared by the car and place lists.
constexpr int kEarnedColumn = 2;
constexpr int kTimeColumn = 3;
// Applies to the car list only; the place list has its ticket column at this index.
constexpr int kMoveColumn = 4;
// Applies to the friend list only; the car and place lists have just five columns.
constexpr int kReportColumn = 5;

// A group without a visible title needs the separate accessible name, or a screen reader would
// have nothing to announce; with a title, the title serves for both.
QGroupBox* Group(const QString& title, const QString& name,
                 const QString& accessibleName = QString()) {
    auto* group = new QGroupBox(title);
    group->setObjectName(name);
    group->setAccessibleName(accessibleName.isEmpty() ? title : accessibleName);
    return group;
}

// The rows of a park's four places, each keyed by the uid of the car's owner (empty: free).
std::vector<PanelTableModel::Row> SlotRows(const Park& scene) {
    // Free places get a row too, so row number and place number are the same. ShowEarnings depends
    // on that when it writes by place index.
    std::vector<PanelTableModel::Row> rows;
    for (const Place& slot : scene.places) {
        rows.push_back({slot.carOwnerUid, SlotCells(slot)});
    }
    return rows;
}

// The stretch comes first and takes the spare width, which pushes the links to the right edge.
QHBoxLayout* LinkRow(std::initializer_list<QLabel*> links) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QLabel* link : links) {
        row->addWidget(link);
    }
    return row;
}

}  // namespace

// No engine is made here, which leaves room to set prompts, router and notice channels before
// Start. The display and the questions are built with caller_, which is declared before them and
// therefore already exists.
GamePanel::GamePanel(Clock& clock, AccountRecord& account, PlatformSession& session,
                     QWidget* parent, NoticePage noticePage)
    : QWidget(parent),
      clock_(clock),
      account_(account),
      session_(session),
      paused_(!account.Snapshot().startNow),
      display_(std::make_unique<PanelDisplay>(caller_, *this, clock)),
      questions_(std::make_unique<PanelQuestions>(caller_, *this)),
      counters_(clock) {
    setObjectName(QStringLiteral("gamePanel"));
    setAccessibleName(QStringLiteral("停车位"));
    CreateWidgets(noticePage);
    ConnectWidgets();
}

// The engine must be gone before any member or child widget is destroyed: StopEngine still writes
// the last results into the lists, and those are alive only while this body runs.
GamePanel::~GamePanel() {
    StopEngine();
}

PersonQuestions& GamePanel::questions() {
    return *questions_;
}

void GamePanel::CreateWidgets(NoticePage noticePage) {
    // The panel is painted on white, its group boxes and labels with it.
    PaintOnWhite(*this);

    // The models come before the lists because CreateList reads their columns to set widths. The
    // panel is their parent and deletes them.
    friendModel_ = new PanelTableModel(FriendColumns(), this);
    carModel_ = new PanelTableModel(CarColumns(), this);
    slotModel_ = new PanelTableModel(SlotColumns(), this);

    auto* friendsGroup = Group(QStringLiteral("好友列表"), QStringLiteral("friendGroup"));
    friendList_ =
        CreateList(QStringLiteral("friendList"), QStringLiteral("好友列表"), friendModel_);
    refreshFriendsLink_ = CreateLink(QStringLiteral("刷新"), QStringLiteral("refreshFriendsLink"),
                                     QStringLiteral("刷新好友列表"));
    reportAllLink_ = CreateLink(QStringLiteral("一键举报"), QStringLiteral("reportAllLink"),
                                QStringLiteral("一键举报"));
    auto* friendsLayout = new QVBoxLayout(friendsGroup);
    friendsLayout->addWidget(friendList_);
    friendsLayout->addLayout(LinkRow({refreshFriendsLink_, reportAllLink_}));

    auto* logGroup = Group(QStringLiteral("消息日志"), QStringLiteral("logGroup"));
    logList_ = new QListWidget;
    logList_->setObjectName(QStringLiteral("logList"));
    logList_->setAccessibleName(QStringLiteral("消息日志"));
    logList_->setUniformItemSizes(true);
    clearLogLink_ = CreateLink(QStringLiteral("清空日志"), QStringLiteral("clearLogLink"),
                               QStringLiteral("清空日志"));
    auto* logLayout = new QVBoxLayout(logGroup);
    logLayout->addWidget(logList_);
    logLayout->addLayout(LinkRow({clearLogLink_}));

    auto* carsGroup = Group(QStringLiteral("我的车辆"), QStringLiteral("carGroup"));
    carList_ = CreateList(QStringLiteral("carList"), QStringLiteral("我的车辆"), carModel_);
    marketLink_ = CreateLink(QStringLiteral("汽车市场"), QStringLiteral("marketLink"),
                             QStringLiteral("汽车市场"));
    moveAllLink_ = CreateLink(QStringLiteral("一键换停"), QStringLiteral("moveAllLink"),
                              QStringLiteral("一键换停"));
    refreshCarsLink_ = CreateLink(QStringLiteral("刷新"), QStringLiteral("refreshCarsLink"),
                                  QStringLiteral("刷新我的车辆"));
    auto* carsLayout = new QVBoxLayout(carsGroup);
    carsLayout->addWidget(carList_);
    // As high as its rows need, so that the last car is never cut off; the notice page below
    // gives way.
    carList_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // The model is still empty and has sent no signal, so the first height has to be set by hand;
    // with no cars it is that of the minimum number of rows.
    FitCarListToRows();
    const auto refit = [this] { FitCarListToRows(); };
    // Insertion, removal and reset are the ways the row count can change, so the height follows
    // whichever one the model uses for a refill.
    connect(carModel_, &QAbstractItemModel::rowsInserted, this, refit);
    connect(carModel_, &QAbstractItemModel::rowsRemoved, this, refit);
    connect(carModel_, &QAbstractItemModel::modelReset, this, refit);
    carsLayout->addLayout(LinkRow({marketLink_, moveAllLink_, refreshCarsLink_}));

    slotGroup_ = Group(QStringLiteral("他的车位"), QStringLiteral("slotGroup"));
    slotList_ = CreateList(QStringLiteral("slotList"), QStringLiteral("车位"), slotModel_);
    stickAllLink_ = CreateLink(QStringLiteral("一键贴条"), QStringLiteral("stickAllLink"),
                               QStringLiteral("一键贴条"));
    mySlotsLink_ = CreateLink(QStringLiteral("我的车位"), QStringLiteral("mySlotsLink"),
                              QStringLiteral("我的车位"));
    // The panel starts as if the user's own park were shown; ShowPark reveals this way back when
    // another park is displayed.
    mySlotsLink_->hide();
    refreshSlotsLink_ = CreateLink(QStringLiteral("刷新"), QStringLiteral("refreshSlotsLink"),
                                   QStringLiteral("刷新车位"));
    auto* slotLayout = new QVBoxLayout(slotGroup_);
    slotLayout->addWidget(slotList_);
    slotLayout->addLayout(LinkRow({stickAllLink_, mySlotsLink_, refreshSlotsLink_}));
    // Four rows and the header: the places never scroll.
    slotList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height is fixed, so this sum must cover everything: header, rows, both frame edges and
    // four spare pixels. With the scroll bar off, a row that did not fit would be out of sight.
    slotList_->setFixedHeight(slotList_->horizontalHeader()->sizeHint().height() +
                              static_cast<int>(kPlacesPerPark) *
                                  slotList_->verticalHeader()->defaultSectionSize() +
                              2 * slotList_->frameWidth() + 4);

    QGroupBox* noticeGroup = nullptr;
    // When the page is shown elsewhere noticeView_ stays null, and Start tests for that before it
    // navigates.
    if (noticePage == NoticePage::kInPanel) {
        noticeGroup = Group(QString(), QStringLiteral("noticeGroup"), QStringLiteral("公告"));
        noticeView_ = NewNoticeView();
        auto* noticeLayout = new QVBoxLayout(noticeGroup);
        noticeLayout->setContentsMargins(2, 2, 2, 2);
        noticeLayout->addWidget(noticeView_);
    }

    auto* left = new QVBoxLayout;
    left->addWidget(CreateHeader());
    // Friends and log share the height left under the header three to two.
    left->addWidget(friendsGroup, 3);
    left->addWidget(logGroup, 2);
    auto* right = new QVBoxLayout;
    right->addWidget(carsGroup);
    right->addWidget(slotGroup_);
    if (noticeGroup != nullptr) {
        right->addWidget(noticeGroup, 2);
    } else {
        // Without a notice page an empty stretch takes its share, so the two lists of fixed height
        // stay at the top instead of being spread apart.
        right->addStretch(2);
    }
    auto* columns = new QHBoxLayout(this);
    // All extra window width goes to the left column; the right one keeps the width its lists ask
    // for.
    columns->addLayout(left, 1);
    columns->addLayout(right, 0);
}

QWidget* GamePanel::CreateHeader() {
    auto* header = Group(QString(), QStringLiteral("headerGroup"), QStringLiteral("我的资料"));
    auto* grid = new QGridLayout(header);
    // The order must be that of the Figure enum and of the values in ShowUserInfo, since one index
    // links caption, label and figure. Swapping two entries here alone would show numbers under
    // the wrong caption.
    const struct {
        const char16_t* caption;
        const char* name;
    } fields[kFigureCount] = {{u"现金:", "cash"},          {u"经验:", "exp"},
                              {u"资产:", "assets"},        {u"等级:", "level"},
                              {u"排名:", "rank"},          {u"车辆:", "cars"},
                              {u"双倍卡:", "doubleCards"}, {u"免贴卡:", "deconfisCards"},
                              {u"试驾卡:", "tryCarCards"}, {u"配件:", "parts"}};
    constexpr int kPerRow = 4;
    // Each figure takes two grid columns, caption then value, four figures to a row. Figure 6, for
    // example, lands in row 6 / 4 = 1 with its caption in column 2 * (6 % 4) = 4 and its value in
    // column 5.
    for (int i = 0; i < kFigureCount; ++i) {
        const QString caption = QString::fromUtf16(fields[i].caption);
        auto* label = new QLabel(caption);
        auto* value = new QLabel(QStringLiteral("0"));
        value->setObjectName(QString::fromLatin1(fields[i].name));
        // The trailing colon is cut off, so that only the word is read out.
        value->setAccessibleName(caption.chopped(1));
        // Room for ten digits, enough for the largest 32-bit figure, 2147483647, so the grid does
        // not shift when the zeros are replaced by real numbers.
        value->setMinimumWidth(
            value->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
        label->setBuddy(value);
        grid->addWidget(label, i / kPerRow, 2 * (i % kPerRow), Qt::AlignRight);
        grid->addWidget(value, i / kPerRow, 2 * (i % kPerRow) + 1, Qt::AlignLeft);
        figureLabels_[static_cast<size_t>(i)] = value;
    }
    startButton_ = new QPushButton(QStringLiteral("开始"));
    startButton_->setObjectName(QStringLiteral("startButton"));
    startButton_->setAccessibleName(QStringLiteral("开始或暂停"));
    // Ten figures fill two rows and half of the third, which leaves columns 6 and 7 of row 2 free
    // for the button.
    grid->addWidget(startButton_, 2, 2 * kPerRow - 2, 1, 2);
    return header;
}

QTableView* GamePanel::CreateList(const QString& name, const QString& accessibleName,
                                  PanelTableModel* model) {
    auto* list = new QTableView;
    list->setObjectName(name);
    list->setAccessibleName(accessibleName);
    list->setModel(model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the next control; the arrows move within it.
    list->setTabKeyNavigation(false);
    list->setShowGrid(true);
    list->setWordWrap(false);
    list->setTextElideMode(Qt::ElideRight);
    list->setSortingEnabled(false);
    list->verticalHeader()->hide();
    // Fixed row heights and column widths: a refill of thousands of rows measures nothing.
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height follows the font: a font 14 pixels high gives rows of 20. The fixed list
    // heights are computed from this same value.
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    QHeaderView* header = list->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    // The last column takes the width the window gives the list beyond the fixed columns.
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    // The sum becomes the minimum width, because the horizontal scroll bar is off and a column
    // pushed out of view could not be reached. The friend columns, for example, add up to 38 + 100
    // + 70 + 72 + 40 + 50 = 370.
    int width = 0;
    for (int column = 0; column < model->columnCount(); ++column) {
        const int columnWidth = model->columns()[static_cast<size_t>(column)].width;
        list->setColumnWidth(column, columnWidth);
        width += columnWidth;
    }
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the width left for the columns does not jump when a refill crosses the
    // point where scrolling starts. The place list turns it off again afterwards.
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setMinimumWidth(width + list->verticalScrollBar()->sizeHint().width() +
                          2 * list->frameWidth());
    return list;
}

void GamePanel::FitCarListToRows() {
    // Three cars still get the height of five rows, eight get eight, and twenty get twelve and
    // scroll.
    const int rows = std::clamp(carModel_->rowCount(), kCarRowsShownAtLeast, kCarRowsShownAtMost);
    carList_->setFixedHeight(carList_->horizontalHeader()->sizeHint().height() +
                             rows * carList_->verticalHeader()->defaultSectionSize() +
                             2 * carList_->frameWidth());
}

QLabel* GamePanel::CreateLink(const QString& text, const QString& name,
                              const QString& accessibleName) {
    return Named(new LinkLabel(text), name, accessibleName);
}

void GamePanel::ConnectWidgets() {
    // The panel is the context of each connection, so the connection ends with it. The link's own
    // target is ignored, as the actions take no argument.
    const auto onLink = [this](QLabel* link, auto action) {
        connect(link, &QLabel::linkActivated, this, action);
    };
    onLink(refreshFriendsLink_, [this] { PostToEngine(EngineMessage::RefreshFriends); });
    onLink(reportAllLink_, [this] { PostToEngine(EngineMessage::ReportAll); });
    onLink(clearLogLink_, [this] { ClearLog(); });
    onLink(marketLink_, [this] { OpenMarket(); });
    onLink(moveAllLink_, [this] { PostToEngine(EngineMessage::MoveAll); });
    onLink(refreshCarsLink_, [this] { PostToEngine(EngineMessage::RefreshCars); });
    onLink(stickAllLink_, [this] { StickOrReportAll(); });
    onLink(mySlotsLink_, [this] { PostToEngine(EngineMessage::RedrawPlaces); });
    onLink(refreshSlotsLink_, [this] { PostToEngine(EngineMessage::ShowPlaces); });
    connect(startButton_, &QPushButton::clicked, this, [this] { ToggleStartPause(); });
}

void GamePanel::Start() {
    // stopping_ matters on its own: while StopEngine shows the last results, engine_ is already
    // null, and without this test a call arriving then would start a new engine inside the stop.
    if (engine_ || stopping_) {
        return;
    }
    if (startedBefore_) {
        // A new engine starts as the account says, as the first one did.
        paused_ = !account_.Snapshot().startNow;
    }
    startedBefore_ = true;
    // paused_ may just have been reset from the account, so the button has to be brought into line
    // with it.
    ShowStartPauseText();
    engine_ = std::make_unique<GameEngine>(*display_, clock_, account_, session_, nullptr,
                                           questions_.get(), &knownFriends_);
    // Set before Start, so the engine has its counters from its first piece of work.
    engine_->SetCounters(&counters_);
    engine_->Start();
    // The page is loaded once per panel; later starts with a new engine leave it alone.
    if (noticeView_ != nullptr && !noticeShown_) {
        noticeShown_ = true;
        noticeView_->Navigate(QUrl(QString::fromStdString(MakerNoticePage(session_.services()))));
    }
}

void GamePanel::Resume() {
    // Without an engine nothing happens here, so acting on several accounts at once does not set
    // off the start handler, which ToggleStartPause would call.
    if (engine_ && paused_) {
        ToggleStartPause();
    }
}

void GamePanel::Pause() {
    if (engine_ && !paused_) {
        ToggleStartPause();
    }
}

void GamePanel::StopEngine() {
    if (!engine_ || stopping_) {
        return;
    }
    // Raised until the last results are shown, so that anything they trigger can neither stop nor
    // start an engine halfway through.
    stopping_ = true;
    // The engine never waits for this window, and a question it waits on ends with the quit.
    engine_->Quit();
    // Quit only asks; the engine object may be destroyed only after its work has ended, which Join
    // waits for.
    engine_->Join();
    engine_.reset();
    // After the join no more results can arrive, so this one pass shows everything that was still
    // waiting.
    display_->Apply();
    stopping_ = false;
}

// engine_ stays set, so StopEngine must still follow to join and free it. The second Quit it sends
// is part of that normal path.
void GamePanel::QuitEngine() {
    if (engine_ && !stopping_) {
        engine_->Quit();
    }
}

void GamePanel::PostToEngine(EngineMessage message) {
    // With no engine the message is dropped, not kept for the next one, so callers need not check
    // first.
    if (engine_) {
        engine_->Post(message);
    }
}

void GamePanel::AddLog(const std::string& message) {
    // Results already handed over are shown first, so their lines end up below this one in a log
    // that has the newest on top.
    display_->Apply();
    AddLogLines({LogLine(clock_.Now(), message)});
}

void GamePanel::AddLogLines(const std::vector<std::string>& lines) {
    // Of a batch longer than the log, only its newest lines would stay.
    const size_t most = static_cast<size_t>(kLogLines);
    // With 250 lines and room for 200, the loop starts at index 50 and the 50 oldest are never
    // inserted.
    const size_t first = lines.size() > most ? lines.size() - most : 0;
    for (size_t i = first; i < lines.size(); ++i) {
        // Lines arrive oldest first and each goes in at the top, so the newest ends up in row 0.
        logList_->insertItem(0, QString::fromStdString(lines[i]));
    }
    while (logList_->count() > kLogLines) {
        // The bottom row is the oldest. takeItem gives up ownership of the item, so it has to be
        // deleted here.
        delete logList_->takeItem(logList_->count() - 1);
    }
}

void GamePanel::ClearLog() {
    for (int row = logList_->count() - 1; row >= 0; --row) {
        delete logList_->takeItem(row);
    }
}

void GamePanel::ShowUserInfo(const Friend& userInfo) {
    // Same order as the Figure enum, because OnUserInfoChanged pairs figures and labels by index.
    figures_ = {userInfo.gold,        userInfo.exp,           userInfo.assets,
                userInfo.level,       userInfo.rank,          userInfo.carNum,
                userInfo.doubleCards, userInfo.deconfisCards, userInfo.tryCarCards,
                userInfo.partsPicked};
    // The nick goes into the account record at once, before the queued call, so listeners to
    // userInfoChanged already find the new name there.
    account_.Update([&](AccountSettings& account) { account.nick = userInfo.name; });
    // The labels take the figures once this call has returned, as the window's own message.
    QMetaObject::invokeMethod(this, &GamePanel::OnUserInfoChanged, Qt::QueuedConnection);
}

void GamePanel::OnUserInfoChanged() {
    // Reads the stored figures, not those of a particular call: if two updates came before this
    // runs, both runs show the latest.
    for (size_t i = 0; i < figures_.size(); ++i) {
        figureLabels_[i]->setText(QString::number(figures_[i]));
    }
    Q_EMIT userInfoChanged();
}

void GamePanel::ShowFriends(const FriendList& friends) {
    std::vector<PanelTableModel::Row> rows;
    rows.reserve(friends.size());
    int rank = 0;
    for (const auto& entry : friends) {
        // The rank is the position in the list as given, counted from 1, so the caller's order
        // decides it. The uid is the key by which MarkReportTargets finds the row again.
        rows.push_back({entry->uid, FriendCells(*entry, ++rank)});
    }
    friendModel_->SetRows(std::move(rows));
}

void GamePanel::MarkReportTargets(const ReportMarks& marks) {
    for (int row = 0; row < friendModel_->rowCount(); ++row) {
        const auto mark = marks.find(friendModel_->Key(row));
        // Three cases: a friend missing from the marks gets a dash, one whose mark holds a value
        // gets that answer, and one whose mark is still empty keeps the text it has.
        if (mark == marks.end()) {
            friendModel_->SetCell(row, kReportColumn, QStringLiteral("-"));
        } else if (mark->second) {
            // The test above asks whether there is an answer; only the dereference here reads
            // whether it is yes or no.
            friendModel_->SetCell(row, kReportColumn,
                                  *mark->second ? QStringLiteral("可举报") : QStringLiteral("-"));
        }
    }
}

void GamePanel::ShowCarList(const CarList& cars, std::int64_t serverNow) {
    std::vector<PanelTableModel::Row> rows;
    rows.reserve(cars.size());
    for (const auto& car : cars) {
        // The car's id as decimal text is the key; UpdateCarRow builds the same text to find the
        // row, so the two must change together.
        rows.push_back({std::to_string(car->carId), CarCells(*car, serverNow)});
    }
    carModel_->SetRows(std::move(rows));
}

void GamePanel::UpdateCarRow(const Car& car, std::int64_t serverNow) {
    const std::string key = std::to_string(car.carId);
    // The row is found by key and not by position, so the update stays right whatever order the
    // list has. A car that is not listed changes nothing.
    for (int row = 0; row < carModel_->rowCount(); ++row) {
        if (carModel_->Key(row) == key) {
            carModel_->SetCell(row, kEarnedColumn, CarEarnedText(car));
            carModel_->SetCell(row, kTimeColumn, CarTimeText(car, serverNow));
            carModel_->SetCell(row, kMoveColumn, CarMoveText(car, serverNow));
        }
    }
}

void GamePanel::ShowEarnings(const CarList& cars, const Park& ownScene, std::int64_t serverNow) {
    // Rows beyond the list shown (a refill in between) have nothing to update.
    const int carRows = std::min(carModel_->rowCount(), static_cast<int>(cars.size()));
    // Here cars and rows are matched by position alone, so the cars must come in the order in
    // which they were last shown.
    for (int row = 0; row < carRows; ++row) {
        const Car& car = *cars[static_cast<size_t>(row)];
        carModel_->SetCell(row, kEarnedColumn, CarEarnedText(car));
        carModel_->SetCell(row, kTimeColumn, CarTimeText(car, serverNow));
    }
    // The own park's figures belong in its rows only, not in a friend's park shown meanwhile.
    if (!slotsOwn_) {
        return;
    }
    // The engine refreshes its own park without showing it again: a car that came or went
    // since then would put its figures in a row that shows another car or an empty place.
    // Such a park is shown afresh as it now is.
    bool sameCars = slotModel_->rowCount() == static_cast<int>(ownScene.places.size());
    // The size comparison comes first, so Key is not asked for a row that does not exist. Two
    // empty uids count as equal, so a place that stayed free causes no refill.
    for (size_t place = 0; sameCars && place < ownScene.places.size(); ++place) {
        sameCars = slotModel_->Key(static_cast<int>(place)) == ownScene.places[place].carOwnerUid;
    }
    if (!sameCars) {
        slotModel_->SetRows(SlotRows(ownScene));
        // The fresh rows were built from the same places, so there is nothing left to update cell
        // by cell.
        return;
    }
    for (size_t place = 0; place < ownScene.places.size(); ++place) {
        const Place& slot = ownScene.places[place];
        // A free place keeps the cells it was given when the park was shown, instead of getting a
        // zero for a car that is not there.
        if (!slot.carOwnerUid.empty()) {
            slotModel_->SetCell(static_cast<int>(place), kEarnedColumn,
                                QString::number(slot.earned));
            slotModel_->SetCell(static_cast<int>(place), kTimeColumn, MinutesText(slot.minutes));
        }
    }
}

void GamePanel::ShowPark(const Park& park, bool own) {
    slotModel_->SetRows(SlotRows(park));
    // This flag lets ShowEarnings write into the list; if it stayed true for a friend's park, the
    // user's own figures would appear there.
    slotsOwn_ = own;
    slotTitle_ = QString::fromStdString(park.name) + QStringLiteral("的车位");
    slotGroup_->setTitle(slotTitle_);
    // The two links swap: the way back shows only over another park, ticketing only over the
    // user's own.
    mySlotsLink_->setVisible(!own);
    stickAllLink_->setVisible(own);
}

void GamePanel::StickOrReportAll() {
    if (mySlotsLink_->isVisibleTo(this)) {
        PostToEngine(EngineMessage::ReportAll);
    } else {
        PostToEngine(EngineMessage::TicketAll);
    }
}

void GamePanel::ShowStartPauseText() {
    startButton_->setText(paused_ ? QStringLiteral("开始") : QStringLiteral("暂停"));
}

void GamePanel::ToggleStartPause() {
    // With no engine, the handler is left to get one started and paused_ is not touched here, so
    // the button does not claim a state that no engine has.
    if (!engine_ && startHandler_) {
        startHandler_();
        return;
    }
    // The message depends on the state before the flip, the button and the log line on the state
    // after it. When paused, a click posts Restart, clears paused_, and the button then offers to
    // pause.
    PostToEngine(paused_ ? EngineMessage::Restart : EngineMessage::Stop);
    paused_ = !paused_;
    ShowStartPauseText();
    AddLog(paused_ ? "暂停挂机, 点击“开始”继续 ..." : "重新开始挂机 ...");
}

void GamePanel::OnSettingsChanged() {
    // A paused engine is left alone: the Restart below would set it going while the button still
    // said it was paused.
    if (!engine_ || paused_) {
        return;
    }
    // Posted directly and not through ToggleStartPause, so paused_ and the button stay as they
    // are. The stop has to come before the restart, or the engine would be left stopped.
    PostToEngine(EngineMessage::Stop);
    AddLog("**配置发生变化，重新初始化定时器...");
    PostToEngine(EngineMessage::Restart);
}

void GamePanel::OnCaptchaRequest(std::uintptr_t uin) {
    if (!captchaPrompt_) {
        return;
    }
    // The hint is the one kept from the last sign-in captcha, empty if there was none. An
    // unconfirmed prompt leaves the earlier answer in place.
    if (const auto answer = captchaPrompt_(this, QString::number(uin), captchaHint_)) {
        captchaAnswer_ = *answer;
    }
}

void GamePanel::AskPerson(PersonQuestion question) {
    if (questionRouter_) {
        // The notification is sent here only on the routed path; the panel's own prompts send
        // theirs themselves, so a question is announced once.
        if (notifier_) {
            notifier_(
                QStringLiteral("Kelvarin"),
                question.kind == PersonQuestion::Kind::kCaptcha
                    ? QStringLiteral("账号 %1 登录已过期, 请输入验证码重新登录").arg(question.uin)
                    : QStringLiteral("账号 %1 登录已过期, 请输入密码重新登录").arg(question.uin));
        }
        // The question is moved away, so its kind and number have to be read before this.
        questionRouter_(std::move(question));
        return;
    }
    std::optional<std::string> answer = question.kind == PersonQuestion::Kind::kCaptcha
                                            ? OnSessionCaptcha(question.captcha)
                                            : OnSessionLogin(question.uin);
    // The reply is called even when nobody answered, with nothing in it, so that whoever asked is
    // not left waiting.
    question.reply(std::move(answer));
}

std::optional<std::string> GamePanel::OnSessionCaptcha(const CaptchaRequest& request) {
    if (notifier_) {
        notifier_(QStringLiteral("Kelvarin"), QStringLiteral("登录已过期, 请输入验证码重新登录"));
    }
    // Without a prompt the person has still been notified, but the question ends unanswered.
    if (!captchaPrompt_) {
        return std::nullopt;
    }
    // The prompt fetches its own image with the captcha type; the platform takes the answer
    // of the latest image.
    captchaHint_ = QString::fromStdString(request.captchaType);
    const auto answer = captchaPrompt_(this, QString::number(request.uin), captchaHint_);
    if (!answer) {
        return std::nullopt;
    }
    captchaAnswer_ = *answer;
    return answer->toStdString();
}

std::optional<std::string> GamePanel::OnSessionLogin(std::uint32_t uin) {
    if (notifier_) {
        notifier_(QStringLiteral("Kelvarin"), QStringLiteral("登录已过期, 请输入密码重新登录"));
    }
    if (!loginPrompt_) {
        return std::nullopt;
    }
    const auto password = loginPrompt_(this, QString::number(uin));
    // An empty password counts as no answer, the same as closing the prompt.
    if (!password || password->isEmpty()) {
        return std::nullopt;
    }
    return password->toStdString();
}

void GamePanel::OpenMarket() {
    // marketPending_ covers both the wait for the records and the open market, so a second click
    // in that time does nothing.
    if (!marketOpener_ || !engine_ || stopping_ || marketPending_) {
        return;
    }
    GameEngine* engine = engine_.get();
    // The copies are taken between two of the engine's messages, and travel to this thread
    // by value: the engine may replace its records while the market is open.
    marketPending_ = engine_->RunOnEngine([this, engine] {
        // The copy is made in the capture, which is evaluated while the engine runs this work;
        // only the finished records cross to the window's thread, where RunMarket takes them.
        caller_.Post([this, records = engine->CopyMarketRecords()]() mutable {
            RunMarket(std::move(records));
        });
    });
}

void GamePanel::RunMarket(MarketRecords records) {
    // The engine may have been stopped while the records were on their way. They are then dropped,
    // and the flag is cleared so that a later click can open the market.
    if (!engine_ || stopping_) {
        marketPending_ = false;
        return;
    }
    // The engine may have been stopped by the time a test drive ends or the market closes.
    MarketHandBack handBack;
    handBack.testDriveCardUsed = [this] {
        if (engine_ && !stopping_) {
            // The engine is looked up at the moment of use, not kept from when the market opened,
            // because a stop and a new start in between would leave an old pointer dangling.
            engine_->RunOnEngine([engine = engine_.get()] { engine->TestDriveCardUsed(); });
        }
    };
    handBack.coloursChosen = [this](std::vector<ModelColour> colours) {
        // An empty choice sends nothing to the engine.
        if (engine_ && !stopping_ && !colours.empty()) {
            engine_->RunOnEngine([engine = engine_.get(), colours = std::move(colours)] {
                engine->TakeModelColours(colours);
            });
        }
    };
    // This returns only when the market closes, and meanwhile the window may still stop the
    // engine; marketPending_ stays set so that no second market opens on top.
    const bool changed = marketOpener_(this, std::move(records), std::move(handBack));
    marketPending_ = false;
    if (changed) {
        // The engine's own records know nothing of what was changed on the copies, so it is asked
        // to refresh the cars. If it has stopped since, the message is dropped.
        PostToEngine(EngineMessage::RefreshCars);
    }
}

void GamePanel::SetNoticeChannels(const notify::NoticeSettings& settings) {
    notify::Notifier::Limits limits;
    // Only the hourly limit comes from the settings; anything else in the limits keeps its
    // default.
    limits.perHour = settings.perHour;
    notices_ = std::make_unique<notify::Notifier>(
        notify::MakeChannels(settings), limits,
        [](const std::string& line) { std::cerr << "kelvarin: " << line << std::endl; });
    // The questions get a bare pointer while notices_ keeps ownership, so it must be handed over
    // again whenever the notifier is replaced.
    questions_->SetNoticeSender(notices_.get());
}

}  // namespace kelvarin::gui
