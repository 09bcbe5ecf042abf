#pragma once

#include <string>
#include <vector>

#include "service.h"

namespace kelvarin::sandbox {

// The game's static-content host: the compressed configuration file.
class StaticFilesService : public Service {
public:
    explicit StaticFilesService(std::string host);

    std::vector<std::string> Hosts() const override { return {host_}; }
    bool Handle(const Request& request, Response& response) override;

private:
    std::string host_;
    const std::string configFile_;  // built once; never changes
};

}  // namespace kelvarin::sandbox
