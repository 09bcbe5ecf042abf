/*
 * Binds a server to the loopback address and runs it on a thread of its own.
 */
#include "loopback_server.h"

#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace kelvarin::sandbox {

int BindLoopback(httplib::Server& server, int port) {
    if (port == 0) {
        // The library reports failure as a negative number, which becomes 0 here.
        const int bound = server.bind_to_any_port("127.0.0.1");
        return bound > 0 ? bound : 0;
    }
    return server.bind_to_port("127.0.0.1", port) ? port : 0;
}

std::thread ServeInBackground(httplib::Server& server) {
    // Shared with the thread, which outlives this function; server is captured by reference and
    // must outlive the thread.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([&server, finished] {
        // The server's worker threads inherit this mask.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        server.listen_after_bind();
        finished->store(true);
    });
    // Without finished, a server that stops at once would be waited for without end.
    while (!server.is_running() && !finished->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return thread;
}

}  // namespace kelvarin::sandbox
