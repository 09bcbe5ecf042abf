#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace kelvarin::gui {

// Every message box of the program goes through here, so that each shows its caption, icon
// and text with button texts of its own ("确定", "是", "否", "取消") whatever Qt's
// translation says, and so that tests can answer boxes instead of being blocked by them.

struct MessageBoxRequest {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

// A box with one "确定" button.
void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                 const QString& text);

// A box with "是" and "否"; true when the answer was yes.
bool AskYesNo(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text);

// Runs the box modally and returns the button chosen (Escape and the close box give the
// cancelling button: No, Cancel or Ok in that order of preference).
QMessageBox::StandardButton RunMessageBox(QWidget* parent, const MessageBoxRequest& request);

// Ends every box open over `parent` as if the user had closed it, so that a window that must
// end by itself is not held open by a question nobody answers.
void CloseMessageBoxes(QWidget* parent);

// While set, every box is handed to the hook instead of being shown, and the hook's answer
// is taken as the button chosen. Only for tests; used on the windows' thread only.
using MessageBoxHook = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;
void SetMessageBoxHook(MessageBoxHook hook);

}  // namespace kelvarin::gui
