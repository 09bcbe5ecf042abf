/*
 * Plays the game's web services on a local server, giving canned or computed answers and recording
 * what was asked. The constructor fills in answers for a normal sign-in; setters replace them
 * while the server runs. Respond picks the answer by request target, and for API calls asks the
 * handler first and the table second. The answers, the handler and the recorded methods share one
 * mutex.
 */
#include "scripted_game.h"

#include <json/writer.h>
#include <zlib.h>

namespace kelvarin::test {

namespace {

std::string MethodOf(const std::string& body) {
    const size_t at = body.find("method=");
    if (at == std::string::npos) {
        return "";
    }
    const size_t start = at + 7;
    // When no & follows, find gives npos and the length becomes huge; substr cuts it at the end of
    // the body, so a method in last position works too.
    std::string method = body.substr(start, body.find('&', start) - start);
    // park.placing travels as park%2Eplacing.
    for (size_t dot = method.find("%2E"); dot != std::string::npos; dot = method.find("%2E")) {
        method.replace(dot, 3, ".");
    }
    return method;
}

// The form's fields, percent-escapes decoded (%2E, %5F and the like).
std::map<std::string, std::string> FormOf(const std::string& body) {
    const auto decode = [](const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            // An escape needs two characters after the percent sign, so one cut off at the end is
            // copied as it stands. A plus sign is not turned into a space.
            if (text[i] == '%' && i + 2 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    };
    std::map<std::string, std::string> form;
    size_t start = 0;
    // Inclusive so that an empty body or a trailing & just yields an empty pair, which has no =
    // and is dropped. The last step sets start to size + 1 and ends the loop.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) {
            end = body.size();
        }
        const std::string pair = body.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos) {
            // Split first and decoded after, so an escaped & or = inside a value stays part of it.
            // A repeated key keeps its last value.
            form[decode(pair.substr(0, eq))] = decode(pair.substr(eq + 1));
        }
        start = end + 1;
    }
    return form;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

std::string Compress(const std::string& text) {
    // size goes in as the room available and comes back as the bytes written, so the buffer starts
    // at zlib's upper bound and is cut afterwards.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()));
    out.resize(size);
    return out;
}

}  // namespace

ScriptedGame::ScriptedGame()
    : server_([this](const testing::RawHttpServer::Request& request) { return Respond(request); }) {
    Json::Value frame;
    frame["ret"] = 0;
    frame["data"]["openid"] = "OPENID";
    frame["data"]["openkey"] = "OPENKEY";
    frame["data"]["pfkey"] = "PFKEY";
    // The frame's JSON is wrapped in a script callback, not sent as bare JSON.
    frame_ = "_Callback(" + Write(frame) + ");";
    canvas_ = std::string("<html><script>var app_env = { uid : \"") + kUid +
              "\", client_version : \"" + kClientVersion + "\", server_time : \"" +
              std::to_string(kCanvasTime) + "\" };</script></html>";
    gift_ = "PARKER.MESSAGE.giftCallback(\"0\",{\"daygift\":1});";
    SetConfig(Config());

    Json::Value ok;
    ok["mc"] = 0;
    api_["application.statistics"] = Write(ok);
    api_["user.scene"] = Write(OwnScene(kCanvasTime));
    Json::Value guide;
    guide["mc"] = 0;
    guide["daily_guide"]["is_sign_in"] = 0;
    api_["daily_guide.show"] = Write(guide);
    api_["daily_guide.sign_in"] = Write(ok);
    // Directs the session to the local server's address for its services, after the default
    // answers are in place.
    session.SetServices(Services::AllAt(server_.host()));
}

ScriptedGame::~ScriptedGame() = default;

std::string ScriptedGame::Write(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the writer put everything on one line.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

void ScriptedGame::SetApi(const std::string& method, const Json::Value& answer) {
    SetApiRaw(method, Write(answer));
}

void ScriptedGame::SetApiRaw(const std::string& method, const std::string& body) {
    std::lock_guard lock(mutex_);
    api_[method] = body;
}

void ScriptedGame::SetFrame(const std::string& body) {
    std::lock_guard lock(mutex_);
    frame_ = body;
}

void ScriptedGame::SetCanvas(const std::string& body) {
    std::lock_guard lock(mutex_);
    canvas_ = body;
}

void ScriptedGame::SetGift(const std::string& body) {
    std::lock_guard lock(mutex_);
    gift_ = body;
}

void ScriptedGame::SetConfig(const Json::Value& config) {
    // Compressed before the lock is taken, so a request being answered does not wait for it.
    const std::string compressed = Compress(Write(config));
    std::lock_guard lock(mutex_);
    config_ = compressed;
}

void ScriptedGame::SetHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

// Sets how many of the coming frame requests get an empty reply; each one uses up a failure, and
// then the frame is served again.
void ScriptedGame::FailFrames(int count) {
    std::lock_guard lock(mutex_);
    failFrames_ = count;
}

std::vector<std::string> ScriptedGame::ApiMethods() const {
    std::lock_guard lock(mutex_);
    return methods_;
}

size_t ScriptedGame::Calls(const std::string& method) const {
    size_t count = 0;
    // ApiMethods takes the lock and returns a copy. Locking here as well would block, since the
    // mutex is not recursive.
    for (const std::string& called : ApiMethods()) {
        count += called == method ? 1 : 0;
    }
    return count;
}

size_t ScriptedGame::Requests(const std::string& prefix) const {
    size_t count = 0;
    for (const auto& request : server_.requests()) {
        count += StartsWith(request.target(), prefix) ? 1 : 0;
    }
    return count;
}

std::string ScriptedGame::LastApiBody() const {
    std::lock_guard lock(mutex_);
    return lastApiBody_;
}

// The lock is held throughout, also while the handler runs. A handler must therefore not call the
// setters, Calls or LastApiBody of this object, or it would wait for itself.
std::string ScriptedGame::Respond(const testing::RawHttpServer::Request& request) {
    const std::string target = request.target();
    std::lock_guard lock(mutex_);
    std::string body;
    if (StartsWith(target, "/cgi-bin/qzapps/appframe.cgi")) {
        if (failFrames_ > 0) {
            --failFrames_;
            return "";
        }
        body = frame_;
    } else if (StartsWith(target, "/?qz_height=")) {
        body = canvas_;
    } else if (StartsWith(target, "/app347/game_configs")) {
        body = config_;
    } else if (StartsWith(target, "/cgi-bin/parker_user_vipgift")) {
        body = gift_;
    } else if (target == "/api/") {
        const std::string method = MethodOf(request.body);
        // Recorded before the answer is chosen, so refused and unknown methods are counted too.
        methods_.push_back(method);
        lastApiBody_ = request.body;
        if (handler_) {
            const Json::Value answer = handler_(method, FormOf(request.body));
            // A null value from the handler means it has no answer of its own, and the table
            // decides.
            if (!answer.isNull()) {
                return testing::RawHttpServer::Answer(Write(answer));
            }
        }
        const auto found = api_.find(method);
        if (found == api_.end()) {
            // A method without an entry gets a non-zero mc, where the default answers carry 0.
            return testing::RawHttpServer::Answer("{\"mc\":1}");
        }
        body = found->second;
    } else {
        return testing::RawHttpServer::Answer("not here", 404);
    }
    // An empty body is passed on as no HTTP answer at all, not as an empty page, so setting a text
    // to "" has the same effect as a failed frame.
    return body.empty() ? std::string() : testing::RawHttpServer::Answer(body);
}

Json::Value ScriptedGame::Friend(const std::string& name, std::int32_t assets) {
    Json::Value entry;
    entry["name"] = name;
    entry["assets"] = assets;
    // Integer division: assets of 1001 give 500 gold.
    entry["gold"] = assets / 2;
    entry["exp"] = 100;
    entry["red_vip"] = 0;
    entry["park_status"] = 0;
    return entry;
}

// The user's own park with four empty places, 0 to 3, where car_id "0" means no car. A test parks
// a car by overwriting an entry, and start times must be measured against the serverTime passed
// in.
Json::Value ScriptedGame::OwnScene(std::int64_t serverTime, std::int32_t assets) {
    Json::Value root;
    root["mc"] = 0;
    root["server_time"] = Json::Int64{serverTime};
    root["daily_gift"]["gold"] = 0;
    Json::Value& user = root["user"];
    user["uid"] = kUid;
    user["name"] = "测试玩家";
    user["gold"] = 12345;
    user["assets"] = assets;
    user["exp"] = 678;
    user["level"] = 9;
    user["car_num"] = 2;
    user["red_vip"] = 0;
    Json::Value& carport = root["data"]["park"]["carport"];
    for (int place = 0; place < 4; ++place) {
        carport[std::to_string(place)]["car_id"] = "0";
    }
    // Explicitly empty objects; an untouched Json::Value would be written as null.
    root["data"]["friend"] = Json::Value(Json::objectValue);
    root["data"]["package"]["props"]["props"] = Json::Value(Json::objectValue);
    return root;
}

Json::Value ScriptedGame::Config() {
    Json::Value config;
    // Knows just this one car, so scenes that park a car use the id "7" to get a name and an
    // income.
    Json::Value& car = config["cars_config"]["7"];
    car["name"] = "奥拓";
    car["gold"] = 50000;
    car["type"] = 1;
    car["revenue"] = 15;  // 3 gold a minute
    car["dcolor"] = 1;
    car["color"].append(1);
    config["app_msg_config"]["5"] = "车位已满";
    return config;
}

}  // namespace kelvarin::test
