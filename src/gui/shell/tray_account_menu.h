#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <vector>

#include "gui/screens/account_summary.h"

class QAction;
class QMenu;

namespace kelvarin::gui {

// The tray menu's entries for the accounts of the window, one per account with its number,
// nick and state, followed by a separator; choosing one asks for that account's page. The
// menu's other entries stay where they are.
class TrayAccountMenu final : public QObject {
    Q_OBJECT

public:
    // The entries go into `menu` before `before`, or at its end when that is null.
    TrayAccountMenu(QMenu& menu, QAction* before, QObject* parent = nullptr);
    // Takes its entries out of the menu.
    ~TrayAccountMenu() override;
    Q_DISABLE_COPY_MOVE(TrayAccountMenu)

    // The entries become these accounts', in this order.
    void Show(const std::vector<AccountSummary>& accounts);

    // The entry's text for an account: "20001 阿明 - 挂机中" (a '&' of the nick shown as such).
    static QString EntryText(const AccountSummary& account);

Q_SIGNALS:
    void accountChosen(quint32 uin);

private:
    void Clear();

    QPointer<QMenu> menu_;
    QPointer<QAction> before_;
    QList<QAction*> entries_;
};

}  // namespace kelvarin::gui
