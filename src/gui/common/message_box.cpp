/*
 * Builds and runs modal message boxes with Chinese button texts. ShowMessage and AskYesNo only
 * fill in a request; RunMessageBox gets the answer, from the hook when one is set and otherwise
 * from a real box. CancellingButton supplies the answer for a box that ends without a button
 * pressed, as those ended by CloseMessageBoxes do. The hook is one static without a lock, shared
 * by all callers.
 */
#include "gui/common/message_box.h"

#include <QAbstractButton>
#include <utility>

namespace kelvarin::gui {

namespace {

MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}

QString ButtonText(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Ok:
            return QStringLiteral("确定");
        case QMessageBox::Yes:
            return QStringLiteral("是");
        case QMessageBox::No:
            return QStringLiteral("否");
        case QMessageBox::Cancel:
            return QStringLiteral("取消");
        default:
            return {};
    }
}

// Yes and No together give No; Ok alone gives Ok, so closing a plain message counts as confirming
// it.
QMessageBox::StandardButton CancellingButton(QMessageBox::StandardButtons buttons) {
    for (const auto button : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok}) {
        if (buttons.testFlag(button)) {
            return button;
        }
    }
    return QMessageBox::NoButton;
}

}  // namespace

QMessageBox::StandardButton RunMessageBox(QWidget* parent, const MessageBoxRequest& request) {
    if (Hook()) {
        return Hook()(request);
    }
    QMessageBox box(request.icon, request.caption, request.text, request.buttons, parent);
    for (QAbstractButton* button : box.buttons()) {
        const QString text = ButtonText(box.standardButton(button));
        if (!text.isEmpty()) {
            button->setText(text);
        }
    }
    box.setEscapeButton(CancellingButton(request.buttons));
    const int chosen = box.exec();
    // exec returns 0 after reject(), as no button was pressed; a question with Yes and No then
    // counts as No, and AskYesNo gives false.
    return chosen == 0 ? CancellingButton(request.buttons)
                       : static_cast<QMessageBox::StandardButton>(chosen);
}

void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                 const QString& text) {
    RunMessageBox(parent, {icon, caption, text, QMessageBox::Ok});
}

bool AskYesNo(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
              const QString& text) {
    return RunMessageBox(parent, {icon, caption, text, QMessageBox::Yes | QMessageBox::No}) ==
           QMessageBox::Yes;
}

void CloseMessageBoxes(QWidget* parent) {
    // Only boxes run with `parent` itself are found; those over its child widgets stay open.
    for (QMessageBox* box : parent->findChildren<QMessageBox*>(Qt::FindDirectChildrenOnly)) {
        box->reject();
    }
}

void SetMessageBoxHook(MessageBoxHook hook) {
    Hook() = std::move(hook);
}

}  // namespace kelvarin::gui
