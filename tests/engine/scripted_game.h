#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "raw_http_server.h"
#include "transport/platform_session.h"
#include "transport/services.h"

namespace kelvarin::test {

// A game server with answers the test writes: the application frame, the canvas page, the
// configuration file, the gift script and every "/api/" method. Every host of the client
// points at it while it lives; the previous hosts come back when it goes. Answers are JSON
// written the platform's way (ASCII with \u escapes). An answer set to the empty text drops
// the connection (a transport failure).
class ScriptedGame {
public:
    static constexpr const char* kUid = "70001";
    static constexpr const char* kClientVersion = "1.1.57";
    static constexpr std::int32_t kCanvasTime = 1765848000;

    ScriptedGame();
    ~ScriptedGame();
    ScriptedGame(const ScriptedGame&) = delete;
    ScriptedGame& operator=(const ScriptedGame&) = delete;

    // The answer of one "/api/" method ("user.scene", "daily_guide.show" ...).
    void SetApi(const std::string& method, const Json::Value& answer);
    void SetApiRaw(const std::string& method, const std::string& body);
    // Answers "/api/" calls from the request's form fields; a null value falls back to the
    // fixed answers. Runs on the server's thread with the game's lock held.
    using Handler = std::function<Json::Value(const std::string& method,
                                              const std::map<std::string, std::string>& form)>;
    void SetHandler(Handler handler);
    void SetFrame(const std::string& body);
    void SetCanvas(const std::string& body);
    void SetGift(const std::string& body);
    void SetConfig(const Json::Value& config);
    // The first `count` frame requests from now on fail at the transport level.
    void FailFrames(int count);

    // The "/api/" methods called so far, in order.
    std::vector<std::string> ApiMethods() const;
    size_t Calls(const std::string& method) const;
    // Requests whose target starts with prefix.
    size_t Requests(const std::string& prefix) const;
    std::string LastApiBody() const;

    // The platform's JSON form of a value (non-ASCII as \u escapes).
    static std::string Write(const Json::Value& value);

    // Answer builders.
    // An own scene: the user's figures, places, friends (uid -> {name, assets}) and cards.
    static Json::Value OwnScene(std::int64_t serverTime, std::int32_t assets = 500);
    static Json::Value Friend(const std::string& name, std::int32_t assets);
    static Json::Value Config();

    // The platform session of an engine that plays against this game: every host is its own.
    PlatformSession session;

private:
    std::string Respond(const testing::RawHttpServer::Request& request);

    mutable std::mutex mutex_;
    std::map<std::string, std::string> api_;
    Handler handler_;
    std::string frame_;
    std::string canvas_;
    std::string gift_;
    std::string config_;
    int failFrames_ = 0;
    std::vector<std::string> methods_;
    std::string lastApiBody_;
    testing::RawHttpServer server_;
};

}  // namespace kelvarin::test
