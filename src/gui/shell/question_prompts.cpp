/*
 * Turns an engine's question into a dialog paired with a closure that reads the answer out of it.
 * MakeQuestionPrompt looks up the account's tab first, then picks the captcha or the password
 * dialog by the question's kind. The closures hold bare dialog pointers, so they may be called
 * only while the dialog exists.
 */
#include "gui/shell/question_prompts.h"

#include <QInputDialog>
#include <QLineEdit>
#include <string>

#include "gui/common/alert_sound.h"
#include "gui/login/captcha_dialog.h"
#include "gui/shell/main_window.h"

namespace kelvarin::gui {

namespace {

QuestionPrompt CaptchaPrompt(const PersonQuestion& question, MainWindow& window, AccountTab& tab,
                             const QuestionPromptParts& parts) {
    auto* prompt = new CaptchaDialog(std::to_string(question.uin), question.captcha.captchaType,
                                     parts.folder, *parts.sound, *parts.powerOff,
                                     *parts.personClock, *parts.config, tab.session(), &window);
    // The tab count is read once, when the prompt is made: with two tabs endProgram is not
    // connected, even if one closes later. With a single tab the connection is queued, so
    // endProgram runs from the event loop rather than inside the dialog's rejected signal.
    if (window.Tabs().size() > 1) {
        prompt->EndOnlyThisAccount();
    } else if (parts.endProgram) {
        // Nobody answered, or the user chose to leave: the program ends.
        QObject::connect(prompt, &QDialog::rejected, &window, parts.endProgram,
                         Qt::QueuedConnection);
    }
    return {prompt, [prompt] { return prompt->answer(); }};
}

QuestionPrompt PasswordPrompt(const PersonQuestion& question, MainWindow& window,
                              const QuestionPromptParts& parts) {
    auto* prompt = new QInputDialog(&window);
    prompt->setObjectName(QStringLiteral("reloginPrompt"));
    prompt->setAccessibleName(QStringLiteral("重新登录"));
    prompt->setWindowTitle(QStringLiteral("重新登录"));
    prompt->setLabelText(QStringLiteral("QQ %1 的登录已过期, 请输入密码:").arg(question.uin));
    prompt->setTextEchoMode(QLineEdit::Password);
    if (parts.config->playSound) {
        parts.sound->Play(AlertSoundFile(parts.folder, parts.config->soundPath));
    }
    return {prompt, [prompt]() -> std::optional<std::string> {
                const QString password = prompt->textValue();
                // An empty field becomes nullopt, not an empty password.
                if (password.isEmpty()) {
                    return std::nullopt;
                }
                return password.toStdString();
            }};
}

}  // namespace

QuestionPrompt MakeQuestionPrompt(const PersonQuestion& question, QWidget* window,
                                  const QuestionPromptParts& parts) {
    auto* mainWindow = qobject_cast<MainWindow*>(window);
    AccountTab* tab = mainWindow != nullptr ? mainWindow->Tab(question.uin) : nullptr;
    // Another kind of window, or an account without a tab, gives an empty prompt; past this check
    // both pointers can be dereferenced.
    if (tab == nullptr) {
        return {};
    }
    return question.kind == PersonQuestion::Kind::kCaptcha
               ? CaptchaPrompt(question, *mainWindow, *tab, parts)
               : PasswordPrompt(question, *mainWindow, parts);
}

}  // namespace kelvarin::gui
