#pragma once

#include <QPalette>
#include <QString>
#include <QWidget>

namespace kelvarin::gui {

// Gives a control the object name tests and scripts find it by, and the name assistive
// technology reads out; returns it so a control can be made, named and placed in one line.
template <typename T>
T* Named(T* widget, const QString& name, const QString& accessibleName) {
    widget->setObjectName(name);
    widget->setAccessibleName(accessibleName);
    return widget;
}

// The game's windows are painted on white rather than the desktop's window colour.
inline void PaintOnWhite(QWidget& widget) {
    QPalette white = widget.palette();
    white.setColor(QPalette::Window, Qt::white);
    widget.setPalette(white);
    widget.setAutoFillBackground(true);
}

}  // namespace kelvarin::gui
