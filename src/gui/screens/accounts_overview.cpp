/*
 * Lays out the accounts page and ties its list, check-all box and buttons to the table model,
 * which alone holds the rows and their checks. Values come in through Put, Remove and Show and go
 * straight to the model; the model's signals then bring the box and the buttons up to date through
 * ShowChecks. User input goes the other way: clicks and keys either change checks in the model or
 * leave the page as signals that carry account numbers. The widgets and the timer must exist
 * before they are connected.
 */
#include "gui/screens/accounts_overview.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/common/widget_setup.h"
#include "gui/screens/accounts_table_model.h"

namespace kelvarin::gui {

namespace {

// The columns' widths in pixels, in the model's order; the last one takes what is left.
constexpr int kColumnWidths[AccountsTableModel::kColumnCount] = {100, 110, 90, 70, 70, 70, 90, 70};

// Auto-default is turned off because a push button inside a dialog would otherwise be pressed by
// Enter while the focus is elsewhere.
QPushButton* Button(const QString& text, const QString& name, const QString& accessibleName) {
    auto* button = Named(new QPushButton(text), name, accessibleName);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// ShowChecks runs last because it touches the box and all three buttons; with no rows yet it
// leaves them disabled.
AccountsOverview::AccountsOverview(const Clock& clock, QWidget* parent)
    : QWidget(parent), model_(new AccountsTableModel(clock, this)) {
    setObjectName(QStringLiteral("accountsOverview"));
    setAccessibleName(QStringLiteral("账号一览"));
    CreateWidgets();
    ConnectWidgets();
    ShowChecks();
}

void AccountsOverview::CreateWidgets() {
    PaintOnWhite(*this);

    checkAllBox_ = Named(new QCheckBox(QStringLiteral("全选")), QStringLiteral("checkAllBox"),
                         QStringLiteral("选中全部账号"));
    auto* hint = new QLabel(QStringLiteral("双击一行或按回车键打开该账号的页面"));
    hint->setObjectName(QStringLiteral("overviewHint"));
    hint->setAccessibleName(hint->text());
    // Disabled just to have the style draw it greyed, as a hint beside the real controls.
    hint->setEnabled(false);

    accountList_ = Named(new QTableView, QStringLiteral("accountList"), QStringLiteral("账号列表"));
    // The model goes in before the column widths are set: the header has no sections until a model
    // supplies columns, and it ignores widths for sections it lacks.
    accountList_->setModel(model_);
    accountList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    accountList_->setSelectionMode(QAbstractItemView::SingleSelection);
    accountList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the buttons; the arrows move within it.
    accountList_->setTabKeyNavigation(false);
    accountList_->setWordWrap(false);
    accountList_->setTextElideMode(Qt::ElideRight);
    accountList_->verticalHeader()->hide();
    accountList_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height follows the font, with 8 pixels to spare: a font 16 pixels high gives rows of 24.
    accountList_->verticalHeader()->setDefaultSectionSize(accountList_->fontMetrics().height() + 8);
    QHeaderView* header = accountList_->horizontalHeader();
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    for (int column = 0; column < AccountsTableModel::kColumnCount; ++column) {
        accountList_->setColumnWidth(column, kColumnWidths[column]);
    }

    startButton_ = Button(QStringLiteral("开始"), QStringLiteral("startCheckedButton"),
                          QStringLiteral("开始选中的账号"));
    pauseButton_ = Button(QStringLiteral("暂停"), QStringLiteral("pauseCheckedButton"),
                          QStringLiteral("暂停选中的账号"));
    stopButton_ = Button(QStringLiteral("停止"), QStringLiteral("stopCheckedButton"),
                         QStringLiteral("停止选中的账号"));

    auto* top = new QHBoxLayout;
    top->addWidget(checkAllBox_);
    top->addStretch();
    top->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("选中的账号:")));
    buttons->addWidget(startButton_);
    buttons->addWidget(pauseButton_);
    buttons->addWidget(stopButton_);
    buttons->addStretch();
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addWidget(accountList_, 1);
    page->addLayout(buttons);

    // Comes after the layouts, which make the page the parent of these widgets: Qt orders the
    // focus only among widgets of one window. Each call places its second widget after its first,
    // so the chain is built from front to back.
    setTabOrder(checkAllBox_, accountList_);
    setTabOrder(accountList_, startButton_);
    setTabOrder(startButton_, pauseButton_);
    setTabOrder(pauseButton_, stopButton_);

    // A time of today reads as yesterday's once the day has turned.
    timeRefresh_ = new QTimer(this);
    timeRefresh_->setInterval(60 * 1000);
    timeRefresh_->start();
}

void AccountsOverview::ConnectWidgets() {
    // Row changes matter as well as checks: with 2 of 2 rows checked, a third, unchecked row turns
    // the box from checked to partial, and removing an unchecked row can turn it back, both
    // without checksChanged.
    connect(model_, &AccountsTableModel::checksChanged, this, &AccountsOverview::ShowChecks);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &AccountsOverview::ShowChecks);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &AccountsOverview::ShowChecks);
    // clicked comes from the user alone. A signal that also follows setCheckState would let
    // ShowChecks set off a change of every check.
    connect(checkAllBox_, &QCheckBox::clicked, this, &AccountsOverview::OnCheckAllClicked);
    connect(startButton_, &QPushButton::clicked, this,
            [this] { Q_EMIT startRequested(CheckedAccounts()); });
    connect(pauseButton_, &QPushButton::clicked, this,
            [this] { Q_EMIT pauseRequested(CheckedAccounts()); });
    connect(stopButton_, &QPushButton::clicked, this,
            [this] { Q_EMIT stopRequested(CheckedAccounts()); });
    connect(accountList_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OpenRow(index.row()); });
    // Shortcuts of the list itself: the windows' key filter keeps Enter from lists, which
    // must not end a dialog by accident, but here it opens the account the row names. Space
    // checks the row whichever of its cells is current.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // The widget context limits the key to times when the list itself has the focus, so the
        // buttons and the box keep their own keys. Without a current row the index gives -1, which
        // OpenRow ignores.
        auto* open = new QShortcut(key, accountList_, nullptr, nullptr, Qt::WidgetShortcut);
        connect(open, &QShortcut::activated, this,
                [this] { OpenRow(accountList_->currentIndex().row()); });
    }
    auto* toggle = new QShortcut(QKeySequence(Qt::Key_Space), accountList_, nullptr, nullptr,
                                 Qt::WidgetShortcut);
    connect(toggle, &QShortcut::activated, this, &AccountsOverview::ToggleCurrentRow);
    connect(timeRefresh_, &QTimer::timeout, model_, &AccountsTableModel::RefreshTimes);
}

void AccountsOverview::Put(const AccountSummary& account) {
    model_->Put(account);
}

void AccountsOverview::Remove(std::uint32_t uin) {
    model_->Remove(uin);
}

void AccountsOverview::Show(const std::vector<AccountSummary>& accounts) {
    model_->Show(accounts);
}

// Asked at the moment of a click, so the signal carries the checks as they stand then.
QList<quint32> AccountsOverview::CheckedAccounts() const {
    QList<quint32> uins;
    for (const std::uint32_t uin : model_->Checked()) {
        uins.append(uin);
    }
    return uins;
}

void AccountsOverview::ShowChecks() {
    const int rows = model_->rowCount();
    const auto checked = static_cast<int>(model_->Checked().size());
    checkAllBox_->setEnabled(rows > 0);
    // Tested before the comparison with the row count: in an empty table 0 equals 0, and the box
    // would show as checked.
    if (checked == 0) {
        checkAllBox_->setCheckState(Qt::Unchecked);
    } else if (checked == rows) {
        checkAllBox_->setCheckState(Qt::Checked);
    } else {
        // Setting the partial state also makes the box tristate for good, so later clicks step it
        // through three states. That is why OnCheckAllClicked goes by the model and not by the
        // box.
        checkAllBox_->setCheckState(Qt::PartiallyChecked);
    }
    for (QPushButton* button : {startButton_, pauseButton_, stopButton_}) {
        button->setEnabled(checked > 0);
    }
}

void AccountsOverview::OnCheckAllClicked() {
    // The box has moved on by itself by now; what it showed before decides: all checked
    // clears every check, anything less checks every row.
    const bool allChecked =
        model_->rowCount() > 0 && static_cast<int>(model_->Checked().size()) == model_->rowCount();
    // With 2 of 5 rows checked all 5 become checked; with 5 of 5 all are cleared.
    model_->SetAllChecked(!allChecked);
    // SetAllChecked is silent when no check changed, so the box, which the click has already
    // moved, is put right here in that case too.
    ShowChecks();
}

void AccountsOverview::OpenRow(int row) {
    if (row >= 0 && row < model_->rowCount()) {
        Q_EMIT accountOpened(model_->At(row).uin);
    }
}

// The box and the buttons need no call here: SetChecked emits checksChanged, which leads to
// ShowChecks.
void AccountsOverview::ToggleCurrentRow() {
    const int row = accountList_->currentIndex().row();
    if (row >= 0 && row < model_->rowCount()) {
        model_->SetChecked(row, !model_->IsChecked(row));
    }
}

}  // namespace kelvarin::gui
