#pragma once

#include <QObject>

namespace kelvarin::gui {

// Enter and Escape reach a window only from an edit box or a button: anywhere else (a list,
// a check box, the dialog itself) they are dropped, so that they cannot end a dialog by
// accident. Keys in an open drop-down list pass, as it is no dialog. Installed once on the
// application.
class KeyFilter final : public QObject {
public:
    using QObject::QObject;
    Q_DISABLE_COPY_MOVE(KeyFilter)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kelvarin::gui
