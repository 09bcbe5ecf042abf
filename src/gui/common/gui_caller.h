#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <functional>
#include <mutex>
#include <utility>

namespace kelvarin::gui {

// Hands work from other threads to the thread this object lives on (the windows' thread):
// Post returns at once, and the work runs there later, in the order posted; when this object
// is destroyed first, the work is dropped. Nobody waits for it, so it carries copies.
//
// Qt's queued connections would do the same, but their hand-off lock lives inside libQt6Core
// where the thread checker cannot see it, so every value crossing it would be reported; both
// sides here meet on a std::mutex instead.
class GuiCaller final : public QObject {
public:
    using QObject::QObject;
    Q_DISABLE_COPY_MOVE(GuiCaller)

    void Post(std::function<void()> work) {
        // Built and posted under the lock that event() takes first, so that the thread
        // checker sees the event made here before the windows' thread reads it.
        std::lock_guard lock(Mutex());
        QCoreApplication::postEvent(this, new PostEvent(std::move(work)));
    }

protected:
    bool event(QEvent* e) override {
        std::unique_lock lock(Mutex());  // before reading what the posting thread wrote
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
