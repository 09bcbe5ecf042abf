#include "gui/common/window_focus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace kelvarin::gui {

namespace {

// A ring round the control with the focus, in the highlight colour, drawn the same in every
// style. It lies in the window itself, above everything, so that no parent of the control
// clips it; it follows the control as the layout moves it.
class FocusRing final : public QWidget {
public:
    explicit FocusRing(QWidget& window) : QWidget(&window) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }
    Q_DISABLE_COPY_MOVE(FocusRing)

    void SetControl(QWidget* control) {
        for (QWidget* w = control_; w != nullptr && w != parentWidget(); w = w->parentWidget()) {
            w->removeEventFilter(this);
        }
        control_ = control;
        for (QWidget* w = control_; w != nullptr && w != parentWidget(); w = w->parentWidget()) {
            w->installEventFilter(this);
        }
        Place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                Place();
                break;
            case QEvent::ParentChange:
                SetControl(nullptr);
                break;
            default:
                break;
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
    }

private:
    static constexpr int kWidth = 2;

    void Place() {
        if (control_ == nullptr || !control_->isVisible() || control_->window() != parentWidget()) {
            hide();
            return;
        }
        const QRect box(control_->mapTo(parentWidget(), QPoint(0, 0)), control_->size());
        const QRect outer = box.adjusted(-kWidth, -kWidth, kWidth, kWidth);
        setGeometry(outer);
        const QRect inside = rect().adjusted(kWidth, kWidth, -kWidth, -kWidth);
        setMask(QRegion(rect()).subtracted(QRegion(inside)));
        raise();
        show();
    }

    QPointer<QWidget> control_;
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

// The control a person sees with the focus: the drop-down list or spin box round an edit
// line that has it.
QWidget* Control(QWidget* focus) {
    QWidget* control = focus;
    for (QWidget* w = focus; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QAbstractSpinBox*>(w)) {
            control = w;
        }
    }
    return control;
}

}  // namespace

WindowFocus::~WindowFocus() {
    delete ring_.data();
}

void WindowFocus::Ring(QWidget* control) {
    if (ring_) {
        static_cast<FocusRing*>(ring_.data())->SetControl(nullptr);
    }
    if (control == nullptr) {
        return;
    }
    QWidget* window = control->window();
    if (!ring_ || ring_->parentWidget() != window) {
        delete ring_.data();
        ring_ = new FocusRing(*window);
    }
    static_cast<FocusRing*>(ring_.data())->SetControl(control);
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
