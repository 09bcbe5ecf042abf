// The desk between a sign-in that waits for a captcha's answer and the page that takes it.
#include "notify/question_desk.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace kelvarin::notify {
namespace {

using namespace std::chrono_literals;

// Waits until the desk shows an image of at least this generation awaiting an answer.
QuestionDesk::View Awaiting(const QuestionDesk& desk, const std::string& code,
                            std::uint64_t generation) {
    for (int i = 0; i < 5000; ++i) {
        const auto view = desk.Look(code);
        if (view && view->awaitingAnswer && view->generation >= generation) {
            return *view;
        }
        std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "no question awaiting an answer";
    return {};
}

TEST(QuestionDeskTest, OneCodeServesTheWholeNeedAndIsSpentAfter) {
    QuestionDesk desk;
    const std::string code = desk.Open();
    EXPECT_EQ(code.size(), 32u);
    int fetched = 0;
    auto first = std::async(std::launch::async, [&] {
        return desk.Ask(10002, "image-1", [&] { return "image-" + std::to_string(++fetched + 1); });
    });
    QuestionDesk::View view = Awaiting(desk, code, 1);
    EXPECT_EQ(view.image, "image-1");
    EXPECT_FALSE(view.lastAnswerWrong);

    // "换一张": the asking thread fetches, the page sees the new image.
    ASSERT_TRUE(desk.AskAnother(code));
    desk.WaitForChange(code, view.generation, 5s);
    view = Awaiting(desk, code, 2);
    EXPECT_EQ(view.image, "image-2");

    // Another code of the same length: its first character changed (a code may begin with 0).
    const std::string other = (code[0] == '0' ? "1" : "0") + code.substr(1);
    EXPECT_EQ(desk.Answer(other, "abcd"), QuestionDesk::Handed::kUnknownCode);
    EXPECT_EQ(desk.Answer(code, "abcd"), QuestionDesk::Handed::kTaken);
    EXPECT_EQ(first.get(), "abcd");
    EXPECT_EQ(desk.Answer(code, "efgh"), QuestionDesk::Handed::kNotAwaited);

    // The platform refused it: the next image comes under the same code, marked so.
    auto second = std::async(std::launch::async, [&] { return desk.Ask(10002, "image-3", {}); });
    view = Awaiting(desk, code, 3);
    EXPECT_TRUE(view.lastAnswerWrong);
    EXPECT_EQ(desk.Answer(code, "wxyz"), QuestionDesk::Handed::kTaken);
    EXPECT_EQ(second.get(), "wxyz");

    desk.Settle();
    EXPECT_FALSE(desk.Look(code));
    EXPECT_TRUE(desk.Spent(code));
    EXPECT_EQ(desk.Code(), "");
    EXPECT_NE(desk.Open(), code);  // the next need has a code of its own
}

TEST(QuestionDeskTest, CloseEndsTheWaitingSignIn) {
    QuestionDesk desk;
    const std::string code = desk.Open();
    auto asked = std::async(std::launch::async, [&] { return desk.Ask(10002, "image", {}); });
    Awaiting(desk, code, 1);
    desk.Close();
    EXPECT_EQ(asked.get(), std::nullopt);
    EXPECT_EQ(desk.Ask(10002, "image", {}), std::nullopt);
}

}  // namespace
}  // namespace kelvarin::notify
