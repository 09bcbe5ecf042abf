/*
 * Downloads a package on a worker thread while the dialog shows how far it has come. The first
 * show event starts the worker, which reports bytes through received_ and leaves its outcome in
 * result_. A timer polls the bytes into the bar, and Finish, posted back through caller_, joins
 * the thread before it reads the result. Cancelling a running download just clears running_ and
 * leaves the closing to Finish.
 */
#include "gui/update/update_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <utility>

#include "gui/common/message_box.h"
#include "update/update_api.h"

namespace kelvarin::gui {

namespace {

constexpr int kProgressIntervalMs = 100;

QMessageBox::Icon IconOf(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Exclamation:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// The bar counts in int, so larger byte counts are pinned: 3,000,000,000 becomes 2,147,483,647 and
// a negative count becomes 0. The range and the value both pass through here and so keep the same
// scale.
int ProgressValue(std::int64_t bytes) {
    return static_cast<int>(std::clamp<std::int64_t>(bytes, 0, std::numeric_limits<int>::max()));
}

}  // namespace

UpdateDialog::UpdateDialog(PackageJob job, Hooks hooks, QWidget* parent)
    : QDialog(parent), job_(std::move(job)), hooks_(std::move(hooks)) {
    CreateWidgets(job_.size);
    connect(cancelButton_, &QPushButton::clicked, this, &UpdateDialog::reject);
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(kProgressIntervalMs);
    connect(progressTimer_, &QTimer::timeout, this, [this] { ShowProgress(); });
}

UpdateDialog::~UpdateDialog() {
    // Cleared before the join so that a running download is told to stop rather than waited for to
    // its end. The join itself is required: destroying a joinable std::thread terminates the
    // program. After Finish there is nothing left to join.
    running_ = false;
    if (worker_.joinable()) {
        worker_.join();
    }
}

void UpdateDialog::CreateWidgets(std::int64_t size) {
    setObjectName(QStringLiteral("UpdateDialog"));
    setWindowTitle(QStringLiteral("自动更新"));

    label_ = new QLabel(QStringLiteral("正在下载更新包 ..."));
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setAccessibleName(QStringLiteral("下载进度"));
    progress_->setMinimumWidth(320);
    // A size of 0 gives the range 0 to 0, which Qt draws as a busy indicator without a percentage.
    progress_->setRange(0, ProgressValue(size));
    progress_->setValue(0);
    cancelButton_ = new QPushButton(QStringLiteral("取消"));
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setAccessibleName(QStringLiteral("取消"));
    cancelButton_->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool UpdateDialog::EndsProgram() const {
    if (!outcome_) {
        return false;
    }
    const auto message = MessageFor(*outcome_);
    return message && message->endsProgram;
}

void UpdateDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window can be shown more than once. A joinable worker means the download is under way and
    // a set outcome_ means it has ended, so neither case starts a second one.
    if (!worker_.joinable() && !outcome_) {
        Start();
    }
}

void UpdateDialog::Start() {
    // Everything the worker reads is set before the thread exists. job_ holds a pointer to
    // running_ and a callback that captures this, so the dialog must outlive the worker.
    running_ = true;
    received_ = 0;
    job_.running = &running_;
    job_.progress = [this](std::int64_t received) { received_ = received; };
    progressTimer_->start();
    worker_ = std::thread([this] {
        result_ = DownloadPackage(job_);
        // Finish has to run outside the worker because it joins it, and a thread cannot join
        // itself.
        caller_.Post([this] { Finish(); });
    });
}

void UpdateDialog::reject() {
    // The thread stays joinable after its function has returned, until Finish joins it. A cancel
    // that falls into that gap therefore still waits for the posted Finish.
    if (worker_.joinable()) {
        // The thread stops at its next read and then ends the dialog itself.
        running_ = false;
        cancelButton_->setEnabled(false);
        return;
    }
    QDialog::reject();
}

void UpdateDialog::ShowProgress() {
    progress_->setValue(ProgressValue(received_.load()));
}

void UpdateDialog::Finish() {
    // result_ is not atomic; the join is what makes the worker's write to it visible here. It also
    // lets a later reject() close the dialog.
    worker_.join();
    progressTimer_->stop();
    // The last timer tick may be up to an interval old, so the final byte count is drawn once
    // more.
    ShowProgress();
    outcome_ = result_.outcome;
    failure_ = result_.failure;
    // Nothing is left to cancel: the window makes way for the message of how it ended
    // (still its parent) instead of standing behind it with a live "取消".
    cancelButton_->setEnabled(false);
    hide();

    if (const auto message = MessageFor(*outcome_)) {
        ShowMessage(this, IconOf(message->icon), QString::fromStdString(message->caption),
                    QString::fromStdString(message->text));
        if (message->openDownloadPage && hooks_.openPage) {
            hooks_.openPage(hooks_.downloadPage);
        }
    }
    if (*outcome_ == UpdateOutcome::Installed && hooks_.restart &&
        AskYesNo(this, QMessageBox::Question, QStringLiteral("更新成功"),
                 QStringLiteral("是否立即重新启动程序？"))) {
        hooks_.restart();
    }
    // hide() alone does not emit finished. This does, with Rejected for each outcome, and so
    // releases an opener waiting on that signal once the messages have been answered.
    QDialog::reject();
}

}  // namespace kelvarin::gui
