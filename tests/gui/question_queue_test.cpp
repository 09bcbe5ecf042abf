// The accounts' questions to a person: one prompt at a time naming its account, the others in
// the order they came, the questions of a closed account taken back and answered with nothing,
// and no question left without an answer when its prompt or the window goes.
#include "gui/shell/question_queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui_test_support.h"

namespace kelvarin::gui::test {
namespace {

using Kind = PersonQuestion::Kind;

class QuestionQueueTest : public ::testing::Test {
protected:
    // Stands in for the captcha and password dialogs: an edit line whose text is the answer.
    // A captcha for a new login has a title of its own, as the real prompt has.
    QuestionQueue::PromptFactory Factory() {
        return [this](const PersonQuestion& question, QWidget* window) -> QuestionPrompt {
            ++made_;
            if (refuse_) {
                return {};
            }
            auto* dialog = new QDialog(window);
            auto* edit = new QLineEdit(dialog);
            edit->setObjectName(QStringLiteral("answerEdit"));
            if (question.kind == Kind::kCaptcha && !question.captcha.captchaType.empty()) {
                dialog->setWindowTitle(QStringLiteral("请输入验证码重新登录"));
            }
            return {dialog, [edit] { return edit->text().toStdString(); }};
        };
    }

    // A question whose answers land in replies_[name].
    PersonQuestion Question(const std::string& name, std::uint32_t uin, Kind kind,
                            const std::string& captchaType = "") {
        PersonQuestion question;
        question.uin = uin;
        question.kind = kind;
        question.captcha.uin = uin;
        question.captcha.captchaType = captchaType;
        question.reply = [this, name](std::optional<std::string> answer) {
            replies_[name].push_back(std::move(answer));
        };
        return question;
    }

    void Answer(QuestionQueue& queue, const QString& text) {
        ASSERT_NE(queue.shownPrompt(), nullptr);
        Child<QLineEdit>(*queue.shownPrompt(), QStringLiteral("answerEdit")).setText(text);
        queue.shownPrompt()->accept();
    }

    QString ShownTitle(const QuestionQueue& queue) {
        return queue.shownPrompt() == nullptr ? QString() : queue.shownPrompt()->windowTitle();
    }

    static std::vector<int> Counts(const QSignalSpy& spy) {
        std::vector<int> counts;
        for (const QList<QVariant>& arguments : spy) {
            counts.push_back(arguments.at(0).toInt());
        }
        return counts;
    }

    QWidget window_;
    // What each question's engine heard back, every time it heard.
    std::map<std::string, std::vector<std::optional<std::string>>> replies_;
    int made_ = 0;
    bool refuse_ = false;
};

TEST_F(QuestionQueueTest, AQuestionWaitsForThePromptBeforeItAndIsShownOnceThatIsAnswered) {
    QuestionQueue queue(Factory(), &window_);
    QSignalSpy waiting(&queue, &QuestionQueue::waitingChanged);
    QSignalSpy asked(&queue, &QuestionQueue::asked);

    queue.Ask(Question("A", 20001, Kind::kCaptcha, "vfcode"));
    queue.Ask(Question("B", 20002, Kind::kCaptcha));
    queue.Ask(Question("C", 20003, Kind::kPassword));
    EXPECT_EQ(made_, 1);  // the others wait for A's prompt to end
    EXPECT_EQ(queue.shownAccount(), 20001u);
    EXPECT_EQ(ShownTitle(queue), "账号 20001 - 请输入验证码重新登录");
    EXPECT_TRUE(queue.shownPrompt()->isVisible());
    EXPECT_EQ(queue.waiting(), 3);
    EXPECT_TRUE(queue.Asks(20002));
    ASSERT_EQ(asked.count(), 3);
    EXPECT_EQ(asked.at(1).at(0).value<quint32>(), 20002u);
    EXPECT_EQ(asked.at(1).at(1).toString(), "账号 20002 需要输入验证码");

    QPointer<QDialog> first = queue.shownPrompt();
    Answer(queue, QStringLiteral("abcd"));
    EXPECT_EQ(replies_["A"], (std::vector<std::optional<std::string>>{"abcd"}));
    EXPECT_TRUE(replies_["B"].empty());
    EXPECT_EQ(queue.shownAccount(), 20002u);
    EXPECT_EQ(ShownTitle(queue), "账号 20002 需要输入验证码");

    // Cancelled: the engine hears nothing and the next account's prompt comes.
    queue.shownPrompt()->reject();
    EXPECT_EQ(replies_["B"], (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(ShownTitle(queue), "账号 20003 需要输入密码");
    Answer(queue, QStringLiteral("secret"));
    EXPECT_EQ(replies_["C"], (std::vector<std::optional<std::string>>{"secret"}));

    EXPECT_EQ(queue.shownPrompt(), nullptr);
    EXPECT_FALSE(queue.Asks(20002));
    EXPECT_EQ(Counts(waiting), (std::vector<int>{1, 2, 3, 2, 1, 0}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());  // answered prompts go
    EXPECT_EQ(made_, 3);
    EXPECT_EQ(replies_["A"].size(), 1u);  // each engine hears once
}

TEST_F(QuestionQueueTest, ClosingAnAccountTakesBackItsQuestionsAndAnswersThemWithNothingAtOnce) {
    QuestionQueue queue(Factory(), &window_);
    queue.Ask(Question("A1", 20001, Kind::kCaptcha));
    queue.Ask(Question("B1", 20002, Kind::kCaptcha));
    queue.Ask(Question("A2", 20001, Kind::kPassword));
    queue.Ask(Question("C1", 20003, Kind::kPassword));
    QSignalSpy waiting(&queue, &QuestionQueue::waitingChanged);

    // A's prompt is open and another of A's waits: both go, B's prompt comes, C's still waits.
    QPointer<QDialog> open = queue.shownPrompt();
    queue.Drop(20001);
    EXPECT_EQ(replies_["A1"], (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(replies_["A2"], (std::vector<std::optional<std::string>>{std::nullopt}));
    ASSERT_FALSE(open.isNull());
    EXPECT_FALSE(open->isVisible());
    EXPECT_EQ(queue.shownAccount(), 20002u);
    EXPECT_EQ(queue.waiting(), 2);
    EXPECT_FALSE(queue.Asks(20001));

    // An account with nothing asked changes nothing.
    queue.Drop(20009);
    // A waiting account's question goes; the prompt open for another stays.
    QDialog* shown = queue.shownPrompt();
    queue.Drop(20003);
    EXPECT_EQ(replies_["C1"], (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(queue.shownPrompt(), shown);
    EXPECT_TRUE(replies_["B1"].empty());
    EXPECT_EQ(Counts(waiting), (std::vector<int>{2, 1}));

    Answer(queue, QStringLiteral("wxyz"));
    EXPECT_EQ(replies_["B1"], (std::vector<std::optional<std::string>>{"wxyz"}));
    // The prompt taken back never answers later.
    ASSERT_FALSE(open.isNull());
    open->accept();
    EXPECT_EQ(replies_["A1"].size(), 1u);
    EXPECT_EQ(made_, 2);  // A2 and C1 were never shown
}

TEST_F(QuestionQueueTest, NoQuestionIsLeftWithoutAnAnswerWhenItsPromptOrTheWindowGoes) {
    auto queue = std::make_unique<QuestionQueue>(Factory(), &window_);
    queue->Ask(Question("A", 20001, Kind::kCaptcha));
    queue->Ask(Question("B", 20002, Kind::kCaptcha));
    queue->Ask(Question("C", 20003, Kind::kPassword));

    // A prompt closed under the queue, without an answer.
    delete queue->shownPrompt();
    EXPECT_EQ(replies_["A"], (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(queue->shownAccount(), 20002u);

    // A prompt that cannot be made: nothing to wait for.
    refuse_ = true;
    queue->Ask(Question("D", 20004, Kind::kPassword));
    queue->shownPrompt()->reject();
    EXPECT_EQ(replies_["B"], (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(replies_["C"], (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(replies_["D"], (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(queue->waiting(), 0);

    // The window ends with a prompt open and a question waiting: both hear nothing.
    refuse_ = false;
    queue->Ask(Question("E", 20005, Kind::kCaptcha));
    queue->Ask(Question("F", 20006, Kind::kCaptcha));
    QPointer<QDialog> open = queue->shownPrompt();
    queue.reset();
    EXPECT_EQ(replies_["E"], (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(replies_["F"], (std::vector<std::optional<std::string>>{std::nullopt}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(open.isNull());
}

}  // namespace
}  // namespace kelvarin::gui::test
