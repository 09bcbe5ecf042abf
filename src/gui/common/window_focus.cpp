#include "gui/common/window_focus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

namespace kelvarin::gui {

namespace {

// A ring around the control in the highlight colour, drawn the same in every style.
class FocusRing final : public QFocusFrame {
public:
    using QFocusFrame::QFocusFrame;
    Q_DISABLE_COPY_MOVE(FocusRing)

protected:
    void paintEvent(QPaintEvent*) override {
        // The frame's mask leaves only its rim of this to be seen.
        QPainter(this).fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
    }
};

// A window of its own that a person types into: not a drop-down, menu, tooltip or splash.
bool TakesTheKeyboard(const QWidget& window) {
    switch (window.windowType()) {
        case Qt::Window:
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Drawer:
        case Qt::Tool:
            break;
        default:
            return false;
    }
    return !window.testAttribute(Qt::WA_ShowWithoutActivating) &&
           !window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus) &&
           !window.testAttribute(Qt::WA_DontShowOnScreen);
}

// The window that takes the keyboard back when `gone` closes.
QWidget* NextWithTheKeyboard(const QWidget& gone) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != &gone && modal->isVisible()) {
        return modal;
    }
    QWidget* owner = gone.parentWidget() != nullptr ? gone.parentWidget()->window() : nullptr;
    if (owner != nullptr && owner->isVisible() && !owner->isMinimized()) {
        return owner;
    }
    return nullptr;
}

// The control a person sees with the focus: the drop-down list or spin box around an edit
// line that has it, and a wrapper that the focused widget fills whole (a page's view), so
// that the ring drawn round it has room to show.
QWidget* Control(QWidget* focus) {
    QWidget* control = focus;
    for (QWidget* w = focus; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QAbstractSpinBox*>(w)) {
            control = w;
        }
    }
    while (!control->parentWidget()->isWindow() &&
           control->geometry() == control->parentWidget()->rect()) {
        control = control->parentWidget();
    }
    return control;
}

}  // namespace

WindowFocus::~WindowFocus() {
    delete ring_.data();
}

void WindowFocus::Ring(QWidget* control) {
    if (control == nullptr) {
        if (ring_) {
            ring_->setWidget(nullptr);
        }
        return;
    }
    if (!ring_) {
        ring_ = new FocusRing(control->parentWidget());
    }
    ring_->setWidget(control);
}

bool WindowFocus::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::FocusIn &&
        type != QEvent::FocusOut) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) {
        return false;
    }
    if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
        QWidget* window = widget->window();
        // A drop-down list or a menu marks its own item.
        if (widget->isWindow() || window->windowType() == Qt::Popup) {
            return false;
        }
        if (type == QEvent::FocusOut) {
            Ring(nullptr);
            return false;
        }
        // Qt's styles mark the focus of check boxes and buttons only in a window where it
        // has moved by key; a click is as good a way there.
        if (!window->testAttribute(Qt::WA_KeyboardFocusChange)) {
            window->setAttribute(Qt::WA_KeyboardFocusChange);
        }
        Ring(Control(widget));
        return false;
    }
    if (!widget->isWindow() || !TakesTheKeyboard(*widget) || event->spontaneous()) {
        return false;
    }
    if (type == QEvent::Show) {
        // A window that a modal dialog keeps from the user gets the keys once that has gone.
        const QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == widget || widget->isModal()) {
            widget->activateWindow();
        }
    } else if (QApplication::activeWindow() == widget || QApplication::activeWindow() == nullptr) {
        if (QWidget* next = NextWithTheKeyboard(*widget)) {
            next->activateWindow();
        }
    }
    return false;
}

}  // namespace kelvarin::gui
