// The game's services as a browser and the program meet them: the application frame, the
// canvas page, the configuration file, the API's envelopes and text forms, the two scripts.
#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <zlib.h>

#include <set>

#include "game/game_json.h"
#include "game_test_fixture.h"

namespace kelvarin::sandbox::test {
namespace {

// Every text of the world exists in the legacy code page, so a sound UTF-8 text survives
// the round trip through it whole.
bool ValidUtf8(const std::string& text) {
    return FromGbk(ToGbk(text)) == text;
}

// Only upper-case digits count, so a lower-case digest fails even at the right length.
bool IsHex32(const std::string& text) {
    return text.size() == 32 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// Each refused case spoils one thing and leaves the rest right, which ties its code to one cause:
// -1 for the session key, -2 for g_tk, -3 for the application number.
TEST_F(GameSandboxTest, FrameHandsOutCredentialsOnlyToASignedInSessionWithItsToken) {
    GamePlayer player(sandbox_, "10001");
    ASSERT_TRUE(player.SignIn());
    // Key and token are read here, before the loop starts replacing the player's session key, so
    // the table keeps the values that belong to the real sign-in.
    const std::string goodKey = player.skey();
    const std::string goodToken = std::to_string(player.gtk());
    struct Case {
        const char* name;
        std::string skey;
        std::string query;
        int ret;
    };
    // Flipping the lowest bit with ^ 1 gives a token that is surely different yet still a
    // well-formed number (6 becomes 7, 7 becomes 6). The "12ab" and "+" cases show that a lenient
    // number parse is not enough: the text must be plain digits.
    const Case cases[] = {
        {"signed in, right token", goodKey, "appid=347&g_tk=" + goodToken, 0},
        {"no session key", "", "appid=347&g_tk=" + goodToken, -1},
        {"session key nobody was given", "@NotIssued", "appid=347&g_tk=" + goodToken, -1},
        {"wrong token", goodKey, "appid=347&g_tk=" + std::to_string(player.gtk() ^ 1), -2},
        {"token missing", goodKey, "appid=347", -2},
        {"token not a number", goodKey, "appid=347&g_tk=12ab", -2},
        {"token with a sign", goodKey, "appid=347&g_tk=+" + goodToken, -2},
        {"another application", goodKey, "appid=348&g_tk=" + goodToken, -3},
    };
    std::set<std::string> openkeys;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, good key included, so that no case runs with the key left behind by
        // the one before it.
        player.set_skey(c.skey);
        const Answer answer = player.Get(
            kFrameHost, "/cgi-bin/qzapps/appframe.cgi?qz_ver=6&pf=qzone&r=0.42&" + c.query);
        ASSERT_EQ(answer.status, 200);
        EXPECT_NE(answer.contentType.find("gbk"), std::string::npos);
        // rfind with start position 0 can match only at the very beginning, so this is a prefix
        // test. The answer is a script calling _Callback, not bare JSON, and ParseWrapped takes
        // the object out of it.
        EXPECT_EQ(answer.body.rfind("_Callback({", 0), 0u) << answer.body;
        EXPECT_EQ(answer.body.substr(answer.body.size() - 3), "});");
        const Json::Value object = ParseWrapped(answer.body);
        EXPECT_EQ(object["ret"].asInt(), c.ret);
        const Json::Value& data = object["data"];
        if (c.ret == 0) {
            EXPECT_TRUE(IsHex32(data["openid"].asString()));
            EXPECT_TRUE(IsHex32(data["openkey"].asString()));
            EXPECT_TRUE(IsHex32(data["pfkey"].asString()));
            openkeys.insert(data["openkey"].asString());
        } else {
            // A refusal must carry no key at all, not merely an empty one, and must explain
            // itself. The message is decoded from the legacy page because the answer is declared
            // as gbk.
            EXPECT_FALSE(data.isMember("openkey"));
            EXPECT_FALSE(FromGbk(object["msg"].asString()).empty());
        }
    }
    EXPECT_EQ(openkeys.size(), 1u);
}

TEST_F(GameSandboxTest, CanvasPageCarriesTheGameValuesForRedeemedCredentials) {
    GamePlayer player = Open("10001");
    EXPECT_EQ(player.uid(), world().UidOfAccount("10001"));
    EXPECT_EQ(player.uid(), "10010001");
    // The canvas token equals the clock's time at opening, and nothing has advanced the clock yet.
    EXPECT_EQ(player.token(), kStart);

    // The frame is asked directly because the test needs the raw openid, openkey and pfkey. The
    // second account's set supplies genuine values that belong to somebody else for the forged
    // cases below.
    const Answer frame = player.Get(
        kFrameHost, "/cgi-bin/qzapps/appframe.cgi?appid=347&g_tk=" + std::to_string(player.gtk()));
    const Json::Value data = ParseWrapped(frame.body)["data"];
    GamePlayer other = Open("10002");
    const Answer otherFrame = other.Get(
        kFrameHost, "/cgi-bin/qzapps/appframe.cgi?appid=347&g_tk=" + std::to_string(other.gtk()));
    const Json::Value otherData = ParseWrapped(otherFrame.body)["data"];
    EXPECT_NE(data["openid"], otherData["openid"]);

    // Requests go out through the first player's session whichever credentials are passed in. The
    // values are pasted in unescaped, which works because hex digits need no escaping in a query.
    auto canvas = [&](const std::string& openid, const std::string& openkey,
                      const std::string& pfkey) {
        return player.Get(kGameHost, "/?qz_height=950&openid=" + openid + "&openkey=" + openkey +
                                         "&pf=qzone&pfkey=" + pfkey +
                                         "&qz_ver=6&appcanvas=1&params=&via=QZ.MYAPP");
    };
    const std::string openid = data["openid"].asString();
    const std::string openkey = data["openkey"].asString();
    const std::string pfkey = data["pfkey"].asString();

    // Moving the clock separates this page load from the opening at kStart, so the times checked
    // below cannot be left over from it. It also shows that credentials still redeem 90 seconds
    // after they were handed out.
    clock_->Advance(90);
    const Answer page = canvas(openid, openkey, pfkey);
    EXPECT_NE(page.contentType.find("gbk"), std::string::npos);
    const size_t env = page.body.find("var app_env");
    ASSERT_NE(env, std::string::npos);
    EXPECT_GT(env, 0u);
    // Cuts out the object literal with both braces: with '{' at 100 and '}' at 180 the length is
    // 180 - 100 + 1 = 81. Searching only this block keeps QuotedAfter from finding the same word
    // elsewhere on the page. It relies on app_env holding no nested braces, since the first '}'
    // ends the cut.
    const std::string block = page.body.substr(
        page.body.find('{', env), page.body.find('}', env) - page.body.find('{', env) + 1);
    EXPECT_EQ(QuotedAfter(block, "uid"), "10010001");
    EXPECT_EQ(QuotedAfter(block, "client_version"), "1.1.57");
    EXPECT_EQ(QuotedAfter(block, "server_time"), std::to_string(kStart + 90));
    // Opening the game is the player's login as the game sees it.
    EXPECT_EQ(Scene(other, player.uid())["friend_user"]["last_login_time"].asInt64(), kStart + 90);

    struct Forged {
        const char* name;
        std::string openid, openkey, pfkey;
    };
    // The three values must belong together. Apart from the made-up key and the empty set, the
    // cases use values really issued, so checking that each one exists would not be enough to
    // refuse them.
    const Forged forged[] = {
        {"made-up key", openid, "0123456789ABCDEF0123456789ABCDEF", pfkey},
        {"another account's key", openid, otherData["openkey"].asString(), pfkey},
        {"wrong pfkey", openid, openkey, otherData["pfkey"].asString()},
        {"wrong openid", otherData["openid"].asString(), openkey, pfkey},
        {"nothing", "", "", ""},
    };
    for (const Forged& f : forged) {
        SCOPED_TRACE(f.name);
        const Answer refused = canvas(f.openid, f.openkey, f.pfkey);
        // A refusal is still an ordinary page with status 200, so only the absence of app_env
        // tells it from a successful one.
        EXPECT_EQ(refused.status, 200);
        EXPECT_EQ(refused.body.find("var app_env"), std::string::npos);
    }
}

TEST_F(GameSandboxTest, ConfigurationFileInflatesToTheCarModelsAndTheMessages) {
    // There is no SignIn here: the static host must serve the file to a browser without a session.
    GamePlayer player(sandbox_, "10001");
    // The version in the name is the client_version the canvas page announces, and the number
    // after the question mark must not stop the file from being found.
    const Answer file = player.Get(kStaticHost, "/app347/game_configs.1.1.57.bin?0.53417763");
    ASSERT_EQ(file.status, 200);
    // One mebibyte is the ceiling for the inflated file. Should the configuration outgrow it,
    // uncompress returns Z_BUF_ERROR and the assertion below fails; the remedy is a larger buffer
    // here.
    std::string text(1 << 20, '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    uLongf size = static_cast<uLongf>(text.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(text.data()), &size,
                         reinterpret_cast<const Bytef*>(file.body.data()),
                         static_cast<uLong>(file.body.size())),
              Z_OK);
    // Drops the unused zero bytes, which would otherwise reach the JSON parser after the
    // document's end.
    text.resize(size);
    // The cast matters where char is signed: a byte such as 0xB3 would be negative there and slip
    // under 0x80.
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
    })) << "every text of the file travels as \\u escapes";
    const Json::Value root = ParseJson(text);
    ASSERT_TRUE(root.isObject());

    const Json::Value& cars = root["cars_config"];
    ASSERT_TRUE(cars.isObject());
    EXPECT_GE(cars.size(), 40u);
    std::set<int> classes;
    for (const std::string& id : cars.getMemberNames()) {
        SCOPED_TRACE(id);
        const Json::Value& model = cars[id];
        // stoi throws on a key that does not start with a number, which fails the test as well.
        EXPECT_GT(std::stoi(id), 0);
        EXPECT_FALSE(model["name"].asString().empty());
        EXPECT_TRUE(ValidUtf8(model["name"].asString()));
        EXPECT_GT(model["gold"].asInt(), 0);
        // Integer division makes 5 the smallest revenue that passes: 5 / 5 is 1, while 4 / 5 is 0.
        EXPECT_GE(model["revenue"].asInt() / 5, 1);
        ASSERT_TRUE(model["color"].isArray());
        ASSERT_FALSE(model["color"].empty());
        // The default colour must be one of the listed ones. Json::Value equality compares types
        // too, so a dcolor written as the text "4" would not match the number 4.
        bool hasDefault = false;
        for (const Json::Value& color : model["color"]) {
            EXPECT_GE(color.asInt(), 1);
            EXPECT_LE(color.asInt(), 7);
            hasDefault = hasDefault || color == model["dcolor"];
        }
        EXPECT_TRUE(hasDefault);
        classes.insert(model["type"].asInt());
    }
    // Comparing whole sets catches both a class without any model and a class outside 1 to 13.
    EXPECT_EQ(classes, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(cars["40"]["name"].asString(), "试驾·青龙");

    const Json::Value& messages = root["app_msg_config"];
    EXPECT_EQ(messages["301"].asString(), "车位主人不是您的好友");
    EXPECT_EQ(messages["501"].asString(), "您不在车主的好友列表中，不能举报");
    for (const char* code :
         {"300", "302", "304", "305", "402", "403", "500", "600", "601", "700"}) {
        // A missing code reads as null, whose asString is empty, so this covers absent and blank
        // messages alike.
        EXPECT_FALSE(messages[code].asString().empty()) << code;
    }
}

TEST_F(GameSandboxTest, GameCallsNeedTheSessionKeyAndTheCanvasToken) {
    GamePlayer player = Open("10001");
    // Both are saved because the loop overwrites the player's own values; each case then sets the
    // pair anew.
    const int64_t token = player.token();
    const std::string skey = player.skey();
    struct Case {
        const char* name;
        std::string skey;
        int64_t token;
        std::string body;
        int mc;
    };
    // One fault per case again: 100 for the session key, 101 for the canvas token, 102 for the
    // method and 1 for a bad parameter. The percent-encoded case also proves decoding:
    // park%2Eplacing has to be read as park.placing, or the answer would be 102 and not 1.
    const Case cases[] = {
        {"a proper call", skey, token, "method=daily_guide.show", 0},
        {"no session key", "", token, "method=daily_guide.show", 100},
        {"unknown session key", "@NotIssued", token, "method=daily_guide.show", 100},
        {"token of no canvas", skey, token + 1, "method=daily_guide.show", 101},
        {"unknown method", skey, token, "method=garage.sell", 102},
        {"no method", skey, token, "type=0", 102},
        {"place not a number", skey, token,
         "props=&method=park%2Eplacing&place=x&garage%5Fid=1&uid=1", 1},
        {"ticket of an odd kind", skey, token, "type=2&place=1&method=friend.stick_bill", 1},
        {"scene of an odd kind", skey, token, "type=3&method=user.scene", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.set_skey(c.skey);
        player.set_token(c.token);
        const Json::Value answer = player.Call(c.body);
        // Refused calls come in the same JSON envelope as successful ones, so the client can read
        // mc in either case.
        ASSERT_TRUE(answer.isObject());
        EXPECT_EQ(answer["mc"].asInt(), c.mc);
        if (c.mc != 0) {
            EXPECT_FALSE(answer["msg"].asString().empty());
        }
    }
}

TEST_F(GameSandboxTest, OwnSceneSpeaksEachOfThePlatformsTextForms) {
    GamePlayer player = Open("10001");
    // The raw text is kept beside the parsed one because parsing hides the difference between an
    // escaped character and the same character written as bytes.
    const std::string raw = player.CallRaw("type=0&method=user.scene");
    const Json::Value scene = ParseJson(raw);
    ASSERT_EQ(scene["mc"].asInt(), 0);
    EXPECT_EQ(scene["server_time"].asInt64(), kStart);
    EXPECT_EQ(scene["daily_gift"]["gold"].asInt(), 200);

    // The user's own figures: legacy code page bytes.
    const Json::Value& user = scene["user"];
    EXPECT_EQ(user["uid"].asString(), "10010001");
    // The parser passes bytes through untouched, so the name is compared in the legacy page; the
    // raw search below confirms that no escape was involved.
    EXPECT_EQ(user["name"].asString(), ToGbk("停车小王"));
    EXPECT_NE(raw.find("\"name\":\"" + ToGbk("停车小王") + "\""), std::string::npos);
    EXPECT_EQ(user["red_vip"].asInt(), 2);
    EXPECT_EQ(user["car_num"].asInt(), 5);
    EXPECT_GT(user["assets"].asInt64(), user["gold"].asInt64());

    // The friends' names travel as escapes; the same players' names in their own scenes as
    // legacy bytes, and in the places of a park as UTF-8: all three must name the same person.
    const Json::Value& friends = scene["data"]["friend"];
    EXPECT_EQ(friends.size(), 151u);  // 150 simulated players and the other demo account
    EXPECT_EQ(FromGbk(Scene(player, "10010002")["friend_user"]["name"].asString()), "验证码测试");
    EXPECT_EQ(friends["10010002"]["name"].asString(), "验证码测试");
    // Looks for a literal backslash and u straight after the opening quote, which only an escaped
    // name can produce.
    EXPECT_NE(raw.find("\"name\":\"\\u"), std::string::npos);
    const Json::Value& carport = scene["data"]["park"]["carport"];
    // getMemberNames returns the keys in sorted order, so a plain vector can be compared. Places
    // are numbered from 0 and keyed by text.
    EXPECT_EQ(carport.getMemberNames(), (std::vector<std::string>{"0", "1", "2", "3"}));
    int guests = 0;
    for (const std::string& place : carport.getMemberNames()) {
        const Json::Value& spot = carport[place];
        // A car_id of "0" marks an empty place, which has no user to check.
        if (spot["car_id"].asString() == "0") {
            continue;
        }
        ++guests;
        SCOPED_TRACE(place);
        EXPECT_GT(std::stoi(spot["car_id"].asString()), 0);
        const std::string owner = spot["user_info"]["uid"].asString();
        const std::string utf8Name = spot["user_info"]["name"].asString();
        EXPECT_NE(raw.find("\"name\":" + QuoteText(utf8Name, TextForm::Utf8)), std::string::npos);
        // Stops here if the guest is no friend, since looking up an absent name would only yield
        // an empty one.
        ASSERT_TRUE(friends.isMember(owner));
        EXPECT_EQ(friends[owner]["name"].asString(), utf8Name);
        EXPECT_EQ(FromGbk(Scene(player, owner)["friend_user"]["name"].asString()), utf8Name);
        EXPECT_LE(spot["park_time"].asInt64(), kStart);
    }
    // Without a minimum, an empty park would pass the loop above with nothing checked.
    EXPECT_GE(guests, 2);

    const Json::Value& cards = scene["data"]["package"]["props"]["props"];
    EXPECT_EQ(cards["24"]["num"].asInt(), 3);
    EXPECT_EQ(cards["48"]["num"].asInt(), 2);
    EXPECT_EQ(cards["50"]["num"].asInt(), 1);
    EXPECT_FALSE(scene["data"]["widget_used"]["props"].isMember("protect"));
}

TEST_F(GameSandboxTest, CarListTellsWhereEachCarStands) {
    GamePlayer player = Open("10001");
    const Json::Value cars = Cars(player);
    ASSERT_EQ(cars["mc"].asInt(), 0);
    const Json::Value& garage = cars["data"]["garage"];
    ASSERT_EQ(garage.size(), 5u);
    int atHome = 0;
    int doubled = 0;
    for (const std::string& id : garage.getMemberNames()) {
        SCOPED_TRACE(id);
        const Json::Value& car = garage[id];
        const Json::Value& info = car["park_info"];
        EXPECT_TRUE(car["car_id"].isString());
        EXPECT_GT(car["cartype"].asInt(), 0);
        // Counts the cars fitted with item 24, the same number under which the scene lists three
        // cards.
        for (const Json::Value& prop : car["props"]) {
            doubled += prop["item_no"].asString() == "24" ? 1 : 0;
        }
        // now_port 0 means the car is parked nowhere, and the other fields must then be zero too.
        // Note that park_time is a number while now_park is text.
        if (info["now_port"].asInt() == 0) {
            ++atHome;
            EXPECT_EQ(info["park_time"].asInt64(), 0);
            EXPECT_EQ(info["now_park"].asString(), "0");
            continue;
        }
        // The park it names shows it in the place it names.
        EXPECT_EQ(info["now_park"], info["last_park"]);
        // now_port counts from 1 because 0 is taken by "at home", while the carport keys count
        // from 0: port 3 is found under "2".
        const Json::Value spot = Scene(
            player, info["now_park"].asString())["data"]["park"]["carport"]
                                                [std::to_string(info["now_port"].asInt() - 1)];
        EXPECT_EQ(spot["user_info"]["uid"].asString(), player.uid());
        EXPECT_EQ(spot["car_id"], car["car_id"]);
        EXPECT_EQ(spot["park_time"], info["park_time"]);
    }
    // With five cars and one at home, four have been compared with the parks they name.
    EXPECT_EQ(atHome, 1);
    EXPECT_EQ(doubled, 1);
}

TEST_F(GameSandboxTest, GiftScriptGrantsTheRedDiamondGiftOncePerDay) {
    GamePlayer red = Open("10001");
    GamePlayer plain = Open("10002");
    auto gift = [](GamePlayer& player, const std::string& callback, int32_t token) {
        return player
            .Get(kGameHost, "/cgi-bin/parker_user_vipgift?action=1&output=1&callback=" + callback +
                                "&g_tk=" + std::to_string(token))
            .body;
    };
    const std::string name = "PARKER.MESSAGE.giftCallback";
    // advance is added to the clock before the call, so the cases build on one another and must
    // stay in order. head is the start the answer must have, callback name included.
    struct Case {
        const char* name;
        GamePlayer* player;
        std::string callback;
        bool wrongToken;
        int64_t advance;
        std::string head;
        int daygift;
    };
    // A second claim the same day still reports "0" but with daygift 0. The clock then moves to
    // kNextDay, and by a further 86400 seconds before the last case, which is why that one earns a
    // gift again. A callback that is not a plain dotted name must not be echoed: the answer falls
    // back to the usual name, and the case leaves its result code open.
    const Case cases[] = {
        {"first of the day", &red, name, false, 0, name + "(\"0\",", 1},
        {"again that day", &red, name, false, 0, name + "(\"0\",", 0},
        {"next day", &red, name, false, kNextDay - kStart, name + "(\"0\",", 1},
        {"not a red-diamond member", &plain, name, false, 0, name + "(\"-2\",", 0},
        {"wrong token", &red, name, true, 0, name + "(\"-1\",", 0},
        {"a script for a name", &red, "alert(document.cookie)//", false, 0, name + "(\"", 0},
        {"another plain name", &red, "my.cb_2", false, 86400, "my.cb_2(\"0\",", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock_->Advance(c.advance);
        const std::string answer =
            gift(*c.player, c.callback, c.player->gtk() ^ (c.wrongToken ? 1 : 0));
        EXPECT_EQ(answer.rfind(c.head, 0), 0u) << answer;
        EXPECT_EQ(answer.substr(answer.size() - 2), ");");
        EXPECT_EQ(ParseWrapped(answer)["daygift"].asInt(), c.daygift);
    }
}

TEST_F(GameSandboxTest, TestDriveScriptAnswersInXml) {
    GamePlayer red = Open("10001");
    GamePlayer plain = Open("10002");
    // Returns code and message as a pair. It uses EXPECT and a -99 result because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    auto drive = [](GamePlayer& player, int color, int carno, bool wrongToken) {
        const Answer answer = player.Post(
            kGameHost,
            "/cgi-bin/parker_props_use?g_tk=" + std::to_string(player.gtk() ^ (wrongToken ? 1 : 0)),
            "item=50&subitem=50&subtype=2&uid=50&color=" + std::to_string(color) +
                "&carno=" + std::to_string(carno));
        EXPECT_NE(answer.contentType.find("xml"), std::string::npos);
        tinyxml2::XMLDocument document;
        document.Parse(answer.body.c_str(), answer.body.size());
        const tinyxml2::XMLElement* root = document.FirstChildElement("QQHOME");
        EXPECT_NE(root, nullptr) << answer.body;
        // -99 also stands in for a missing or non-numeric code attribute and matches no expected
        // code. The message is tested for null because a std::string must not be built from a null
        // pointer.
        return root == nullptr
                   ? std::make_pair(-99, std::string{})
                   : std::make_pair(
                         root->IntAttribute("code", -99),
                         std::string(root->Attribute("message") ? root->Attribute("message") : ""));
    };
    struct Case {
        const char* name;
        GamePlayer* player;
        int color;
        int carno;
        bool wrongToken;
        int code;
        const char* message;
    };
    // Order matters: the first player owns a single card. The refusals before the successful drive
    // must not spend it, and the drive must, so that the next try finds none. The last case runs
    // on the second player's own card and asks for a colour the model does not have.
    const Case cases[] = {
        {"wrong token", &red, 4, 40, true, -1, "非法请求"},
        {"a model on sale", &red, 2, 6, false, 2, "该车型不能试驾"},
        {"a model not on the market", &red, 6, 43, false, 2, "该车型不能试驾"},
        {"a test-drive model", &red, 7, 40, false, 0, "试驾成功！"},
        {"no card left", &red, 5, 41, false, 1, "已经没有试驾卡了"},
        {"a colour the model lacks", &plain, 99, 41, false, 0, "试驾成功！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [code, message] = drive(*c.player, c.color, c.carno, c.wrongToken);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(message, c.message);
    }
    // Finds the lent car by its cartype of 9 and returns a null value when the garage holds none,
    // which the expiry check below relies on.
    auto testCar = [](GamePlayer& player) {
        const Json::Value garage = Cars(player)["data"]["garage"];
        for (const std::string& id : garage.getMemberNames()) {
            if (garage[id]["cartype"].asInt() == 9) {
                return garage[id];
            }
        }
        return Json::Value();
    };
    // The car carries the model number and colour of the successful request, not those of the
    // refused ones around it.
    EXPECT_EQ(testCar(red)["car_id"].asString(), "40");
    EXPECT_EQ(testCar(red)["color"].asInt(), 7);
    EXPECT_EQ(testCar(plain)["car_id"].asString(), "41");
    EXPECT_EQ(testCar(plain)["color"].asInt(), 5);  // the model's own colour
    EXPECT_EQ(OwnScene(red)["data"]["package"]["props"]["props"]["50"]["num"].asInt(), 0);
    // A test-drive car is lent for three days.
    clock_->Advance(3 * 86400);
    EXPECT_TRUE(testCar(red).isNull());
    EXPECT_EQ(Cars(red)["data"]["garage"].size(), 5u);
}

TEST(GameJson, TextsTravelInTheFormTheirPlaceAsksFor) {
    struct Case {
        const char* name;
        std::string text;
        TextForm form;
        std::string written;
    };
    // Two cases deserve care. 乗 is the bytes 81 5C in the legacy page, and 5C is also the
    // backslash, so it is doubled to 81 5C 5C. U+1F697 needs a surrogate pair: less 0x10000 it is
    // 0xF697, whose upper bits 0x3D give d83d and lower ten bits 0x297 give de97. The legacy page
    // has no such character, hence the question mark.
    const Case cases[] = {
        {"quotes and backslashes", "A\"b\\c", TextForm::Legacy, "\"A\\\"b\\\\c\""},
        {"control characters", "a\nb\x01", TextForm::Escaped, "\"a\\nb\\u0001\""},
        {"legacy bytes", "中文", TextForm::Legacy, "\"" + ToGbk("中文") + "\""},
        {"a legacy character whose second byte is a backslash", "乗", TextForm::Legacy,
         "\"\x81\\\\\""},
        {"escapes", "中·文", TextForm::Escaped, "\"\\u4e2d\\u00b7\\u6587\""},
        {"beyond the basic plane", "\xF0\x9F\x9A\x97", TextForm::Escaped, "\"\\ud83d\\ude97\""},
        {"raw UTF-8", "中文", TextForm::Utf8, "\"中文\""},
        {"unrepresentable in the legacy page", "\xF0\x9F\x9A\x97", TextForm::Legacy, "\"?\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuoteText(c.text, c.form), c.written);
    }
    // A byte-wise reader gets the legacy bytes back whole.
    Json::Value object;
    // Chosen for its first character, whose second byte is a backslash: undoubled, it would be
    // read as the start of an escape and spoil the text.
    object["name"] = "乗车";
    // The function passed in picks the text form for each place in the document; this one answers
    // Legacy whatever the place.
    const std::string written =
        WriteGameJson(object, [](const std::vector<std::string>&) { return TextForm::Legacy; });
    EXPECT_EQ(ParseJson(written)["name"].asString(), ToGbk("乗车"));
}

}  // namespace
}  // namespace kelvarin::sandbox::test
