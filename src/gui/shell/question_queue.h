#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "gui/screens/person_question.h"

class QWidget;

namespace kelvarin::gui {

// One prompt as its maker built it: the dialog, and how to read its answer once accepted.
struct QuestionPrompt {
    QDialog* dialog = nullptr;  // the queue owns it from here on
    std::function<std::optional<std::string>()> answer;
};

// "账号 20001 需要输入验证码": which account asks for what.
QString QuestionCaption(const PersonQuestion& question);

// The questions of all the accounts of one window, answered by the person at it one at a time:
// the first is shown in its prompt, the others wait in the order they came. A prompt names its
// account in its title. When an account is closed or stopped, its questions are taken back and
// answered with nothing at once, so that its engine never waits for a prompt nobody will see.
// Lives on the windows' thread: engines on their own threads post their questions to it.
class QuestionQueue final : public QObject {
    Q_OBJECT

public:
    // Makes the prompt for a question, as a child window of `window`; a prompt with no
    // dialog answers nothing.
    using PromptFactory =
        std::function<QuestionPrompt(const PersonQuestion& question, QWidget* window)>;

    QuestionQueue(PromptFactory factory, QWidget* window, QObject* parent = nullptr);
    // Every question still open is answered with nothing.
    ~QuestionQueue() override;
    Q_DISABLE_COPY_MOVE(QuestionQueue)

    // Takes a question; it is shown at once when no other prompt is open.
    void Ask(PersonQuestion question);
    // The account's questions, the one shown and those waiting, are answered with nothing.
    void Drop(std::uint32_t uin);

    // Questions not yet answered, the one shown included.
    int waiting() const;
    // Whether a question of this account is shown or waits.
    bool Asks(std::uint32_t uin) const;
    // The account whose prompt is open, if one is.
    std::optional<std::uint32_t> shownAccount() const;
    // The open prompt, if one is.
    QDialog* shownPrompt() const { return shownDialog_; }

Q_SIGNALS:
    // The number of questions not yet answered changed.
    void waitingChanged(int waiting);
    // A question came in (for the tray's notice): its account and its caption.
    void asked(quint32 uin, const QString& caption);

private:
    // Shows the first waiting question when no prompt is open.
    void ShowNext();
    // The open prompt ended; accepted: its answer goes to its question.
    void OnPromptFinished(bool accepted);
    // Closes the open prompt without reading it.
    void CloseShown();

    PromptFactory factory_;
    QPointer<QWidget> window_;
    std::deque<PersonQuestion> waiting_;
    std::optional<PersonQuestion> shown_;
    QPointer<QDialog> shownDialog_;
    std::function<std::optional<std::string>()> shownAnswer_;
};

}  // namespace kelvarin::gui
