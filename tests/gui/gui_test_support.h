#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/common/message_box.h"
#include "sandbox.h"
#include "scoped_temp_home.h"
#include "settings/account_record.h"
#include "settings/app_config.h"
#include "transport/cookie_store.h"
#include "transport/gtk.h"
#include "transport/platform_session.h"
#include "transport/services.h"

namespace kelvarin::gui::test {

// The child of `root` with this object name and type; throws (a test failure naming both)
// when there is none.
template <typename T>
T& Child(const QObject& root, const QString& name) {
    T* child = root.findChild<T*>(name);
    if (child == nullptr) {
        throw std::runtime_error("no " + std::string(T::staticMetaObject.className()) +
                                 " named \"" + name.toStdString() + "\" under " +
                                 root.objectName().toStdString());
    }
    return *child;
}

// Serves the windows' events until done() holds or the time is up; true when it held. Wakes
// on each event rather than polling on a timer, so a wait costs what the events cost.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMilliseconds = 10000) {
    QDeadlineTimer deadline(timeoutMilliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(
            QEventLoop::WaitForMoreEvents,
            static_cast<int>(qMin<qint64>(deadline.remainingTime(), 50)));
    }
    return true;
}

// Points the program's every outside host at `host` ("127.0.0.1:port") through the settings
// folder's services.json, as a user points it at the sandbox.
inline void WriteServicesFile(const std::filesystem::path& folder, const std::string& host) {
    std::string services = "{";
    for (const char* key :
         {"accountCheckHost", "captchaHost", "loginHost", "qzoneHost", "imageCacheHost",
          "appFrameHost", "gameApiHost", "staticHost", "makerSiteHost"}) {
        services +=
            std::string(services.size() > 1 ? "," : "") + "\"" + key + "\": \"" + host + "\"";
    }
    std::ofstream(folder / "services.json") << services << "}";
}

// Answers every message box while it lives, recording each one. Answers are taken from the
// queue in order; once it is empty, a box gets "确定" or, for a question, "是".
class MessageBoxRecorder {
public:
    MessageBoxRecorder() {
        SetMessageBoxHook([this](const MessageBoxRequest& request) {
            shown_.push_back(request);
            if (onShown_) {
                onShown_(request);
            }
            if (!answers_.empty()) {
                const auto answer = answers_.front();
                answers_.pop_front();
                return answer;
            }
            return request.buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes;
        });
    }
    ~MessageBoxRecorder() { SetMessageBoxHook({}); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void Answer(QMessageBox::StandardButton answer) { answers_.push_back(answer); }
    // Runs inside the box, before it is answered: what the window looked like meanwhile.
    void OnShown(std::function<void(const MessageBoxRequest&)> callback) {
        onShown_ = std::move(callback);
    }
    const std::vector<MessageBoxRequest>& shown() const { return shown_; }
    std::vector<QString> texts() const {
        std::vector<QString> texts;
        for (const auto& box : shown_) {
            texts.push_back(box.text);
        }
        return texts;
    }

private:
    std::vector<MessageBoxRequest> shown_;
    std::deque<QMessageBox::StandardButton> answers_;
    std::function<void(const MessageBoxRequest&)> onShown_;
};

// A fresh settings folder and key file, and the in-process sandbox on an ephemeral loopback
// port standing in for every outside host. 10001 signs in without a captcha, 10002 always
// with one (its answer: sandbox_->login().LastCaptchaAnswer("10002")); both take kPassword.
class GuiSandboxTest : public ::testing::Test {
protected:
    static constexpr const char* kPassword = "kelvarin-demo";

    void SetUp() override {
        sandbox::SandboxOptions options;
        options.port = 0;
        options.quiet = true;
        sandbox_ = std::make_unique<sandbox::Sandbox>(options);
        ASSERT_TRUE(sandbox_->Start());
        host_ = "127.0.0.1:" + std::to_string(sandbox_->port());
        session_.SetServices(Services::AllAt(host_));
        session_.cookies().Clear();
    }

    void TearDown() override {
        session_.cookies().Clear();
        sandbox_->Stop();
    }

    const std::filesystem::path& folder() const { return home_.root(); }

    kelvarin::test::ScopedTempHome home_;
    std::unique_ptr<sandbox::Sandbox> sandbox_;
    std::string host_;
    PlatformSession session_;  // pointed at the sandbox
    AccountRecord account_{home_.root()};
    AppConfig config_;
    MessageBoxRecorder boxes_;
};

}  // namespace kelvarin::gui::test
