/*
 * Builds a form from notification settings and reads it back as new settings. The constructor
 * keeps a copy in original_ and fills the fields from the first entry of each channel; Settings
 * starts again from that copy, lays the fields' values over it and has CheckNoticeSettings judge
 * the result. Reading changes neither the page nor original_, so Settings can be called again
 * after further editing.
 */
#include "gui/common/notice_settings_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

#include "gui/common/widget_setup.h"

namespace kelvarin::gui {

namespace {

QLineEdit* Field(const QString& name, const QString& label, const std::string& text,
                 const QString& hint = {}) {
    auto* field = Named(new QLineEdit(QString::fromStdString(text)), name, label);
    // The hint shows only while the field is empty and is not part of its text, so an untouched
    // field still reads as empty.
    field->setPlaceholderText(hint);
    field->setMinimumWidth(280);
    return field;
}

std::string Text(const QLineEdit* field) {
    // Blanks at both ends are dropped, so an address of spaces alone counts as left empty.
    return field->text().trimmed().toStdString();
}

}  // namespace

NoticeSettingsPage::NoticeSettingsPage(const notify::NoticeSettings& settings, QWidget* parent)
    : QWidget(parent), original_(settings) {
    setObjectName(QStringLiteral("noticeSettingsPage"));
    // front() must not be called on an empty list: a channel that is not set up yet starts from
    // default values.
    const notify::WebhookSettings hook =
        settings.webhooks.empty() ? notify::WebhookSettings{} : settings.webhooks.front();
    const notify::EmailSettings mail =
        settings.emails.empty() ? notify::EmailSettings{} : settings.emails.front();
    // Two things can be missing here, the command itself or its argument list. Only the program is
    // shown; its arguments have no field, and Settings carries them over.
    const std::string program = settings.commands.empty() || settings.commands.front().argv.empty()
                                    ? std::string()
                                    : settings.commands.front().argv.front();
    std::string to;
    // Recipients x and y show as "x, y"; Settings splits at the comma and trims the blank again.
    for (const std::string& address : mail.to) {
        to += (to.empty() ? "" : ", ") + address;
    }

    webhookUrl_ = Field(QStringLiteral("webhookUrl"), QStringLiteral("Webhook 地址"), hook.url,
                        QStringLiteral("https://…"));
    webhookTemplate_ = Named(new QPlainTextEdit(QString::fromStdString(hook.bodyTemplate)),
                             QStringLiteral("webhookTemplate"), QStringLiteral("Webhook 模板"));
    webhookTemplate_->setPlaceholderText(
        QStringLiteral("留空发送默认 JSON；可用 {{event}} {{account}} {{reason}} {{time}} "
                       "{{link}} {{text}}"));
    webhookTemplate_->setFixedHeight(60);
    webhookTokenFile_ =
        Field(QStringLiteral("webhookTokenFile"), QStringLiteral("令牌文件"), hook.tokenFile);
    smtpServer_ = Field(QStringLiteral("smtpServer"), QStringLiteral("SMTP 服务器"), mail.server,
                        QStringLiteral("smtp://主机:587"));
    mailFrom_ = Field(QStringLiteral("mailFrom"), QStringLiteral("发件人"), mail.from);
    mailTo_ = Field(QStringLiteral("mailTo"), QStringLiteral("收件人"), to,
                    QStringLiteral("多个地址用逗号分开"));
    smtpUser_ = Field(QStringLiteral("smtpUser"), QStringLiteral("登录名"), mail.user);
    smtpPasswordFile_ =
        Field(QStringLiteral("smtpPasswordFile"), QStringLiteral("密码文件"), mail.passwordFile);
    command_ = Field(QStringLiteral("noticeCommand"), QStringLiteral("程序"), program,
                     QStringLiteral("/usr/local/bin/…"));
    perHour_ = Named(new QSpinBox, QStringLiteral("noticesPerHour"), QStringLiteral("每小时最多"));
    perHour_->setRange(1, 3600);
    // The spin box keeps its value within 1 to 3600: a stored 0 shows as 1 and 5000 as 3600, and
    // Settings then returns the number shown.
    perHour_->setValue(static_cast<int>(std::max<std::uint32_t>(settings.perHour, 1)));
    dailySummary_ = Named(new QCheckBox(QStringLiteral("每天发送当日汇总")),
                          QStringLiteral("dailySummaryBox"), QStringLiteral("每天发送当日汇总"));
    dailySummary_->setChecked(settings.dailySummary);

    // The fields have no parent yet. Each form hands its fields to its group box, and the page's
    // layout below takes over the groups and the fields in `limits`, so the page deletes them all.
    auto* hookGroup = new QGroupBox(QStringLiteral("Webhook"));
    auto* hookForm = new QFormLayout(hookGroup);
    hookForm->addRow(QStringLiteral("地址:"), webhookUrl_);
    hookForm->addRow(QStringLiteral("模板:"), webhookTemplate_);
    hookForm->addRow(QStringLiteral("令牌文件:"), webhookTokenFile_);
    auto* mailGroup = new QGroupBox(QStringLiteral("邮件"));
    auto* mailForm = new QFormLayout(mailGroup);
    mailForm->addRow(QStringLiteral("SMTP 服务器:"), smtpServer_);
    mailForm->addRow(QStringLiteral("发件人:"), mailFrom_);
    mailForm->addRow(QStringLiteral("收件人:"), mailTo_);
    mailForm->addRow(QStringLiteral("登录名:"), smtpUser_);
    mailForm->addRow(QStringLiteral("密码文件:"), smtpPasswordFile_);
    auto* commandGroup = new QGroupBox(QStringLiteral("命令"));
    auto* commandForm = new QFormLayout(commandGroup);
    commandForm->addRow(QStringLiteral("程序:"), command_);
    auto* limits = new QFormLayout;
    limits->addRow(QStringLiteral("每小时最多:"), perHour_);
    limits->addRow(dailySummary_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hookGroup);
    layout->addWidget(mailGroup);
    layout->addWidget(commandGroup);
    layout->addLayout(limits);
}

notify::NoticeSettings NoticeSettingsPage::Settings(std::vector<std::string>& problems) const {
    notify::NoticeSettings settings = original_;
    // The first of each kind is the page's; the rest come through as they were.
    const auto replaceFirst = [](auto& list, bool given, auto item) {
        // With entries A and B, an edited A gives A', B; a cleared address gives just B, which a
        // page built from that result would show as its first. An empty list gains an entry only
        // when an address is given.
        if (!list.empty()) {
            list.erase(list.begin());
        }
        if (given) {
            list.insert(list.begin(), std::move(item));
        }
    };
    // Starting from the original entry rather than a new one keeps whatever it holds that has no
    // field here.
    notify::WebhookSettings hook =
        original_.webhooks.empty() ? notify::WebhookSettings{} : original_.webhooks.front();
    hook.url = Text(webhookUrl_);
    // Not trimmed, unlike the one-line fields: blanks and line breaks may belong to the message
    // body.
    hook.bodyTemplate = webhookTemplate_->toPlainText().toStdString();
    hook.tokenFile = Text(webhookTokenFile_);
    // The address alone decides: without it the template and token file are dropped too. The mail
    // server and the program decide in the same way for their channels.
    replaceFirst(settings.webhooks, !hook.url.empty(), hook);

    notify::EmailSettings mail =
        original_.emails.empty() ? notify::EmailSettings{} : original_.emails.front();
    mail.server = Text(smtpServer_);
    mail.from = Text(mailFrom_);
    mail.to.clear();
    // "x, ,y" gives x and y: the split skips empty parts, and the test below skips those holding
    // only blanks.
    for (const QString& address : mailTo_->text().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!address.trimmed().isEmpty()) {
            mail.to.push_back(address.trimmed().toStdString());
        }
    }
    mail.user = Text(smtpUser_);
    mail.passwordFile = Text(smtpPasswordFile_);
    replaceFirst(settings.emails, !mail.server.empty(), mail);

    notify::CommandSettings command =
        original_.commands.empty() ? notify::CommandSettings{} : original_.commands.front();
    // The program goes into argv's first place, which must exist first. Later arguments stay:
    // "send -x" with the program changed to "post" becomes "post -x". Text typed with blanks
    // inside is not split but stays one program name.
    if (command.argv.empty()) {
        command.argv.emplace_back();
    }
    command.argv.front() = Text(command_);
    replaceFirst(settings.commands, !Text(command_).empty(), command);

    settings.perHour = static_cast<std::uint32_t>(perHour_->value());
    settings.dailySummary = dailySummary_->isChecked();
    // Replaces what `problems` held. The settings are returned even when there are problems, so
    // the caller must look at the list before storing them.
    problems = notify::CheckNoticeSettings(settings);
    return settings;
}

}  // namespace kelvarin::gui
