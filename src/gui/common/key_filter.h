#pragma once

#include <QObject>

namespace kelvarin::gui {

// The keyboard as the windows' users know it from dialogs:
// - Enter on a focused push button presses that button (Space does so by itself); in an
//   edit box it presses the window's default button.
// - Enter and Escape reach a window only from an edit box, a button, a link or a page's tab:
//   anywhere else (a list, the dialog itself) they are dropped, so that they cannot end a
//   dialog by accident; on a check box or a tab Enter still presses the default button.
// The key is judged by the focused control of the window it was typed into, which is not
// always the application's: a window can get keys without being the active one.
// Keys in an open drop-down list pass, as it is no dialog. Installed once on the application.
class KeyFilter final : public QObject {
public:
    using QObject::QObject;
    Q_DISABLE_COPY_MOVE(KeyFilter)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kelvarin::gui
