#include "gui/common/key_filter.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kelvarin::gui {

namespace {

bool IsEnterOrEscape(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Escape;
}

bool TakesEnterAndEscape(const QObject* widget) {
    // An editable drop-down list keeps the focus for its edit line.
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->isEditable();
    }
    return widget->inherits("QLineEdit") || widget->inherits("QTextEdit") ||
           widget->inherits("QPlainTextEdit") || widget->inherits("QAbstractSpinBox") ||
           widget->inherits("QAbstractButton");
}

}  // namespace

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !IsEnterOrEscape(*static_cast<QKeyEvent*>(event))) {
        return QObject::eventFilter(watched, event);
    }
    if (QApplication::activePopupWidget() != nullptr) {
        return false;
    }
    // A key the focused widget leaves alone travels on to its parents, the dialog last; the
    // filter sees each step, so it judges by the widget the key was meant for.
    const QObject* addressed = QApplication::focusWidget();
    if (addressed == nullptr) {
        addressed = watched;
    }
    return !TakesEnterAndEscape(addressed);
}

}  // namespace kelvarin::gui
