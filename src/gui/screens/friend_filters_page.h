#pragma once

#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "engine/known_friends.h"
#include "settings/account_settings.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace kelvarin::gui {

// "过滤器": the friends whose parks the engine may or may not use, whose cars it may or may
// not ticket, and whom it may or may not report. The friends known since the program started
// are listed on the left, searchable by uid or nick; ">>" and "<<" fill the three lists on
// the right. A stored uid of a friend nobody has listed since the start keeps its row, with
// no nick, so that confirming never drops it.
class FriendFiltersPage final : public QWidget {
public:
    FriendFiltersPage(const AccountSettings& account, const KnownFriends& known,
                      QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(FriendFiltersPage)

    // Writes the three lists (uids from the top row down, each followed by ",") and their
    // white or black choices into `account`.
    void Apply(AccountSettings& account) const;

private:
    struct FilterList {
        QTreeWidget* list = nullptr;
        QRadioButton* only = nullptr;
        QRadioButton* except = nullptr;
        QPushButton* add = nullptr;
        QPushButton* remove = nullptr;
    };

    void CreateWidgets();
    void ConnectWidgets();
    QWidget* CreateFilter(FilterList& filter, const QString& name, const QString& onlyText,
                          const QString& exceptText, const QString& accessibleName);
    void Fill(const AccountSettings& account);
    void Search(const QString& text);
    void AddSelected(QTreeWidget& list);
    std::string FriendNick(const std::string& uid) const;

    const KnownFriends& known_;
    // The known friends as the page opened, by uid.
    std::map<std::string, KnownFriend> friendPick_;

    QLineEdit* searchEdit_ = nullptr;
    QTreeWidget* friendList_ = nullptr;
    FilterList parking_;
    FilterList confis_;
    FilterList report_;
};

// The pieces of a stored friend list, empty ones skipped.
std::vector<std::string> SplitFriendList(const std::string& list);

}  // namespace kelvarin::gui
