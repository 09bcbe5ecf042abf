/*
 * Starts systemctl poweroff as a detached process and reports whether it started.
 */
#include "gui/common/power_off.h"

#include <QProcess>
#include <QStringList>

namespace kelvarin::gui {

bool SystemPowerOff::Request() {
    return QProcess::startDetached(QStringLiteral("systemctl"), {QStringLiteral("poweroff")});
}

}  // namespace kelvarin::gui
