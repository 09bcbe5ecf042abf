#include "gui/shell/tray_account_menu.h"

#include <QAction>
#include <QMenu>
#include <utility>

namespace kelvarin::gui {

TrayAccountMenu::TrayAccountMenu(QMenu& menu, QAction* before, QObject* parent)
    : QObject(parent), menu_(&menu), before_(before) {}

TrayAccountMenu::~TrayAccountMenu() {
    Clear();
}

QString TrayAccountMenu::EntryText(const AccountSummary& account) {
    QString text = QString::number(account.uin);
    if (!account.nick.empty()) {
        // A menu reads '&' as the mark of its shortcut letter.
        text +=
            QLatin1Char(' ') +
            QString::fromStdString(account.nick).replace(QLatin1Char('&'), QStringLiteral("&&"));
    }
    const char* state = NeedsPerson(account) ? "等待输入" : AccountStateText(account.state);
    return text + QStringLiteral(" - ") + QString::fromUtf8(state);
}

void TrayAccountMenu::Show(const std::vector<AccountSummary>& accounts) {
    // The same accounts: only the texts change, so that an open menu keeps its entries (and
    // the one under the pointer) while the window refreshes it every second.
    if (menu_ != nullptr && !accounts.empty() &&
        static_cast<size_t>(entries_.size()) == accounts.size() + 1) {
        bool same = true;
        for (size_t i = 0; i < accounts.size() && same; ++i) {
            same = entries_[static_cast<qsizetype>(i)]->objectName() ==
                   QStringLiteral("trayAccountAction%1").arg(accounts[i].uin);
        }
        if (same) {
            for (size_t i = 0; i < accounts.size(); ++i) {
                QAction* entry = entries_[static_cast<qsizetype>(i)];
                const QString text = EntryText(accounts[i]);
                if (entry->text() != text) {
                    entry->setText(text);
                }
            }
            return;
        }
    }
    Clear();
    if (menu_ == nullptr || accounts.empty()) {
        return;
    }
    for (const AccountSummary& account : accounts) {
        auto* entry = new QAction(EntryText(account), this);
        entry->setObjectName(QStringLiteral("trayAccountAction%1").arg(account.uin));
        const quint32 uin = account.uin;
        connect(entry, &QAction::triggered, this, [this, uin] { Q_EMIT accountChosen(uin); });
        menu_->insertAction(before_, entry);
        entries_.append(entry);
    }
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    menu_->insertAction(before_, separator);
    entries_.append(separator);
}

void TrayAccountMenu::Clear() {
    // The entries are this object's: deleting one takes it out of the menu, if that is still
    // there.
    for (QAction* entry : std::exchange(entries_, {})) {
        delete entry;
    }
}

}  // namespace kelvarin::gui
