#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kelvarin::gui {

// Keeps the keyboard with the window a person works in, also on a desktop where no window
// manager hands it over (there a new window would get no keys, and a closed dialog would
// leave its owner without them):
// - a window that is shown takes the keyboard: the main window after the login, a dialog, a
//   prompt or an alert the program opens by itself;
// - when the window with the keyboard goes, the window it belongs to takes it back (the modal
//   dialog still open, else the window it was opened over);
// - the control with the focus is ringed in the highlight colour whatever the style, which
//   may mark a default button, a list or a page no differently when it has the focus, and
//   marks check boxes and buttons only once Tab has been pressed in the window.
// Installed once on the application, next to the KeyFilter.
class WindowFocus final : public QObject {
public:
    using QObject::QObject;
    ~WindowFocus() override;
    Q_DISABLE_COPY_MOVE(WindowFocus)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Ring(QWidget* control);

    // One ring for the one control with the focus; it lives in that control's window and
    // goes with it.
    QPointer<QWidget> ring_;
};

}  // namespace kelvarin::gui
