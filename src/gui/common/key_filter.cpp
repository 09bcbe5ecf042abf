#include "gui/common/key_filter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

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
    // A link reached with Tab opens on Enter.
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->textInteractionFlags().testFlag(Qt::LinksAccessibleByKeyboard);
    }
    return widget->inherits("QLineEdit") || widget->inherits("QTextEdit") ||
           widget->inherits("QPlainTextEdit") || widget->inherits("QAbstractSpinBox") ||
           widget->inherits("QAbstractButton");
}

// A link label reached with Tab gets the focus without its link, and a second Tab only then
// moves onto the link: one stop that shows nothing. Tab on into the link at once.
void FocusLinkOnArrival(QObject* watched, const QFocusEvent& focus) {
    auto* label = qobject_cast<QLabel*>(watched);
    if (label == nullptr ||
        !label->textInteractionFlags().testFlag(Qt::LinksAccessibleByKeyboard) ||
        (focus.reason() != Qt::TabFocusReason && focus.reason() != Qt::BacktabFocusReason)) {
        return;
    }
    const bool forward = focus.reason() == Qt::TabFocusReason;
    QKeyEvent step(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                   forward ? Qt::NoModifier : Qt::ShiftModifier);
    QCoreApplication::sendEvent(label, &step);
}

}  // namespace

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        FocusLinkOnArrival(watched, *static_cast<QFocusEvent*>(event));
        return false;
    }
    if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const auto& key = *static_cast<QKeyEvent*>(event);
    if (!IsEnter(key) && key.key() != Qt::Key_Escape) {
        return false;
    }
    if (QApplication::activePopupWidget() != nullptr) {
        return false;
    }
    // A key the focused widget leaves alone travels on to its parents, the dialog last; the
    // filter sees each step, so it judges by the widget the key was meant for.
    QObject* addressed = QApplication::focusWidget();
    if (addressed == nullptr) {
        addressed = watched;
    }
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
