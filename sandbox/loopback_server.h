#pragma once

#include <thread>

namespace httplib {
class Server;
}

namespace kelvarin::sandbox {

// Binds the server to 127.0.0.1:port, or to any free loopback port when port is 0. Returns the
// bound port, or 0 when it cannot be bound.
int BindLoopback(httplib::Server& server, int port);

// Serves the bound server on a new thread and returns that thread once the server runs (its
// stop() only takes effect from then on). A write to a connection the peer closed fails
// instead of ending the process.
std::thread ServeInBackground(httplib::Server& server);

}  // namespace kelvarin::sandbox
