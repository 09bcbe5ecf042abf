#pragma once

#include <QDialog>
#include <QObject>
#include <QTimer>

#include "gui/update/update_check_thread.h"

namespace kelvarin::gui::test {

// Runs the login dialog while the update check runs, as the start-up does, with a user who
// signs in once the check is over and the login dialog is back. A hang ends the dialog with
// result 2 after hangMs, so that it fails the test instead of blocking it.
inline int ExecLoginThroughCheck(QDialog& login, const UpdateCheckThread& thread, int hangMs) {
    QTimer signIn;
    QObject::connect(&signIn, &QTimer::timeout, [&] {
        if (thread.Finished() && login.isVisible()) {
            login.accept();
        }
    });
    signIn.start(5);
    QTimer::singleShot(hangMs, &login, [&login] { login.done(2); });
    return login.exec();
}

}  // namespace kelvarin::gui::test
