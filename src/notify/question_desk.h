#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace kelvarin::notify {

// Where a captcha waits for a person who answers it from elsewhere (the answer page): the
// sign-in puts its question here and waits, the page shows the image and hands the answer
// over. A question has a code, made when a person first becomes needed and spent when the
// need is over: it stays the same through wrong answers and new images, so the link of one
// notice serves until the account is signed in, and never again after.
class QuestionDesk {
public:
    // What the page shows of the question of a code.
    struct View {
        std::uint32_t account = 0;
        std::string image;
        std::uint64_t generation = 0;  // counts the images shown; a new one after each answer
        bool awaitingAnswer = false;   // an image is up and no answer has been given to it
        bool lastAnswerWrong = false;  // the platform refused the answer given before
    };

    QuestionDesk();
    ~QuestionDesk();
    QuestionDesk(const QuestionDesk&) = delete;
    QuestionDesk& operator=(const QuestionDesk&) = delete;

    // ---- The sign-in's side ----
    // Puts the image up and waits for the answer; `another` fetches a new image, on this
    // thread, when the page asks for one ("换一张"). Nothing once Close was called.
    std::optional<std::string> Ask(std::uint32_t account, const std::string& image,
                                   const std::function<std::string()>& another);
    // Makes the question's code now, before Ask puts up its image, so that a notice sent
    // meanwhile carries it; returns it.
    std::string Open();
    // The person is no longer needed (signed in): the question's code is spent.
    void Settle();
    // The program is ending: the question in hand, and every later one, gets no answer.
    void Close();
    // The open question's code (for a notice's link); empty when no person is needed.
    std::string Code() const;

    // ---- The page's side ----
    // The question of this code; nothing when the code is not that of the open question.
    std::optional<View> Look(const std::string& code) const;
    // Whether the code is one of a question that is over (answered, or the need ended).
    bool Spent(const std::string& code) const;
    enum class Handed { kTaken, kUnknownCode, kNotAwaited };
    // Hands the answer to the sign-in waiting in Ask.
    Handed Answer(const std::string& code, const std::string& answer);
    // Asks for another image; false when the code is not that of a question awaiting one.
    bool AskAnother(const std::string& code);
    // Waits until the question of code moves on from `generation` (a new image, or its end),
    // at most `most`.
    void WaitForChange(const std::string& code, std::uint64_t generation,
                       std::chrono::milliseconds most) const;

private:
    static std::string NewCode();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string code_;
    View view_;
    bool answeredBefore_ = false;
    std::optional<std::string> answer_;
    bool anotherAsked_ = false;
    bool closed_ = false;
    std::deque<std::string> spent_;  // the latest spent codes, a few
};

// Compares two texts in a time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);

}  // namespace kelvarin::notify
