#include "gui/shell/question_queue.h"

#include <QDialog>
#include <QThread>
#include <QWidget>
#include <utility>
#include <vector>

namespace kelvarin::gui {

namespace {

// Answers a question, once; a question without a reply has nobody waiting.
void Answer(PersonQuestion& question, std::optional<std::string> answer) {
    if (PersonQuestion::Reply reply = std::exchange(question.reply, nullptr)) {
        reply(std::move(answer));
    }
}

}  // namespace

QString QuestionCaption(const PersonQuestion& question) {
    return question.kind == PersonQuestion::Kind::kCaptcha
               ? QStringLiteral("账号 %1 需要输入验证码").arg(question.uin)
               : QStringLiteral("账号 %1 需要输入密码").arg(question.uin);
}

QuestionQueue::QuestionQueue(PromptFactory factory, QWidget* window, QObject* parent)
    : QObject(parent), factory_(std::move(factory)), window_(window) {}

QuestionQueue::~QuestionQueue() {
    CloseShown();
    std::deque<PersonQuestion> open = std::move(waiting_);
    waiting_.clear();
    if (std::optional<PersonQuestion> shown = std::exchange(shown_, std::nullopt)) {
        open.push_front(std::move(*shown));
    }
    for (PersonQuestion& question : open) {
        Answer(question, std::nullopt);
    }
}

int QuestionQueue::waiting() const {
    return static_cast<int>(waiting_.size()) + (shown_ ? 1 : 0);
}

bool QuestionQueue::Asks(std::uint32_t uin) const {
    if (shown_ && shown_->uin == uin) {
        return true;
    }
    for (const PersonQuestion& question : waiting_) {
        if (question.uin == uin) {
            return true;
        }
    }
    return false;
}

std::optional<std::uint32_t> QuestionQueue::shownAccount() const {
    if (!shown_) {
        return std::nullopt;
    }
    return shown_->uin;
}

void QuestionQueue::Ask(PersonQuestion question) {
    Q_ASSERT(QThread::currentThread() == thread());
    const quint32 uin = question.uin;
    const QString caption = QuestionCaption(question);
    waiting_.push_back(std::move(question));
    Q_EMIT asked(uin, caption);
    ShowNext();
    Q_EMIT waitingChanged(waiting());
}

void QuestionQueue::Drop(std::uint32_t uin) {
    Q_ASSERT(QThread::currentThread() == thread());
    std::vector<PersonQuestion> dropped;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (it->uin == uin) {
            dropped.push_back(std::move(*it));
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    if (shown_ && shown_->uin == uin) {
        CloseShown();
        dropped.insert(dropped.begin(), std::move(*shown_));
        shown_.reset();
    }
    if (dropped.empty()) {
        return;
    }
    // The queue is whole again before any reply runs: a reply may ask or drop in turn.
    for (PersonQuestion& question : dropped) {
        Answer(question, std::nullopt);
    }
    ShowNext();
    Q_EMIT waitingChanged(waiting());
}

void QuestionQueue::ShowNext() {
    while (!shown_ && !waiting_.empty()) {
        shown_ = std::move(waiting_.front());
        waiting_.pop_front();
        QuestionPrompt prompt = factory_ ? factory_(*shown_, window_) : QuestionPrompt{};
        if (prompt.dialog == nullptr) {
            // Nothing can ask it: the engine hears so at once instead of waiting.
            PersonQuestion unasked = std::move(*shown_);
            shown_.reset();
            Answer(unasked, std::nullopt);
            continue;
        }
        shownDialog_ = prompt.dialog;
        shownAnswer_ = std::move(prompt.answer);
        // The prompt may have a title of its own ("请输入验证码重新登录"), and change it as
        // it counts down: the account always goes before it.
        const QString prefix = QStringLiteral("账号 %1 - ").arg(shown_->uin);
        const QString own = shownDialog_->windowTitle();
        shownDialog_->setWindowTitle(own.isEmpty() ? QuestionCaption(*shown_) : prefix + own);
        connect(shownDialog_, &QWidget::windowTitleChanged, this,
                [this, prefix](const QString& title) {
                    if (shownDialog_ && shown_ && !title.startsWith(prefix) &&
                        title != QuestionCaption(*shown_)) {
                        shownDialog_->setWindowTitle(prefix + title);
                    }
                });
        shownDialog_->setAccessibleDescription(QuestionCaption(*shown_));
        connect(shownDialog_, &QDialog::finished, this,
                [this](int result) { OnPromptFinished(result == QDialog::Accepted); });
        // A prompt that goes without finishing (its window was closed under it) answers
        // nothing.
        connect(shownDialog_, &QObject::destroyed, this, [this] {
            // Half destroyed, the object is no dialog any more: forget it before anything
            // would look at it as one.
            shownDialog_.clear();
            OnPromptFinished(false);
        });
        shownDialog_->show();
        shownDialog_->raise();
        shownDialog_->activateWindow();
    }
}

void QuestionQueue::OnPromptFinished(bool accepted) {
    if (!shown_) {
        return;
    }
    std::optional<std::string> answer;
    if (accepted && shownAnswer_) {
        answer = shownAnswer_();
    }
    CloseShown();
    PersonQuestion answered = std::move(*shown_);
    shown_.reset();
    Answer(answered, std::move(answer));
    ShowNext();
    Q_EMIT waitingChanged(waiting());
}

void QuestionQueue::CloseShown() {
    shownAnswer_ = nullptr;
    QDialog* dialog = shownDialog_;
    shownDialog_ = nullptr;
    if (dialog == nullptr) {
        return;
    }
    disconnect(dialog, nullptr, this, nullptr);
    dialog->hide();
    dialog->deleteLater();
}

}  // namespace kelvarin::gui
