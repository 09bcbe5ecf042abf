/*
 * Prepares the application's surroundings: Qt's Chinese texts, the icon, a font and a first alert
 * sound. Each step does without whatever is not installed or cannot be written, and reports no
 * error. Code that reads a ":/kelvarin/" path calls RegisterResources first; calling it repeatedly
 * does no harm.
 */
#include "gui/shell/app_setup.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "gui/common/general_settings_dialog.h"
#include "settings/app_config.h"

// Resources of a static library are registered by name, from the global namespace.
static void RegisterResources() {
    Q_INIT_RESOURCE(kelvarin);
}

namespace kelvarin::gui {

void LoadQtTranslations(QApplication& app) {
    // Installing a translator does not hand over ownership, so the application is its parent and
    // keeps it alive.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

QIcon ProgramIcon() {
    RegisterResources();
    return QIcon(QStringLiteral(":/kelvarin/kelvarin.svg"));
}

void UseProgramIcon(QApplication& app) {
    app.setWindowIcon(ProgramIcon());
}

void UseChineseFont(QApplication& app) {
    const QString family = QStringLiteral("Noto Sans CJK SC");
    if (QFontDatabase::families().contains(family)) {
        QFont font = app.font();
        // Only the family changes; size and weight stay as the desktop set them.
        font.setFamily(family);
        app.setFont(font);
    }
}

void ShipAlertSound(const std::filesystem::path& folder) {
    if (!SoundFiles(folder).isEmpty()) {
        return;
    }
    RegisterResources();
    // The name comes from a default AppConfig, so the file lands where an unchanged setting looks
    // for it.
    const QString target = QString::fromStdString((folder / AppConfig{}.soundPath).string());
    // QFile::copy fails rather than overwrite an existing file, and then the permissions are left
    // alone too.
    if (QFile::copy(QStringLiteral(":/kelvarin/dingdong.wav"), target)) {
        // Resource files come out read-only; the user may replace this one.
        QFile::setPermissions(
            target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
}

}  // namespace kelvarin::gui
