#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "notify/notice_settings.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace kelvarin::gui {

// The general settings' "通知" page: who hears when a person is needed while nobody sits at
// the computer. It edits the first webhook, the first e-mail and the first command of the
// settings (further ones, set in the file, stay as they are); a channel whose address is
// left empty is removed. Secrets are named by their files, never typed here.
class NoticeSettingsPage final : public QWidget {
public:
    explicit NoticeSettingsPage(const notify::NoticeSettings& settings, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(NoticeSettingsPage)

    // The settings as the page shows them; problems, one line each, when they cannot be
    // sent as set (CheckNoticeSettings).
    notify::NoticeSettings Settings(std::vector<std::string>& problems) const;

private:
    notify::NoticeSettings original_;
    QLineEdit* webhookUrl_ = nullptr;
    QPlainTextEdit* webhookTemplate_ = nullptr;
    QLineEdit* webhookTokenFile_ = nullptr;
    QLineEdit* smtpServer_ = nullptr;
    QLineEdit* mailFrom_ = nullptr;
    QLineEdit* mailTo_ = nullptr;
    QLineEdit* smtpUser_ = nullptr;
    QLineEdit* smtpPasswordFile_ = nullptr;
    QLineEdit* command_ = nullptr;
    QSpinBox* perHour_ = nullptr;
    QCheckBox* dailySummary_ = nullptr;
};

}  // namespace kelvarin::gui
