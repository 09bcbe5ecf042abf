/*
 * Lets the user pick friends from the known ones into three uid lists, each with a white or black
 * choice, and turns stored text into rows and back. The constructor builds the widgets, wires them
 * and fills them from the settings; after that the rows themselves hold the state. Searching
 * rebuilds only the left list, while ">>" copies chosen rows to the right and "<<" deletes them
 * there. The settings stay untouched until Apply turns rows and radio buttons back into stored
 * values.
 */
#include "gui/screens/friend_filters_page.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/friend_lists.h"
#include "gui/common/widget_setup.h"

namespace kelvarin::gui {

namespace {

constexpr int kUidWidth = 70;
constexpr int kNickWidth = 80;

// Builds the two-column table used for the friend list and for the three filter lists, so that
// rows from FriendRow fit into each of them. The table comes back without a parent; the layout it
// is added to gives it one.
QTreeWidget* FriendTable(const QString& name, const QString& accessibleName) {
    auto* list = Named(new QTreeWidget, name, accessibleName);
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("号码"), QStringLiteral("昵称")});
    list->header()->setDefaultAlignment(Qt::AlignCenter);
    list->header()->setSectionResizeMode(QHeaderView::Fixed);
    // The nick takes the width the window gives the list beyond the number.
    list->header()->setStretchLastSection(true);
    list->setColumnWidth(0, kUidWidth);
    list->setColumnWidth(1, kNickWidth);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar stays visible so that the minimum width below, which counts it in, holds for
    // short lists as well as long ones.
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setMinimumWidth(kUidWidth + kNickWidth + list->verticalScrollBar()->sizeHint().width() +
                          2 * list->frameWidth());
    // Grid lines between the cells, as the other lists of the game screens have.
    // A rule for the items replaces the style's own drawing of them, so the chosen rows get
    // their colours back here.
    list->setStyleSheet(
        QStringLiteral("QTreeView::item { border: 1px solid #d8d8d8; }"
                       "QTreeView::item:selected { background: palette(highlight);"
                       " color: palette(highlighted-text); }"));
    return list;
}

// A row with the uid exactly as stored (it travels back into the settings from here).
QTreeWidgetItem* FriendRow(const std::string& uid, const std::string& nick) {
    auto* row = new QTreeWidgetItem({QString::fromStdString(uid), QString::fromStdString(nick)});
    // The raw bytes are kept beside the displayed text, so the uid that RowUid reads back doesn't
    // depend on a round trip through QString.
    row->setData(0, Qt::UserRole, QByteArray::fromStdString(uid));
    row->setTextAlignment(0, Qt::AlignCenter);
    row->setTextAlignment(1, Qt::AlignCenter);
    return row;
}

// Works on rows made by FriendRow, which puts the uid under this role; a row without it would give
// an empty string.
std::string RowUid(const QTreeWidgetItem& row) {
    return row.data(0, Qt::UserRole).toByteArray().toStdString();
}

// Compares the stored uids exactly and row by row; AddSelected uses it to keep a friend from being
// added to a list twice.
bool ListHasUid(const QTreeWidget& list, const std::string& uid) {
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        if (RowUid(*list.topLevelItem(i)) == uid) {
            return true;
        }
    }
    return false;
}

// Each uid gets a comma after it, the last one too: rows 12 and 34 give "12,34,", and a list
// without rows gives an empty text. SplitFriendList skips the empty piece after the final comma,
// so reading the text back gives the same rows.
std::string ListText(const QTreeWidget& list) {
    std::string text;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        text += RowUid(*list.topLevelItem(i));
        text += ',';
    }
    return text;
}

}  // namespace

// Takes "12,,34," apart like this: the comma at 2 gives "12", the one at 3 equals the start and
// gives nothing, and the one at 6 gives "34". The start is then 7, the size of the text, so one
// more pass finds an empty piece and the loop ends at 8.
std::vector<std::string> SplitFriendList(const std::string& list) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= list.size()) {
        // Without a further comma find returns npos; capping it at the size makes the last piece
        // end with the text and keeps the step to comma + 1 from wrapping round to 0.
        const size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start) {
            pieces.push_back(list.substr(start, comma - start));
        }
        start = comma + 1;
    }
    return pieces;
}

// The order matters: the connections need the widgets, and filling needs the lists and radio
// buttons. The page keeps a reference to the known friends, so they must outlive it.
FriendFiltersPage::FriendFiltersPage(const AccountSettings& account, const KnownFriends& known,
                                     QWidget* parent)
    : QWidget(parent), known_(known) {
    CreateWidgets();
    ConnectWidgets();
    Fill(account);
}

void FriendFiltersPage::CreateWidgets() {
    setObjectName(QStringLiteral("FriendFiltersPage"));
    PaintOnWhite(*this);

    searchEdit_ = Named(new QLineEdit, QStringLiteral("searchEdit"), QStringLiteral("搜索好友"));
    searchEdit_->setPlaceholderText(QStringLiteral("号码或昵称"));
    friendList_ = FriendTable(QStringLiteral("friendList"), QStringLiteral("好友"));
    auto* left = new QVBoxLayout;
    left->addWidget(searchEdit_);
    left->addWidget(friendList_);

    auto* right = new QVBoxLayout;
    right->addWidget(CreateFilter(parking_, QStringLiteral("parking"), QStringLiteral("只停"),
                                  QStringLiteral("不停  以下车位"), QStringLiteral("停车名单")));
    right->addWidget(CreateFilter(confis_, QStringLiteral("confis"), QStringLiteral("只贴"),
                                  QStringLiteral("不贴  以下好友"), QStringLiteral("贴条名单")));
    right->addWidget(CreateFilter(report_, QStringLiteral("report"), QStringLiteral("只举报"),
                                  QStringLiteral("不举报  以下好友"), QStringLiteral("举报名单")));

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right);
}

// Stores the new widgets in the given filter, where ConnectWidgets, Fill and Apply find them, and
// returns the box that holds them. The name is a prefix: "parking" leads to "parkingOnlyRadio",
// "parkingAddButton" and so on, so it must differ for each filter.
QWidget* FriendFiltersPage::CreateFilter(FilterList& filter, const QString& name,
                                         const QString& onlyText, const QString& exceptText,
                                         const QString& accessibleName) {
    auto* box = new QWidget;
    filter.only = Named(new QRadioButton(onlyText), name + QStringLiteral("OnlyRadio"), onlyText);
    filter.except =
        Named(new QRadioButton(exceptText), name + QStringLiteral("ExceptRadio"), exceptText);
    // A group for each filter keeps its two radio buttons exclusive without touching those of the
    // other filters.
    auto* choice = new QButtonGroup(box);
    choice->addButton(filter.only);
    choice->addButton(filter.except);
    filter.add = Named(new QPushButton(QStringLiteral(">>")), name + QStringLiteral("AddButton"),
                       QStringLiteral("加入") + accessibleName);
    filter.remove =
        Named(new QPushButton(QStringLiteral("<<")), name + QStringLiteral("RemoveButton"),
              QStringLiteral("移出") + accessibleName);
    for (QPushButton* button : {filter.add, filter.remove}) {
        // In a dialog a push button is auto-default unless told otherwise, and Enter in the search
        // field could then press it.
        button->setAutoDefault(false);
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral(">>>>")) + 16);
    }
    filter.list = FriendTable(name + QStringLiteral("List"), accessibleName);
    filter.list->setMinimumHeight(90);

    auto* radios = new QHBoxLayout;
    radios->addWidget(filter.only);
    radios->addWidget(filter.except);
    radios->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(filter.add);
    buttons->addWidget(filter.remove);
    buttons->addStretch();
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    // The radio buttons share column 1 with the list, so they stand right above it, with the two
    // buttons to the left of the list alone.
    grid->addLayout(radios, 0, 1);
    grid->addLayout(buttons, 1, 0);
    grid->addWidget(filter.list, 1, 1);
    return box;
}

void FriendFiltersPage::ConnectWidgets() {
    connect(searchEdit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { Search(text); });
    for (FilterList* filter : {&parking_, &confis_, &report_}) {
        // The handlers capture the list's pointer, which outlasts this loop, and not the loop's
        // own variable.
        QTreeWidget* list = filter->list;
        connect(filter->add, &QPushButton::clicked, this, [this, list] { AddSelected(*list); });
        // Deleting an item also takes it out of its tree. selectedItems returns a list of its own,
        // so the deletions don't disturb the iteration.
        connect(filter->remove, &QPushButton::clicked, this,
                [list] { qDeleteAll(list->selectedItems()); });
    }
}

void FriendFiltersPage::Fill(const AccountSettings& account) {
    // The snapshot must be taken before the filter rows are built, since FriendNick looks the
    // stored uids up in it.
    friendPick_ = known_.Snapshot();
    for (const auto& [uid, entry] : friendPick_) {
        friendList_->addTopLevelItem(FriendRow(uid, entry.nick));
    }
    const struct {
        FilterList& filter;
        const std::string& list;
        bool white;
    } filters[] = {{parking_, account.parkingList, account.parkingListWhite},
                   {confis_, account.confisList, account.confisListWhite},
                   {report_, account.reportList, account.reportListWhite}};
    for (const auto& entry : filters) {
        for (const std::string& uid : SplitFriendList(entry.list)) {
            // Rows are appended in stored order, so Apply writes an unchanged list back in the
            // same order.
            entry.filter.list->addTopLevelItem(FriendRow(uid, FriendNick(uid)));
        }
        // Setting both buttons from the one flag leaves exactly one of them checked, whichever way
        // it was stored.
        entry.filter.only->setChecked(entry.white);
        entry.filter.except->setChecked(!entry.white);
    }
}

// A uid missing from the snapshot gets an empty nick instead of being left out, which keeps its
// row in the list.
std::string FriendFiltersPage::FriendNick(const std::string& uid) const {
    const auto found = friendPick_.find(uid);
    return found == friendPick_.end() ? std::string() : found->second.nick;
}

void FriendFiltersPage::Search(const QString& text) {
    // Clearing deletes the rows and the selection with them, so friends chosen before a new search
    // must be chosen again.
    friendList_->clear();
    const std::string needle = text.toStdString();
    // The table is read afresh: the engine may have listed more friends since the page opened.
    for (const auto& [uid, entry] : known_.Snapshot()) {
        // The match is a plain, case-sensitive search in the uid or the nick; an empty search text
        // is found in both and brings back the whole list.
        if (uid.find(needle) != std::string::npos || entry.nick.find(needle) != std::string::npos) {
            friendList_->addTopLevelItem(FriendRow(uid, entry.nick));
        }
    }
}

// Copies the selected rows and leaves them in the friend list, so one friend can go into several
// filters.
void FriendFiltersPage::AddSelected(QTreeWidget& list) {
    for (int i = 0; i < friendList_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem& row = *friendList_->topLevelItem(i);
        const std::string uid = RowUid(row);
        // Only a game uid may go into a list: a comma in it would add entries of its own.
        if (!row.isSelected() || !IsGameUid(uid) || ListHasUid(list, uid)) {
            continue;
        }
        // Each new row goes to the top, so choosing A, B and C in that order leaves C, B, A. The
        // nick comes from the row, because a search may have listed a friend who isn't in the
        // snapshot taken at opening.
        list.insertTopLevelItem(0, FriendRow(uid, row.text(1).toStdString()));
    }
}

// Reads only the filter lists, so the search text has no effect on what is stored. A false flag
// means that the "except" button is the chosen one.
void FriendFiltersPage::Apply(AccountSettings& account) const {
    account.parkingList = ListText(*parking_.list);
    account.parkingListWhite = parking_.only->isChecked();
    account.confisList = ListText(*confis_.list);
    account.confisListWhite = confis_.only->isChecked();
    account.reportList = ListText(*report_.list);
    account.reportListWhite = report_.only->isChecked();
}

}  // namespace kelvarin::gui
