#pragma once

#include <QLabel>
#include <QString>

class QKeyEvent;

namespace kelvarin::gui {

// A command shown as a link ("换一张", "汽车市场"): one Tab stop, pressed with the mouse, Enter
// or Space, as a button would be (WindowFocus marks it while it has the focus). Qt's own keyboard
// links in a label take two Tab stops, hold Shift+Tab and select their text with Ctrl+A: this one
// keeps the keyboard to itself. It sends linkActivated("#") when pressed.
class LinkLabel final : public QLabel {
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(LinkLabel)

    // Presses the link as Enter, Space or a click would.
    void Press();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kelvarin::gui
