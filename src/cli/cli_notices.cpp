#include "cli/cli_notices.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/secret_file.h"
#include "base/small_file.h"
#include "cli/answer_page.h"
#include "cli/metrics_text.h"
#include "settings/app_config.h"

namespace kelvarin::cli {

namespace {

constexpr std::size_t kLongestTemplate = 64 * 1024;

std::string RandomToken() {
    unsigned char bytes[24];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        }
    }
    static const char* const kHex = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : bytes) {
        token += kHex[byte >> 4];
        token += kHex[byte & 0x0F];
    }
    return token;
}

// Makes the file with a new token, readable by its owner only, unless it exists.
bool MakeTokenFile(const std::filesystem::path& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            return true;
        }
        error = "the token file " + path.string() + " cannot be made: " + std::strerror(errno);
        return false;
    }
    const std::string line = RandomToken() + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        error = "the token file " + path.string() + " cannot be written";
    }
    return written;
}

std::int64_t LocalDay(Clock::TimePoint when) {
    const std::time_t time = Clock::TimePoint::clock::to_time_t(when);
    std::tm parts{};
    ::localtime_r(&time, &parts);
    return (parts.tm_year + 1900) * 1000LL + parts.tm_yday;
}

}  // namespace

std::optional<notify::NoticeSettings> NoticeSettingsFor(const Options& options,
                                                        const std::filesystem::path& folder,
                                                        std::string& error) {
    AppConfig config;
    LoadAppConfig(folder, config);
    notify::NoticeSettings settings = config.notices;
    std::string bodyTemplate;
    if (!options.webhookTemplateFile.empty()) {
        const auto text = ReadSmallFile(options.webhookTemplateFile, kLongestTemplate);
        if (!text) {
            error = "the webhook template " + options.webhookTemplateFile +
                    " cannot be read (or is larger than 64 KiB)";
            return std::nullopt;
        }
        bodyTemplate = *text;
    }
    for (const std::string& url : options.notifyWebhooks) {
        notify::WebhookSettings hook;
        hook.url = url;
        hook.bodyTemplate = bodyTemplate;
        hook.tokenFile = options.webhookTokenFile;
        settings.webhooks.push_back(hook);
    }
    if (!options.notifyEmails.empty()) {
        notify::EmailSettings mail;
        mail.server = options.smtpServer;
        mail.from = options.smtpFrom;
        mail.to = options.notifyEmails;
        mail.user = options.smtpUser;
        mail.passwordFile = options.smtpPasswordFile;
        mail.caFile = options.smtpCaFile;
        settings.emails.push_back(mail);
    }
    for (const std::string& program : options.notifyCommands) {
        settings.commands.push_back(notify::CommandSettings{{program}});
    }
    if (options.noticesPerHour) {
        settings.perHour = *options.noticesPerHour;
    }
    settings.dailySummary = settings.dailySummary || options.dailySummary;
    if (!options.answerPageUrl.empty()) {
        settings.answerPageUrl = options.answerPageUrl;
    }
    const std::vector<std::string> problems = notify::CheckNoticeSettings(settings);
    if (!problems.empty()) {
        error = "the notices cannot be sent as set:";
        for (const std::string& problem : problems) {
            error += "\n  " + problem;
        }
        return std::nullopt;
    }
    return settings;
}

std::optional<std::string> AnswerPageToken(const Options& options,
                                           const std::filesystem::path& folder,
                                           std::string& error) {
    std::filesystem::path path = options.answerTokenFile;
    if (path.empty()) {
        path = folder / "answer-page.token";
        if (!MakeTokenFile(path, error)) {
            return std::nullopt;
        }
    }
    PasswordFile file = ReadSecretFile(path, "token file");
    if (file.outcome != PasswordFile::Outcome::kRead) {
        error = file.problem;
        return std::nullopt;
    }
    return std::move(file.password);
}

NoticeWatch::NoticeWatch(Setup setup) : setup_(std::move(setup)) {
    if (setup_.threaded) {
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            while (!changed_.wait_for(lock, setup_.period, [this] { return ending_; })) {
                lock.unlock();
                Check();
                lock.lock();
            }
        });
    }
}

NoticeWatch::~NoticeWatch() {
    StopThread();
}

void NoticeWatch::Finish() {
    StopThread();
    Check();
}

void NoticeWatch::StopThread() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void NoticeWatch::Post(notify::NoticeEvent event, const std::string& reason,
                       const std::string& link, std::map<std::string, std::string> figures) {
    if (setup_.notifier == nullptr) {
        return;
    }
    notify::Notice notice;
    notice.event = event;
    notice.account = setup_.account;
    notice.reason = reason;
    notice.time = static_cast<std::int64_t>(std::time(nullptr));
    notice.link = link;
    notice.figures = std::move(figures);
    setup_.notifier->Post(notice);
}

void NoticeWatch::Check() {
    const EngineFigures figures = setup_.counters->Read();
    const Clock::TimePoint now = setup_.counters->clock().Now();
    const bool needed = figures.state == EngineState::kWaitingForPerson;
    if (needed && !personNeeded_) {
        personNeeded_ = true;
        const std::string code = setup_.desk != nullptr ? setup_.desk->Code() : std::string();
        Post(notify::NoticeEvent::kPersonNeeded,
             figures.personNeededFor.empty() ? "a captcha or a password to sign in"
                                             : figures.personNeededFor,
             code.empty() ? std::string() : AnswerLink(setup_.linkBase, code));
    } else if (!needed && personNeeded_ && figures.state != EngineState::kStopped) {
        personNeeded_ = false;
        if (setup_.desk != nullptr) {
            setup_.desk->Settle();
        }
        Post(notify::NoticeEvent::kPersonNoLongerNeeded, "signed in again");
    }

    const Health health = HealthOf(figures, now);
    const bool failing = health.status != 200 && !needed && figures.state != EngineState::kStopped;
    if (failing && !unhealthy_) {
        unhealthy_ = true;
        Post(notify::NoticeEvent::kUnhealthy, health.reason);
    } else if (!failing && unhealthy_ && health.status == 200) {
        unhealthy_ = false;
        if (setup_.notifier != nullptr) {
            setup_.notifier->Forget(setup_.account);
        }
    }

    if (!setup_.dailySummary) {
        return;
    }
    const std::int64_t day = LocalDay(now);
    if (day_ < 0) {
        day_ = day;
        dayStart_ = figures;
        return;
    }
    if (day == day_) {
        return;
    }
    const double carSeconds = figures.carSeconds - dayStart_.carSeconds;
    const double earning = figures.earningCarSeconds - dayStart_.earningCarSeconds;
    char utilization[16];
    std::snprintf(utilization, sizeof utilization, "%.4f",
                  carSeconds > 0 ? earning / carSeconds : 0.0);
    Post(notify::NoticeEvent::kDailySummary, "the day's figures", {},
         {{"gold", std::to_string(figures.goldGained - dayStart_.goldGained)},
          {"moves", std::to_string(figures.moves - dayStart_.moves)},
          {"utilization", utilization}});
    day_ = day;
    dayStart_ = figures;
}

}  // namespace kelvarin::cli
