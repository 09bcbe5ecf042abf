#include "gui/common/key_filter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>

#include "gui/common/link_label.h"

namespace kelvarin::gui {

namespace {

bool IsEnter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

bool TakesEnterAndEscape(const QObject* widget) {
    // An editable drop-down list keeps the focus for its edit line.
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->isEditable();
    }
    return dynamic_cast<const LinkLabel*>(widget) != nullptr ||
           qobject_cast<const QTabBar*>(widget) != nullptr || widget->inherits("QLineEdit") ||
           widget->inherits("QTextEdit") || widget->inherits("QPlainTextEdit") ||
           widget->inherits("QAbstractSpinBox") || widget->inherits("QAbstractButton");
}

// The control the key was typed into: the focused one of the window it came to.
QWidget* Addressed(QWidget& watched) {
    QWidget* focus = watched.window()->focusWidget();
    return focus != nullptr ? focus : &watched;
}

}  // namespace

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const auto& key = *static_cast<QKeyEvent*>(event);
    // The platform's window hands every key on to its focused control: judged there.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || (!IsEnter(key) && key.key() != Qt::Key_Escape)) {
        return false;
    }
    if (QApplication::activePopupWidget() != nullptr) {
        return false;
    }
    // A key the focused widget leaves alone travels on to its parents, the dialog last; the
    // filter sees each step, so it judges by the widget the key was meant for.
    QWidget* addressed = Addressed(*widget);
    // Qt's own push buttons take Enter only while they are the dialog's default, and else
    // hand it to the dialog, which presses its default button: "取消" would save. The button
    // is pressed once, where the key reaches it, not on its way through the window.
    if (auto* button = qobject_cast<QPushButton*>(addressed); button != nullptr && IsEnter(key)) {
        if (watched != button) {
            return false;
        }
        if (!key.isAutoRepeat()) {
            button->click();
        }
        return true;
    }
    return !TakesEnterAndEscape(addressed);
}

}  // namespace kelvarin::gui
