/*
 * Runs the shared GUI helpers against a live QApplication: work posted from other threads, the key
 * filter, the message boxes and the image decoders. The test body runs on the windows' thread, so
 * posted work and timers run only while a test pumps events, through WaitUntil, processEvents or a
 * modal box. The key filter is installed on the whole application and must come off again before
 * its test ends.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "gui/common/gui_caller.h"
#include "gui/common/key_filter.h"
#include "gui/common/link_label.h"
#include "gui/common/message_box.h"
#include "gui_test_support.h"

namespace kelvarin::gui::test {
namespace {

// Posting never waits, even when nothing serves the windows' thread; what is left waiting
// when the caller goes is dropped, never run.
TEST(GuiCaller, PostedWorkRunsInOrderOrIsDroppedWithTheCaller) {
    // Held by pointer so that the test can destroy the caller while work is still queued.
    auto caller = std::make_unique<GuiCaller>();
    std::vector<int> ran;
    std::thread worker([&, target = caller.get()] {
        for (int i = 0; i < 3; ++i) {
            // The vector has no lock: the worker only queues these pushes, and they must run on
            // the thread that reads the vector. The index is captured by value because the loop
            // moves on before the work runs.
            target->Post([&ran, i] { ran.push_back(i); });
        }
    });
    // This thread serves no events while it is blocked here, so a Post that waited for its work
    // would hang the test.
    worker.join();
    EXPECT_TRUE(WaitUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));

    std::thread late([target = caller.get(), &ran] { target->Post([&ran] { ran.push_back(9); }); });
    late.join();
    // The caller must go before events are next processed, otherwise the pending push of 9 would
    // run and the size would be 4.
    caller.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.size(), 3u);
}

TEST(GuiCaller, PostedWorkRunsLaterOnTheWindowsThread) {
    GuiCaller caller;
    std::atomic<int> runs = 0;
    std::thread worker([&] {
        std::string copy = "copied";
        // The string is a local of the worker and is gone after the join, so the work has to carry
        // its own copy.
        caller.Post([copy, &runs] {
            if (copy == "copied" && QThread::currentThread() == qApp->thread()) {
                ++runs;
            }
        });
    });
    worker.join();
    EXPECT_TRUE(WaitUntil([&] { return runs.load() == 1; }));
}

// Enter and Escape end a dialog only from an edit box or a button.
TEST(KeyFilter, EnterAndEscapeEndADialogOnlyFromEditBoxesButtonsLinksAndTabs) {
    KeyFilter filter;
    qApp->installEventFilter(&filter);
    struct Case {
        const char* kind;
        Qt::Key key;
        int expected;        // -1: still open
        bool active = true;  // the dialog is the active window
    };
    const Case cases[] = {
        {"edit", Qt::Key_Return, QDialog::Accepted},
        {"edit", Qt::Key_Escape, QDialog::Rejected},
        {"button", Qt::Key_Return, QDialog::Accepted},
        {"button", Qt::Key_Escape, QDialog::Rejected},
        {"check", Qt::Key_Enter, QDialog::Accepted},
        {"tab", Qt::Key_Escape, QDialog::Rejected},
        {"tab", Qt::Key_Return, QDialog::Accepted},
        {"link", Qt::Key_Escape, QDialog::Rejected},
        {"list", Qt::Key_Return, -1},
        {"list", Qt::Key_Enter, -1},
        {"list", Qt::Key_Escape, -1},
        // Keys can come to a window that is not the active one (no window manager gave it
        // the keyboard back): judged by that window's own focus, not the application's.
        {"edit", Qt::Key_Return, QDialog::Accepted, false},
        {"list", Qt::Key_Escape, -1, false},
    };
    // Each case builds a fresh dialog, since an accepted or rejected one is already closed and its
    // focus has moved.
    for (const auto& c : cases) {
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* edit = new QLineEdit;
        auto* check = new QCheckBox(QStringLiteral("记住密码"));
        auto* list = new QListWidget;
        list->addItems({QStringLiteral("一"), QStringLiteral("二")});
        auto* editableCombo = new QComboBox;
        editableCombo->setEditable(true);
        editableCombo->addItem(QStringLiteral("10001"));
        auto* plainCombo = new QComboBox;
        plainCombo->addItem(QStringLiteral("10001"));
        auto* tabs = new QTabBar;
        tabs->addTab(QStringLiteral("过滤器"));
        tabs->addTab(QStringLiteral("其它选项"));
        auto* link = new LinkLabel(QStringLiteral("换一张"));
        auto* ok = new QPushButton(QStringLiteral("确定"));
        // Gives Return something to press: from the edit box it clicks this button, which calls
        // accept and finishes with Accepted.
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        for (QWidget* w : std::initializer_list<QWidget*>{edit, check, list, editableCombo,
                                                          plainCombo, tabs, link, ok}) {
            layout->addWidget(w);
        }
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // Keyboard focus settles only in an active window, so the target is focused after this
        // wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        const std::string kind = c.kind;
        // A kind without a branch of its own falls through to the OK button, which is how "button"
        // gets there.
        QWidget* target = kind == "edit"    ? static_cast<QWidget*>(edit)
                          : kind == "check" ? static_cast<QWidget*>(check)
                          : kind == "list"  ? static_cast<QWidget*>(list)
                          : kind == "tab"   ? static_cast<QWidget*>(tabs)
                          : kind == "link"  ? static_cast<QWidget*>(link)
                                            : static_cast<QWidget*>(ok);
        target->setFocus();
        // Declared outside the if so that the second window stays active until the key has been
        // sent.
        QWidget other;
        if (!c.active) {
            other.show();
            QApplication::setActiveWindow(&other);
            // Makes sure the application's focus really left the target; the dialog still
            // remembers it as its own focus widget.
            ASSERT_NE(QApplication::focusWidget(), target);
        }
        // The event is sent straight to the target, so it arrives even when the dialog is not
        // active.
        QTest::keyClick(target, c.key);
        // -1 marks "still open" because both real results are taken: Rejected is 0 and Accepted is
        // 1.
        if (c.expected < 0) {
            EXPECT_TRUE(dialog.isVisible()) << c.kind << " " << c.key << " " << c.active;
            EXPECT_EQ(finished.count(), 0) << c.kind << " " << c.key << " " << c.active;
        } else {
            ASSERT_EQ(finished.count(), 1) << c.kind << " " << c.key << " " << c.active;
            // The signal's first argument is the dialog's result, so Return in the edit box gives
            // 1 and Escape gives 0.
            EXPECT_EQ(finished.first().first().toInt(), c.expected)
                << c.kind << " " << c.key << " " << c.active;
        }
    }
    // The filter is a local, and later tests should not have their keys pass through it.
    qApp->removeEventFilter(&filter);
}

TEST(MessageBox, TheBoxesButtonsReadInChineseWhateverQtsTranslation) {
    struct Seen {
        QString title;
        QStringList buttons;
    } seen;
    // AskYesNo blocks in its own event loop, so the inspection is queued beforehand and fires
    // inside that loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.title = box->windowTitle();
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons << button->text();
        }
        // Closes the box, which lets AskYesNo return; No comes back as false.
        box->button(QMessageBox::No)->click();
    });
    const bool yes = AskYesNo(nullptr, QMessageBox::Question, QStringLiteral("退出程序"),
                              QStringLiteral("确定要退出辅助器吗？"));
    EXPECT_FALSE(yes);
    EXPECT_EQ(seen.title, QStringLiteral("退出程序"));
    // Button order depends on the platform's layout, so the texts are compared sorted by code
    // unit: 否 (U+5426) before 是 (U+662F).
    seen.buttons.sort();
    EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("否"), QStringLiteral("是")}));
}

TEST(MessageBox, TheTestHookAnswersAndRecordsEveryBox) {
    MessageBoxRecorder boxes;
    // One queued answer serves one box: the first question gets No, and the second, with nothing
    // queued, counts as yes.
    boxes.Answer(QMessageBox::No);
    EXPECT_FALSE(AskYesNo(nullptr, QMessageBox::Question, QStringLiteral("退出程序"),
                          QStringLiteral("确定要退出辅助器吗？")));
    EXPECT_TRUE(AskYesNo(nullptr, QMessageBox::Question, QStringLiteral("退出程序"),
                         QStringLiteral("确定要退出辅助器吗？")));
    ShowMessage(nullptr, QMessageBox::Warning, QStringLiteral("登录失败"),
                QStringLiteral("未知错误！"));
    // Stops the test here on a wrong count, because the lines below index the third entry.
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[2].caption, QStringLiteral("登录失败"));
    EXPECT_EQ(boxes.shown()[2].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.shown()[2].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(ImageFormats, TheCaptchaFormatsCanBeDecoded) {
    // Qt takes part of this list from plugins found at run time, so the result depends on what is
    // installed beside the program.
    const auto formats = QImageReader::supportedImageFormats();
    for (const char* format : {"jpeg", "gif", "png", "bmp"}) {
        EXPECT_TRUE(formats.contains(format)) << format;
    }
}

}  // namespace
}  // namespace kelvarin::gui::test
