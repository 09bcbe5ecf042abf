#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cli/cli_options.h"
#include "engine/engine_counters.h"
#include "notify/notice_settings.h"
#include "notify/notifier.h"
#include "notify/question_desk.h"

namespace kelvarin::cli {

// The notice channels of the settings folder's application settings with those of the
// command line added; nothing, with every problem in error, when any is wrong (a template
// naming an unknown field, a webhook that is no URL).
std::optional<notify::NoticeSettings> NoticeSettingsFor(const Options& options,
                                                        const std::filesystem::path& folder,
                                                        std::string& error);

// The answer page's token: from --answer-token-file, which must exist, else from
// answer-page.token in the settings folder, made with a new random token and mode 0600 when
// it is missing. Read as a password file; nothing, with the reason in error, when refused.
std::optional<std::string> AnswerPageToken(const Options& options,
                                           const std::filesystem::path& folder, std::string& error);

// Where the sign-in and the engine put a captcha for the answer page, and who hears that a
// person is waiting for it.
struct CaptchaPage {
    notify::QuestionDesk* desk = nullptr;
    std::function<void(const std::string& what)> waiting;
};

// Watches the engine's figures and tells the notifier when a person becomes needed (with
// the answer page's link for a captcha), is no longer needed, when the game has gone without
// a good answer as long as /healthz counts it failing, and once a day the day's figures.
// Looks every `period` on a thread of its own, or when Check is called.
class NoticeWatch {
public:
    struct Setup {
        std::uint32_t account = 0;
        const EngineCounters* counters = nullptr;
        notify::Notifier* notifier = nullptr;  // may be null: the desk is still settled
        notify::QuestionDesk* desk = nullptr;  // may be null: no answer page
        std::string linkBase;                  // the answer page as a person reaches it
        bool dailySummary = false;
        std::chrono::milliseconds period{std::chrono::seconds{2}};
        bool threaded = true;  // false: only Check looks (tests)
    };
    explicit NoticeWatch(Setup setup);
    ~NoticeWatch();
    NoticeWatch(const NoticeWatch&) = delete;
    NoticeWatch& operator=(const NoticeWatch&) = delete;

    void Check();
    // Stops looking on its own, then looks a last time.
    void Finish();

private:
    void StopThread();
    void Post(notify::NoticeEvent event, const std::string& reason, const std::string& link = {},
              std::map<std::string, std::string> figures = {});

    const Setup setup_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ending_ = false;
    bool personNeeded_ = false;
    bool unhealthy_ = false;
    std::int64_t day_ = -1;
    EngineFigures dayStart_;
    std::thread thread_;
};

}  // namespace kelvarin::cli
