/*
 * Answers a single path with a body built once at construction; for any other path Handle returns
 * false and leaves the response as it was.
 */
#include "game/static_files_service.h"

#include <utility>

#include "game/game_config_file.h"

namespace kelvarin::sandbox {

StaticFilesService::StaticFilesService(std::string host)
    : host_(std::move(host)), configFile_(GameConfigFile()) {}

bool StaticFilesService::Handle(const Request& request, Response& response) {
    if (request.path != kGameConfigPath) {
        return false;
    }
    response.contentType = "application/octet-stream";
    response.body = configFile_;
    return true;
}

}  // namespace kelvarin::sandbox
