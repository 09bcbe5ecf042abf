#include "gui/common/link_label.h"

#include <QKeyEvent>

namespace kelvarin::gui {

namespace {

const QString kTarget = QStringLiteral("#");

}  // namespace

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(kTarget, text.toHtmlEscaped()));
    // The mouse clicks the link; the keyboard reaches the label as a whole.
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    setFocusPolicy(Qt::StrongFocus);
}

void LinkLabel::Press() {
    Q_EMIT linkActivated(kTarget);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                       event->key() == Qt::Key_Space;
    if (press && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        if (!event->isAutoRepeat()) {
            Press();
        }
        return;
    }
    // Nothing of the text is the keyboard's (Qt's label would select it all on Ctrl+A):
    // every other key goes on to the window.
    event->ignore();
}

}  // namespace kelvarin::gui
