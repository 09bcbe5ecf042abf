#include "notify/question_desk.h"

#include <sys/random.h>

#include <algorithm>
#include <array>

namespace kelvarin::notify {

namespace {

constexpr std::size_t kSpentKept = 16;

}  // namespace

bool SameSecret(const std::string& a, const std::string& b) {
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}

QuestionDesk::QuestionDesk() = default;

QuestionDesk::~QuestionDesk() {
    Close();
}

std::string QuestionDesk::NewCode() {
    std::array<unsigned char, 16> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        }
    }
    static const char* const kHex = "0123456789abcdef";
    std::string code;
    for (const unsigned char byte : bytes) {
        code += kHex[byte >> 4];
        code += kHex[byte & 0x0F];
    }
    return code;
}

std::optional<std::string> QuestionDesk::Ask(std::uint32_t account, const std::string& image,
                                             const std::function<std::string()>& another) {
    std::unique_lock lock(mutex_);
    if (closed_) {
        return std::nullopt;
    }
    if (code_.empty()) {
        code_ = NewCode();
        answeredBefore_ = false;
    }
    view_.account = account;
    view_.image = image;
    ++view_.generation;
    view_.awaitingAnswer = true;
    view_.lastAnswerWrong = answeredBefore_;
    answer_.reset();
    anotherAsked_ = false;
    changed_.notify_all();
    for (;;) {
        changed_.wait(lock, [this] { return closed_ || answer_ || anotherAsked_; });
        if (closed_) {
            view_.awaitingAnswer = false;
            return std::nullopt;
        }
        if (answer_) {
            std::optional<std::string> answer = std::move(answer_);
            answer_.reset();
            answeredBefore_ = true;
            view_.awaitingAnswer = false;
            changed_.notify_all();
            return answer;
        }
        anotherAsked_ = false;
        lock.unlock();
        std::string fresh = another ? another() : std::string();
        lock.lock();
        if (!fresh.empty()) {
            view_.image = std::move(fresh);
        }
        ++view_.generation;
        view_.lastAnswerWrong = false;
        changed_.notify_all();
    }
}

std::string QuestionDesk::Open() {
    std::lock_guard lock(mutex_);
    if (code_.empty()) {
        code_ = NewCode();
        answeredBefore_ = false;
    }
    return code_;
}

void QuestionDesk::Settle() {
    std::lock_guard lock(mutex_);
    if (!code_.empty()) {
        spent_.push_back(code_);
        if (spent_.size() > kSpentKept) {
            spent_.pop_front();
        }
    }
    code_.clear();
    view_ = View{};
    answeredBefore_ = false;
    changed_.notify_all();
}

void QuestionDesk::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

std::string QuestionDesk::Code() const {
    std::lock_guard lock(mutex_);
    return code_;
}

std::optional<QuestionDesk::View> QuestionDesk::Look(const std::string& code) const {
    std::lock_guard lock(mutex_);
    if (code_.empty() || !SameSecret(code, code_)) {
        return std::nullopt;
    }
    return view_;
}

bool QuestionDesk::Spent(const std::string& code) const {
    std::lock_guard lock(mutex_);
    return std::any_of(spent_.begin(), spent_.end(),
                       [&](const std::string& old) { return SameSecret(code, old); });
}

QuestionDesk::Handed QuestionDesk::Answer(const std::string& code, const std::string& answer) {
    std::lock_guard lock(mutex_);
    if (code_.empty() || !SameSecret(code, code_)) {
        return Handed::kUnknownCode;
    }
    if (!view_.awaitingAnswer || answer_) {
        return Handed::kNotAwaited;
    }
    answer_ = answer;
    changed_.notify_all();
    return Handed::kTaken;
}

bool QuestionDesk::AskAnother(const std::string& code) {
    std::lock_guard lock(mutex_);
    if (code_.empty() || !SameSecret(code, code_) || !view_.awaitingAnswer) {
        return false;
    }
    anotherAsked_ = true;
    changed_.notify_all();
    return true;
}

void QuestionDesk::WaitForChange(const std::string& code, std::uint64_t generation,
                                 std::chrono::milliseconds most) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, most, [&] {
        return closed_ || code_.empty() || !SameSecret(code, code_) ||
               view_.generation != generation;
    });
}

}  // namespace kelvarin::notify
