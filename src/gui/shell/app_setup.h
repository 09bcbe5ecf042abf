#pragma once

#include <QIcon>
#include <filesystem>

class QApplication;

namespace kelvarin::gui {

// Qt's own texts (standard buttons, context menus) in Chinese, from the system's Qt
// translations; nothing changes when they are not installed.
void LoadQtTranslations(QApplication& app);

// The program's icon, the one the desktop entry installs.
QIcon ProgramIcon();
// Every window of the program carries its icon, message boxes and dialogs included.
void UseProgramIcon(QApplication& app);

// Han characters in their Simplified forms whatever the locale, when the font is there.
void UseChineseFont(QApplication& app);

// Gives a settings folder without any sound file the program's own alert sound, so that a new
// user hears something when a captcha waits. A folder that has sounds is left alone.
void ShipAlertSound(const std::filesystem::path& folder);

}  // namespace kelvarin::gui
