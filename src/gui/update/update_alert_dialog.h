#pragma once

#include <QDialog>

#include "update/update_info.h"

class QLabel;
class QPushButton;

namespace kelvarin::gui {

class WebView;

// "Kelvarin更新": the maker's page about a newer version, with the choice to update now (OK)
// or later (Cancel; "退出" when the update is compulsory). When the program's folder cannot
// be written, the page is followed by a line that says so and the first button offers the
// maker's download page instead of an update the program could not put in place.
class UpdateAlertDialog final : public QDialog {
public:
    UpdateAlertDialog(const UpdateInfo& info, bool canInstall, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(UpdateAlertDialog)

private:
    void CreateWidgets(bool forced, bool canInstall);

    WebView* webView_ = nullptr;
    QLabel* folderNote_ = nullptr;
    QPushButton* updateButton_ = nullptr;
    QPushButton* laterButton_ = nullptr;
};

}  // namespace kelvarin::gui
