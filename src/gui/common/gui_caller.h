#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

namespace kelvarin::gui {

// Carries calls from other threads to the thread this object lives on (the windows' thread).
// Call runs work there and returns once it has run, at once when already there; when this
// object is destroyed first, the work is dropped and Call returns. Post hands work over and
// returns at once; it must carry copies, since nobody waits for it.
//
// Qt's blocking queued connection would do the same, but its hand-off lock lives inside
// libQt6Core where the thread checker cannot see it, so every value crossing it would be
// reported; both sides here meet on a std::mutex instead.
class GuiCaller final : public QObject {
public:
    using QObject::QObject;
    Q_DISABLE_COPY_MOVE(GuiCaller)

    void Call(const std::function<void()>& work) {
        if (QThread::currentThread() == thread()) {
            work();
            return;
        }
        std::condition_variable changed;
        bool done = false;
        std::unique_lock lock(Mutex());  // released by the wait, after the post
        QCoreApplication::postEvent(this, new CallEvent(work, changed, done));
        changed.wait(lock, [&] { return done; });
    }

    void Post(std::function<void()> work) {
        // Built and posted under the lock that event() takes first, so that the thread
        // checker sees the event made here before the windows' thread reads it.
        std::lock_guard lock(Mutex());
        QCoreApplication::postEvent(this, new PostEvent(std::move(work)));
    }

protected:
    bool event(QEvent* e) override {
        std::unique_lock lock(Mutex());  // before reading what the calling thread wrote
        if (e->type() == CallEvent::kType) {
            const std::function<void()>& work = static_cast<CallEvent*>(e)->work;
            lock.unlock();
            work();
            return true;
        }
        if (e->type() == PostEvent::kType) {
            std::function<void()> work = std::move(static_cast<PostEvent*>(e)->work);
            lock.unlock();
            work();
            return true;
        }
        lock.unlock();
        return QObject::event(e);
    }

private:
    struct CallEvent final : QEvent {
        static constexpr Type kType = QEvent::User;
        CallEvent(const std::function<void()>& w, std::condition_variable& c, bool& d)
            : QEvent(kType), work(w), changed(c), done(d) {}
        ~CallEvent() override {  // delivered, or dropped with its receiver
            std::lock_guard lock(Mutex());
            done = true;
            changed.notify_all();  // under the lock: the caller owns `changed`
        }
        Q_DISABLE_COPY_MOVE(CallEvent)
        const std::function<void()>& work;
        std::condition_variable& changed;
        bool& done;
    };

    struct PostEvent final : QEvent {
        static constexpr Type kType = static_cast<Type>(QEvent::User + 1);
        explicit PostEvent(std::function<void()> w) : QEvent(kType), work(std::move(w)) {}
        Q_DISABLE_COPY_MOVE(PostEvent)
        std::function<void()> work;
    };

    // A lock at a fixed address: Qt's own queue lock is invisible to the thread checker.
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
};

}  // namespace kelvarin::gui
