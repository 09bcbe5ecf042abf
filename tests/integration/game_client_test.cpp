// The game client against the sandbox's game over loopback: sign in, open the game, call every
// game method, and decode what the game answers.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "game/answer_envelope.h"
#include "game/bootstrap.h"
#include "game/decoders.h"
#include "game/game_api.h"
#include "game/game_config.h"
#include "game/game_install.h"
#include "game/game_messages.h"
#include "game/server_time.h"
#include "login/sign_in.h"
#include "sandbox.h"
#include "transport/gtk.h"
#include "transport/platform_session.h"
#include "transport/services.h"

namespace kelvarin {
namespace {

// 2025-12-16 09:30 in the game's time zone.
constexpr std::int64_t kStart = 1765848600;

// In UTF-8 each byte of a non-ASCII character is 0x80 or above. The cast is needed because char
// may be signed: the byte 0xE9 would then read as -23 and fail the comparison.
bool HasNonAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

// Each test gets its own sandbox with the game installed, a signed-in session and the decoded game
// tables. A test calls OpenGame() first, which obtains the uid and the client values that later
// calls send. Call() then sends each game method and compares the recorded request with the
// expected form body, while OwnScene() and FriendScene() build on it and decode the answer.
// Results are compared with game_.world, the game's own state read directly, without the network
// between.
class GameClientTest : public ::testing::Test {
protected:
    // Declared before action_, which is built from it: members are constructed in the order of
    // their declaration.
    PlatformSession session_;

    void SetUp() override {
        sandbox::SandboxOptions options;
        options.port = 0;
        options.quiet = true;
        options.seed = 7;
        sandbox_ = std::make_unique<sandbox::Sandbox>(options);
        sandbox::WorldRules rules;
        rules.npcTicketHumanPercent = 0;  // the demo account's figures are the test's own
        // The game shares clock_ with the fixture, so a test moves the game's time by advancing
        // the clock. It is installed before the sandbox starts.
        game_ = sandbox::InstallGame(*sandbox_, clock_, {}, rules);
        ASSERT_TRUE(sandbox_->Start());
        // The services can be pointed at the sandbox only after Start(), when the port is known.
        session_.SetServices(Services::AllAt("127.0.0.1:" + std::to_string(sandbox_->port())));
        session_.cookies().Clear();

        PlatformLogin login{session_};
        // The callback supplies nothing, so the sign-in has to succeed without help from it.
        ASSERT_EQ(SignInOnce(login, "10001", "kelvarin-demo",
                             [](const std::string&) { return std::nullopt; })
                      .result,
                  SignInResult::kSignedIn);
        ASSERT_TRUE(DownloadGameConfig(session_, config_));
        DecodeGameTables(config_, tables_);
        // Drops the requests of the sign-in and the configuration download, so that a test sees
        // only its own. The bootstrap test counts on this when it expects exactly three.
        sandbox_->ClearRequests();
    }

    void TearDown() override {
        session_.cookies().Clear();
        // OwnScene() applies the server's time outside the fixture, where it would otherwise last
        // into the next test.
        ResetServerTime();
        sandbox_->Stop();
    }

    // The bootstrap as the engine runs it.
    void OpenGame() {
        // The order is fixed by the data: the credentials fetched here go into the canvas request,
        // and the canvas gives the uid, the client version and the server time.
        ASSERT_TRUE(GetFrameCredentials(session_, openid_, openkey_, pfkey_));
        std::int32_t serverTime = 0;
        ASSERT_TRUE(GetAppCanvas(session_, openid_, openkey_, pfkey_, uid_, action_.clientVersion,
                                 serverTime));
        // The client token is the server time from the canvas. The clock stands still unless a
        // test moves it, so the token equals kStart.
        action_.clientToken = serverTime;
        ASSERT_TRUE(ReportLoadEnd(action_));
        ASSERT_FALSE(uid_.empty());
        ASSERT_EQ(uid_, game_.world->UidOfAccount("10001"));
        calls_ = 1;  // the load-end report was the first call
    }

    // Sends one call, checks that it went through as the given form body and that the game
    // took it, and returns the parsed answer.
    AnswerEnvelope Call(const std::function<bool(std::string&)>& call, const std::string& body,
                        bool expectOk = true) {
        std::string answer;
        EXPECT_TRUE(call(answer)) << body;
        const auto requests = sandbox_->Requests();
        EXPECT_FALSE(requests.empty());
        if (!requests.empty()) {
            // The newest request belongs to the call just made, as the calls go out one after
            // another.
            const auto& request = requests.back();
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.target, "/api/");
            // ClientPart() has to be read before the counter moves on. The load-end report went
            // out with c=0, so the first Call() after OpenGame() expects c=1 and the next c=2.
            EXPECT_EQ(request.body, body + "&" + ClientPart());
        }
        ++calls_;
        AnswerEnvelope envelope;
        EXPECT_TRUE(ParseAnswer(answer, envelope)) << body;
        // With expectOk false only the form and a readable answer are checked. The caller then
        // judges the game's code, if it matters.
        if (expectOk) {
            EXPECT_EQ(envelope.mc, 0)
                << body << ": " << AnswerErrorText(envelope.mc, tables_.messageByCode);
        }
        return envelope;
    }

    // Builds the tail that ends each form body sent through Call(), from the fixture's own count
    // and not from the client's, so that a miscount in the client shows up.
    std::string ClientPart() const {
        return "c=" + std::to_string(calls_) + "&client_version=" + action_.clientVersion +
               "&client_token=" + std::to_string(action_.clientToken);
    }

    Park OwnScene(AnswerEnvelope* out = nullptr) {
        AnswerEnvelope envelope =
            Call([&](std::string& a) { return action_.GetScene(uid_, false, a); },
                 "type=0&method=user.scene");
        // Has to come before the decoding, which is given ServerNow() to work with.
        ApplyServerTime(ReadServerTime(envelope), LocalNow());
        Park scene;
        DecodeScene(envelope.root, true, tables_.carTypeById, ServerNow(), scene);
        if (out != nullptr) {
            *out = std::move(envelope);
        }
        return scene;
    }

    // Decodes with the server time that an earlier OwnScene() applied, so a test calls that one
    // first. Each use is a counted call like the others.
    Park FriendScene(const std::string& uid) {
        const AnswerEnvelope envelope =
            Call([&](std::string& a) { return action_.GetScene(uid, true, a); },
                 "type=1&uid=" + uid + "&method=user.scene");
        Park scene;
        DecodeScene(envelope.root, false, tables_.carTypeById, ServerNow(), scene);
        return scene;
    }

    // A missing field reads as 0. The narrowing to 32 bits keeps the test's times, as 1765848600
    // lies below the limit of 2147483647.
    static std::int32_t ReadServerTime(const AnswerEnvelope& envelope) {
        return static_cast<std::int32_t>(envelope.root["server_time"].asInt64());
    }

    std::shared_ptr<sandbox::ManualClock> clock_ = std::make_shared<sandbox::ManualClock>(kStart);
    std::unique_ptr<sandbox::Sandbox> sandbox_;
    sandbox::GameInstallation game_;
    Json::Value config_;
    GameTables tables_;
    GameApi action_{session_};
    std::string openid_;
    std::string openkey_;
    std::string pfkey_;
    std::string uid_;
    int calls_ = 0;  // the "/api/" calls sent so far
};

TEST_F(GameClientTest, TheBootstrapSpeaksThePlatformsForms) {
    OpenGame();
    const auto requests = sandbox_->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    const std::string framePath = "/cgi-bin/qzapps/appframe.cgi?appid=347&qz_ver=6&pf=qzone&g_tk=" +
                                  std::to_string(session_.token()) + "&r=0.";
    // rfind with position 0 tests for a prefix. The digits after "r=0." are left open.
    EXPECT_EQ(requests[0].target.rfind(framePath, 0), 0u) << requests[0].target;
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, AppCanvasPath(openid_, openkey_, pfkey_));
    // The platform's credentials are plain tokens, which the canvas path carries unchanged.
    for (const std::string* credential : {&openid_, &openkey_, &pfkey_}) {
        EXPECT_FALSE(credential->empty());
        // Finding no other character means that the value holds hexadecimal digits only, so
        // percent-encoding would leave it as it is.
        EXPECT_EQ(credential->find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos);
        // The "=" and "&" on either side make sure the credential is the whole value of a
        // parameter, not a piece of a longer one.
        EXPECT_NE(requests[1].target.find("=" + *credential + "&"), std::string::npos);
    }
    EXPECT_EQ(requests[2].body,
              "method=application.statistics&action=load_flash_end&c=0&"
              "client_version=" +
                  action_.clientVersion + "&client_token=" + std::to_string(action_.clientToken));
    EXPECT_FALSE(action_.clientVersion.empty());
    EXPECT_EQ(action_.clientToken, kStart);
    EXPECT_EQ(action_.callCount, 1);
}

TEST_F(GameClientTest, TheConfigurationNamesTheModelsAndTheCodes) {
    EXPECT_GE(tables_.carTypeList.size(), 24u);
    std::set<std::int32_t> classes;
    for (const auto& model : tables_.carTypeList) {
        EXPECT_FALSE(model->name.empty()) << model->carId;
        EXPECT_FALSE(model->colors.empty()) << model->carId;
        // Compares addresses: the map has to point at the very objects that the list holds, not at
        // copies, so its pointers are good only as long as the list keeps them.
        EXPECT_EQ(tables_.carTypeById.at(model->carId), model.get());
        classes.insert(model->type);
    }
    EXPECT_TRUE(HasNonAscii(tables_.carTypeList.front()->name));
    // The set is sorted, so its first element is the smallest class and its last the largest: the
    // classes run from 1 to 13.
    EXPECT_EQ(*classes.begin(), 1);
    EXPECT_EQ(*classes.rbegin(), 13);
    for (const int code : {sandbox::kMcOwnerNotFriend, sandbox::kMcNotOnOwnersList}) {
        // Stops the test before at(), which would throw for a code that is not in the table.
        ASSERT_EQ(tables_.messageByCode.count(code), 1u) << code;
        EXPECT_EQ(tables_.messageByCode.at(code), sandbox::GameMessage(code));
    }
}

TEST_F(GameClientTest, TheOwnSceneDecodesWithTheChineseIntact) {
    OpenGame();
    AnswerEnvelope envelope;
    const Park scene = OwnScene(&envelope);
    // Taken straight from the game's state, without passing through HTTP or the decoders, so text
    // damaged on the way shows up as a difference.
    const Json::Value truth = game_.world->OwnScene(uid_);

    EXPECT_EQ(ServerNow(), kStart);
    EXPECT_EQ(scene.uid, uid_);
    EXPECT_EQ(scene.name, truth["user"]["name"].asString());
    EXPECT_EQ(scene.gold, truth["user"]["gold"].asInt());
    EXPECT_EQ(scene.level, truth["user"]["level"].asInt());
    EXPECT_EQ(scene.carNum, truth["user"]["car_num"].asInt());
    const Json::Value& carport = truth["data"]["park"]["carport"];
    ASSERT_EQ(carport.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const Place& slot = scene.places[i];
        EXPECT_EQ(slot.place, static_cast<std::int32_t>(i));
        EXPECT_EQ(slot.ownerUid, uid_);
        // The game keys the places by text, "0" to "3", while the decoded park holds them by
        // index.
        const Json::Value& truthSlot = carport[std::to_string(i)];
        // The owner of the place and the owner of the car on it are different fields. On a free
        // place the car's owner is empty in both the decoded slot and the game's state.
        EXPECT_EQ(slot.carOwnerUid, truthSlot["user_info"]["uid"].asString()) << i;
        EXPECT_EQ(slot.carOwnerName, truthSlot["user_info"]["name"].asString()) << i;
    }

    Friend user;
    user.uid = uid_;
    // The same answer is decoded a second time by another decoder, and both have to give the same
    // name and gold.
    DecodeUser(envelope.root, user);
    ASSERT_TRUE(DecodeCardCounts(envelope.root, user));
    EXPECT_EQ(user.name, scene.name);
    EXPECT_EQ(user.gold, scene.gold);
    const Json::Value& cards = truth["data"]["package"]["props"]["props"];
    // The cards are found by their prop numbers: 24 for doubleCards, 48 for deconfisCards and 50
    // for tryCarCards.
    EXPECT_EQ(user.doubleCards, cards["24"]["num"].asInt());
    EXPECT_EQ(user.deconfisCards, cards["48"]["num"].asInt());
    EXPECT_EQ(user.tryCarCards, cards["50"]["num"].asInt());

    FriendList friends;
    ASSERT_TRUE(DecodeFriends(envelope.root, friends));
    const Json::Value& truthFriends = truth["data"]["friend"];
    ASSERT_EQ(friends.size(), truthFriends.size());
    ASSERT_GE(friends.size(), 100u);
    size_t chinese = 0;
    for (const auto& entry : friends) {
        const Json::Value& t = truthFriends[entry->uid];
        // Looking up an unknown uid gives a null value, whose fields would read as empty or 0.
        // This check makes such a friend fail clearly.
        ASSERT_TRUE(t.isObject()) << entry->uid;
        EXPECT_EQ(entry->name, t["name"].asString()) << entry->uid;
        EXPECT_EQ(entry->assets, t["assets"].asInt()) << entry->uid;
        EXPECT_EQ(entry->redVip, t["red_vip"].asInt()) << entry->uid;
        chinese += HasNonAscii(entry->name) ? 1 : 0;
    }
    // More than half of the names need Chinese text, at least 51 of 100, so that the comparisons
    // above really exercise it.
    EXPECT_GT(chinese, friends.size() / 2);
}

TEST_F(GameClientTest, AFriendsParkAndTheGarage) {
    OpenGame();
    AnswerEnvelope own;
    OwnScene(&own);
    FriendList friends;
    ASSERT_TRUE(DecodeFriends(own.root, friends));
    ASSERT_FALSE(friends.empty());

    // Every place of a few friends' parks matches the game's own view of it.
    size_t ownerNames = 0;
    for (size_t i = 0; i < 5 && i < friends.size(); ++i) {
        const std::string& friendUid = friends[i]->uid;
        const Park scene = FriendScene(friendUid);
        const Json::Value truth = game_.world->FriendScene(uid_, friendUid);
        EXPECT_EQ(scene.uid, friendUid);
        EXPECT_EQ(scene.name, friends[i]->name);
        const Json::Value& carport = truth["data"]["park"]["carport"];
        for (size_t p = 0; p < 4; ++p) {
            const Json::Value& t = carport[std::to_string(p)];
            EXPECT_EQ(scene.places[p].ownerUid, friendUid);
            EXPECT_EQ(scene.places[p].carOwnerUid, t["user_info"]["uid"].asString());
            EXPECT_EQ(scene.places[p].carOwnerName, t["user_info"]["name"].asString());
            if (!scene.places[p].carOwnerUid.empty()) {
                ++ownerNames;
                EXPECT_FALSE(scene.places[p].carName.empty());
                EXPECT_GE(scene.places[p].minutes, 0);
            }
        }
    }
    // If the parks visited were all empty, the checks on parked cars would pass without having
    // run.
    EXPECT_GT(ownerNames, 0u);

    const AnswerEnvelope cars = Call([&](std::string& a) { return action_.ShowCars(uid_, a); },
                                     "uid=" + uid_ + "&method=car.show");
    CarList myCars;
    ASSERT_TRUE(DecodeCars(cars.root, tables_.carTypeById, ServerNow(), myCars));
    const Json::Value truth = game_.world->ShowCars(uid_, uid_)["data"]["garage"];
    ASSERT_EQ(myCars.size(), truth.size());
    ASSERT_FALSE(myCars.empty());
    for (const auto& car : myCars) {
        const Json::Value& t = truth[std::to_string(car->garageId)];
        ASSERT_TRUE(t.isObject()) << car->garageId;
        const auto model = tables_.carTypeById.find(car->carId);
        // Ends the test before the iterator is used, since a car of unknown model has no entry to
        // read.
        ASSERT_NE(model, tables_.carTypeById.end()) << car->carId;
        EXPECT_EQ(car->name, model->second->name);
        EXPECT_EQ(car->rate, model->second->rate);
        EXPECT_EQ(car->nowPark, t["park_info"]["now_park"].asString());
        EXPECT_EQ(car->parkTime, t["park_info"]["park_time"].asInt());
        EXPECT_GE(car->earned, 0);
        // The upper bound follows from the model's rate: a car with rate 10 may have earned at
        // most 14400.
        EXPECT_LE(car->earned, car->rate * 720 * 2);
    }
}

TEST_F(GameClientTest, EveryOtherMethodInItsExactForm) {
    OpenGame();
    AnswerEnvelope own;
    const Park mine = OwnScene(&own);
    FriendList friends;
    ASSERT_TRUE(DecodeFriends(own.root, friends));
    const AnswerEnvelope garage = Call([&](std::string& a) { return action_.ShowCars(uid_, a); },
                                       "uid=" + uid_ + "&method=car.show");
    CarList myCars;
    ASSERT_TRUE(DecodeCars(garage.root, tables_.carTypeById, ServerNow(), myCars));
    ASSERT_FALSE(myCars.empty());

    const AnswerEnvelope guide =
        Call([&](std::string& a) { return action_.ShowDailyGuide(a); }, "method=daily_guide.show");
    EXPECT_EQ(guide.root["daily_guide"]["is_sign_in"].asInt(), 0);
    Call([&](std::string& a) { return action_.SignIn(a); }, "method=daily_guide.sign_in");
    // The second sign-in on the same day has to be refused, so expectOk is false and the code is
    // compared here instead.
    const AnswerEnvelope again = Call([&](std::string& a) { return action_.SignIn(a); },
                                      "method=daily_guide.sign_in", false);
    EXPECT_EQ(again.mc, sandbox::kMcAlreadySignedIn);
    EXPECT_EQ(AnswerErrorText(again.mc, tables_.messageByCode),
              "错误： " + sandbox::GameMessage(sandbox::kMcAlreadySignedIn) + "  code：" +
                  std::to_string(sandbox::kMcAlreadySignedIn));

    const AnswerEnvelope report =
        Call([&](std::string& a) { return action_.FindReport(a); }, "method=friend.find_report");
    // The ranking may be empty at this point. The loop checks only the entries that are there.
    for (const auto& sighting : DecodeReportRanking(report.root)) {
        EXPECT_FALSE(sighting.friendUid.empty());
    }

    // Parking: a free standard place in the park of a friend who lists the user back.
    const Car& car = *myCars.front();
    Place target;
    for (const auto& entry : friends) {
        // Passes over the friend in whose park the car already stands and friends who do not list
        // the user.
        if (entry->uid == car.nowPark || !game_.world->Lists(entry->uid, uid_)) {
            continue;
        }
        const Park scene = FriendScene(entry->uid);
        // Place 0 is left out of the search. The empty owner uid doubles as the sign that nothing
        // has been found yet, because a decoded place has its owner filled in.
        for (size_t p = 1; p < 4 && target.ownerUid.empty(); ++p) {
            if (scene.places[p].carOwnerUid.empty()) {
                target = scene.places[p];
            }
        }
        if (!target.ownerUid.empty()) {
            break;
        }
    }
    ASSERT_FALSE(target.ownerUid.empty());
    // A prop number of 0 is sent as an empty "props=", while 24 in the refused call below is sent
    // as "props=24". The escapes %2E and %5F belong to the exact form.
    const AnswerEnvelope placed =
        Call([&](std::string& a) { return action_.PlaceCar(0, target, car, a); },
             "props=&method=park%2Eplacing&place=" + std::to_string(target.place) +
                 "&garage%5Fid=" + std::to_string(car.garageId) + "&uid=" + target.ownerUid);
    EXPECT_TRUE(placed.root["user"].isMember("gold"));
    // The park is fetched again, so the check rests on what the game now reports and not on the
    // answer to the placing.
    const Park parked = FriendScene(target.ownerUid);
    EXPECT_EQ(parked.places[target.place].carOwnerUid, uid_);
    EXPECT_EQ(parked.places[target.place].carName, car.name);
    EXPECT_EQ(parked.places[target.place].carOwnerName, mine.name);

    // The same car into the user's own park is refused with a code the table names.
    Place ownPlace = mine.places[1];
    const AnswerEnvelope refused =
        Call([&](std::string& a) { return action_.PlaceCar(24, ownPlace, car, a); },
             "props=24&method=park%2Eplacing&place=1&garage%5Fid=" + std::to_string(car.garageId) +
                 "&uid=" + uid_,
             false);
    EXPECT_NE(refused.mc, 0);
    // The exact code is left open, but it has to be one for which the configuration has a message.
    EXPECT_EQ(tables_.messageByCode.count(refused.mc), 1u);

    // For this call and the two after it only the request's form and a readable answer count.
    // Whether the game accepts them depends on its state, so the code is ignored.
    Call([&](std::string& a) { return action_.SaveParts(target.place, a); },
         "idx=" + std::to_string(target.place) + "&method=almanac.save_parts", false);
    Call([&](std::string& a) { return action_.TicketCar(mine.places[2], true, a); },
         "type=1&place=2&method=friend.stick_bill", false);
    Call([&](std::string& a) { return action_.ReportCar(parked.places[1], target.ownerUid, a); },
         "place=1&method=friend.report&uid=" + target.ownerUid, false);
    const AnswerEnvelope card = Call([&](std::string& a) { return action_.UseProp(a); },
                                     "prop_id=48&method=props.props_use", false);
    EXPECT_TRUE(card.mc == 0 || tables_.messageByCode.count(card.mc) == 1) << card.mc;

    // The two CGI scripts carry the token instead of the client values.
    std::string answer;
    // Sent without Call(), because these requests go to other paths and have no client part to
    // compare. They also leave calls_ alone.
    ASSERT_TRUE(action_.GetVipGift(answer));
    auto request = sandbox_->Requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target,
              "/cgi-bin/parker_user_vipgift?action=1&output=1&callback=PARKER.MESSAGE.giftCallback&"
              "g_tk=" +
                  std::to_string(session_.token()));
    EXPECT_NE(answer.find("PARKER.MESSAGE.giftCallback("), std::string::npos) << answer;

    // The first argument is the colour and the second the model, seen as "color" and "carno" in
    // the body.
    ASSERT_TRUE(action_.UsePropCgi(1, tables_.carTypeList.front()->carId, answer));
    request = sandbox_->Requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/cgi-bin/parker_props_use?g_tk=" + std::to_string(session_.token()));
    EXPECT_EQ(request.body, "item=50&subitem=50&subtype=2&uid=50&color=1&carno=" +
                                std::to_string(tables_.carTypeList.front()->carId));
    EXPECT_NE(answer.find("QQHOME"), std::string::npos) << answer;
    // The client's own counter has to match the fixture's, which also shows that the two CGI
    // requests above are not counted.
    EXPECT_EQ(action_.callCount, calls_);
}

TEST_F(GameClientTest, ACarLongParkedCanBeFoundAndReported) {
    OpenGame();
    // Nine hours are 540 minutes, past the 480 that the search below asks for. The clock has to
    // move before OwnScene(), so that the new server time is the one used to work out how long
    // cars have been parked.
    clock_->Advance(9 * 3600);
    AnswerEnvelope own;
    OwnScene(&own);
    FriendList friends;
    ASSERT_TRUE(DecodeFriends(own.root, friends));
    std::set<std::string> friendUids;
    for (const auto& entry : friends) {
        friendUids.insert(entry->uid);
    }
    const AnswerEnvelope found =
        Call([&](std::string& a) { return action_.FindReport(a); }, "method=friend.find_report");
    const auto sightings = DecodeReportRanking(found.root);
    ASSERT_FALSE(sightings.empty());
    bool reported = false;
    for (const auto& sighting : sightings) {
        // Checked for each sighting, also after one has been reported, which is why the loop goes
        // on instead of breaking off.
        EXPECT_EQ(friendUids.count(sighting.friendUid), 1u) << sighting.friendUid;
        // A sighting without a park cannot be visited, and the user's own park is passed over.
        if (reported || sighting.parkUid.empty() || sighting.parkUid == uid_) {
            continue;
        }
        const Park park = FriendScene(sighting.parkUid);
        for (size_t p = 1; p < 4 && !reported; ++p) {
            const Place& slot = park.places[p];
            // The ranking names a friend and a park but no place, so the place is found by the
            // car's owner. It also has to have been occupied for at least 480 minutes.
            if (slot.carOwnerUid != sighting.friendUid || slot.minutes < 480) {
                continue;
            }
            const AnswerEnvelope answer =
                Call([&](std::string& a) { return action_.ReportCar(slot, sighting.parkUid, a); },
                     "place=" + std::to_string(slot.place) +
                         "&method=friend.report&uid=" + sighting.parkUid,
                     false);
            // This one refusal depends on whom the park's owner lists, so the search goes on to
            // the next place or sighting. Another nonzero code fails the check below.
            if (answer.mc == sandbox::kMcNotOnOwnersList) {
                continue;
            }
            EXPECT_EQ(answer.mc, 0) << AnswerErrorText(answer.mc, tables_.messageByCode);
            reported = true;
        }
    }
    // Guards against a run in which no car qualified or each report met that refusal, when the
    // check for code 0 would never have been reached.
    EXPECT_TRUE(reported);
}

}  // namespace
}  // namespace kelvarin
