#pragma once

#include <httplib.h>

#include "connection_limits.h"

namespace kelvarin::sandbox {

// An HTTP server (the library's) that reads each request's head itself before the library
// parses it, so that a client sending a byte now and then cannot hold a worker past the
// deadline, and that starts its workers on demand. A head that comes too slowly is answered
// 408, one too large 431, and the connection closed.
class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(ConnectionLimits limits = {});

private:
    bool process_and_close_socket(socket_t sock) override;

    const ConnectionLimits limits_;
};

}  // namespace kelvarin::sandbox
