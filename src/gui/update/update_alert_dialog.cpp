/*
 * Shows the page about a new version and turns the person's choice into the dialog's result. The
 * widgets are built first, because the connections and the page load use them. Nothing is
 * installed, opened or ended here: whether the update is forced or can be installed changes only
 * what the dialog shows, so the caller must act on the result.
 */
#include "gui/update/update_alert_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/common/web_view.h"
#include "gui/common/widget_setup.h"

namespace kelvarin::gui {

UpdateAlertDialog::UpdateAlertDialog(const UpdateInfo& info, bool canInstall, QWidget* parent)
    : QDialog(parent) {
    CreateWidgets(info.force_update, canInstall);
    connect(updateButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(laterButton_, &QPushButton::clicked, this, &QDialog::reject);
    // The address comes from the version document: only a web page is shown, nothing the
    // view would hand to another program.
    const QUrl page(QString::fromStdString(info.alert_url), QUrl::StrictMode);
    // Strict parsing makes a malformed address invalid instead of mending it. The view is then
    // left without a page, and both buttons still work.
    if (page.isValid() &&
        (page.scheme() == QStringLiteral("http") || page.scheme() == QStringLiteral("https"))) {
        webView_->Navigate(page);
    }
}

void UpdateAlertDialog::CreateWidgets(bool forced, bool canInstall) {
    setObjectName(QStringLiteral("UpdateAlertDialog"));
    setWindowTitle(QStringLiteral("Kelvarin更新"));

    webView_ = Named(new WebView, QStringLiteral("webView"), QStringLiteral("新版本说明"));
    webView_->setMinimumSize(480, 300);
    auto* group = new QGroupBox(QStringLiteral("检测到新版本"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(webView_);

    folderNote_ = Named(new QLabel, QStringLiteral("folderNote"), QStringLiteral("无法自动更新"));
    folderNote_->setWordWrap(true);
    folderNote_->setText(
        QStringLiteral("程序所在的文件夹不可写入，无法自动更新。"
                       "请打开下载页面，手动下载安装新版本。"));
    folderNote_->setVisible(!canInstall);

    // Either text leads to accept(), so the caller must know canInstall to tell installing from
    // opening the page.
    const QString updateText =
        canInstall ? QStringLiteral("立即更新") : QStringLiteral("打开下载页面");
    updateButton_ = Named(new QPushButton(updateText), QStringLiteral("updateButton"), updateText);
    updateButton_->setDefault(true);
    // Both wordings end in reject(), as does Escape: only the caller's knowledge of a forced
    // update separates leaving from putting off.
    const QString laterText = forced ? QStringLiteral("退出") : QStringLiteral("等等再说");
    laterButton_ = Named(new QPushButton(laterText), QStringLiteral("laterButton"), laterText);
    // Otherwise this button would take over Enter while it has the focus.
    laterButton_->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(updateButton_);
    buttons->addWidget(laterButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(folderNote_);
    layout->addLayout(buttons);
}

}  // namespace kelvarin::gui
