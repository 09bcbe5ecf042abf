/*
 * Checks how the game's JSON answers become parks, cars, users, friends, report sightings and
 * result codes, and how the server's clock is followed. Most tests build an answer as text, parse
 * it with the legacy parser and compare the decoded fields; the times are measured against a fixed
 * kNow. Many cases decode twice into the same object, because what a second answer clears and what
 * it leaves alone is part of the contract. The server time test works on an offset shared by the
 * whole process, so it resets that before and after.
 */
#include "game/decoders.h"

#include <gtest/gtest.h>

#include <limits>

#include "game/answer_envelope.h"
#include "game/legacy_json.h"
#include "game/server_time.h"
#include "transport/codepage.h"

namespace kelvarin {
namespace {

// Passed to the decoders as the current time, so minutes and earnings come out the same on every
// run.
constexpr std::int64_t kNow = 1300000000;

Json::Value Parse(const std::string& text) {
    Json::Value root;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. A
    // bad text fails the test but still returns a root.
    EXPECT_TRUE(ParseLegacyJson(text, root)) << text;
    return root;
}

// One carport member with a car parked `minutesAgo` before kNow.
std::string Carport(const std::string& carId, std::int64_t minutesAgo,
                    const std::string& ownerUid = "O1", const std::string& ownerName = "owner",
                    const std::string& props = "[]") {
    // carId and props go in as raw JSON, so the caller supplies the quotes: "\"7\"" is a text and
    // 7 would be a number. A negative minutesAgo gives a time after kNow, for example -2 gives
    // kNow + 120.
    return "{\"car_id\":" + carId + ",\"park_time\":" + std::to_string(kNow - minutesAgo * 60) +
           ",\"color\":4,\"props\":" + props + ",\"user_info\":{\"uid\":\"" + ownerUid +
           "\",\"name\":\"" + ownerName + "\"}}";
}

// Both user and friend_user are present, so the own flag alone decides which one is read. The
// carport is inserted as it stands and need not be an object. extraData lands inside data, right
// after park, and must begin with a comma unless it is empty.
std::string SceneAnswer(const std::string& carport, const std::string& extraData = "") {
    return R"({"mc":0,"user":{"uid":"U1","name":"me","gold":5,"car_num":2,"exp":7,"level":3,)"
           R"("last_login_time":99},"friend_user":{"uid":"F9","name":"friend","gold":1},)"
           R"("data":{"park":{"carport":)" +
           carport + "}" + extraData + "}}";
}

// Holds two car models and one park that lives through the whole test. carTypes_ points at the
// sedan_ and jeep_ members, so it is valid just as long as the fixture.
class SceneTest : public ::testing::Test {
protected:
    SceneTest() {
        sedan_.carId = 7;
        sedan_.name = "桑塔纳";
        sedan_.rate = 3;
        jeep_.carId = 8;
        jeep_.name = "吉普";
        jeep_.rate = 5;
        carTypes_ = {{7, &sedan_}, {8, &jeep_}};
    }

    // Decodes over the previous contents of scene_, which is what lets the tests see what
    // survives. The returned park is a copy and does not change with later calls.
    Park Decode(const std::string& answer, bool own = true) {
        DecodeScene(Parse(answer), own, carTypes_, kNow, scene_);
        return scene_;
    }

    Car sedan_;
    Car jeep_;
    CarTypeById carTypes_;
    Park scene_;
};

// Names are ordered as text, so "10" comes before "2". The index in places is the position in that
// order, while slot.place keeps the number from the name: index 1 holds place 10 here.
TEST_F(SceneTest, PlacesFollowTheTextOrderOfTheirNames) {
    const Park scene = Decode(SceneAnswer(
        R"({"1":{"car_id":"0"},"2":{"car_id":"0"},"3":{"car_id":"0"},"10":{"car_id":"0"}})"));
    std::vector<std::int32_t> places;
    for (const auto& slot : scene.places) {
        places.push_back(slot.place);
        EXPECT_EQ(slot.ownerUid, "U1");
    }
    EXPECT_EQ(places, (std::vector<std::int32_t>{1, 10, 2, 3}));
}

// Covers a stay over the 12-hour cap, one under it and one that begins in the future. The first
// car has stood 800 minutes but earns for 720, so 720 * 3 = 2160; the second earns 30 * 5 = 150.
TEST_F(SceneTest, AParkedCarGetsItsFiguresAndOwner) {
    const std::string gbkName = WideToAnsi("张三");
    const Park scene = Decode(SceneAnswer("{\"0\":" + Carport("\"7\"", 800, "O1", "王五") +
                                          ",\"1\":" + Carport("\"8\"", 30, "O2", gbkName) +
                                          ",\"2\":" + Carport("\"7\"", 10, "O3", "\\u674e\\u56db") +
                                          ",\"3\":" + Carport("\"7\"", -2) + "}"));
    EXPECT_EQ(scene.uid, "U1");
    EXPECT_EQ(scene.name, "me");
    EXPECT_EQ(scene.gold, 5);
    EXPECT_EQ(scene.carNum, 2);
    EXPECT_EQ(scene.exp, 7);
    EXPECT_EQ(scene.level, 3);
    EXPECT_EQ(scene.lastLoginTime, 99);
    EXPECT_EQ(scene.occupied, 4);

    const Place& first = scene.places[0];
    EXPECT_EQ(first.carOwnerUid, "O1");
    EXPECT_EQ(first.carOwnerName, "王五");  // raw UTF-8
    EXPECT_EQ(first.carName, "桑塔纳");
    EXPECT_EQ(first.carId, 7);
    EXPECT_EQ(first.color, 4);
    EXPECT_EQ(first.minutes, 800);
    EXPECT_EQ(first.earned, 720 * 3);  // earnings stop at 12 hours

    EXPECT_EQ(scene.places[1].carOwnerName, "张三");  // legacy bytes
    EXPECT_EQ(scene.places[1].earned, 30 * 5);
    EXPECT_EQ(scene.places[2].carOwnerName, "李四");  // escapes
    EXPECT_EQ(scene.places[3].minutes, -2);           // parked "in the future"
}

TEST_F(SceneTest, APlaceWithoutACarReadsFree) {
    Decode(SceneAnswer("{\"0\":" + Carport("\"7\"", 100) + ",\"1\":" + Carport("\"8\"", 100) +
                       ",\"2\":" + Carport("\"7\"", 100) + "}"));
    // Set by hand to show that freeing a place clears these marks as well as the car's own fields.
    scene_.places[0].scheduled = true;
    scene_.places[0].reported = true;
    // Freed, a car_id sent as a number, and no car_id at all.
    const Park scene = Decode(SceneAnswer(R"({"0":{"car_id":"0"},"1":{"car_id":7},"2":{}})"));
    EXPECT_EQ(scene.occupied, 0);
    for (size_t i = 0; i < 3; ++i) {
        const Place& slot = scene.places[i];
        EXPECT_EQ(slot.carOwnerUid, "") << i;
        EXPECT_EQ(slot.carOwnerName, "") << i;
        EXPECT_EQ(slot.carName, "") << i;
        EXPECT_EQ(slot.carId, 0) << i;
        EXPECT_EQ(slot.minutes, 0) << i;
        EXPECT_EQ(slot.earned, 0) << i;
        EXPECT_FALSE(slot.scheduled || slot.reported || slot.isProtected) << i;
        EXPECT_EQ(slot.place, static_cast<std::int32_t>(i));
    }
}

// The card is found by its item number wherever it stands in props, here in second position. Its
// state belongs to the car: when another car without a card is decoded into the place, the flag
// and both times must go, or the newcomer would look protected.
TEST_F(SceneTest, TheAntiTicketCardGoesWithItsCar) {
    const std::string card =
        R"([{"item_no":"24"},{"item_no":"48","start_time":100,"end_time":200}])";
    Decode(SceneAnswer("{\"0\":" + Carport("\"7\"", 10, "O1", "a", card) + "}"));
    EXPECT_TRUE(scene_.places[0].isProtected);
    EXPECT_EQ(scene_.places[0].protectStart, 100);
    EXPECT_EQ(scene_.places[0].protectEnd, 200);

    // Another car stands there now, without a card.
    Decode(SceneAnswer("{\"0\":" + Carport("\"8\"", 5, "O2", "b") + "}"));
    EXPECT_FALSE(scene_.places[0].isProtected);
    EXPECT_EQ(scene_.places[0].protectStart, 0);
    EXPECT_EQ(scene_.places[0].protectEnd, 0);
    EXPECT_EQ(scene_.places[0].carOwnerUid, "O2");

    // item_no given as a number is no card.
    Decode(SceneAnswer("{\"0\":" + Carport("\"8\"", 5, "O2", "b", R"([{"item_no":48}])") + "}"));
    EXPECT_FALSE(scene_.places[0].isProtected);
}

TEST_F(SceneTest, PlacesTheAnswerDoesNotMentionKeepTheirContents) {
    Decode(SceneAnswer("{\"0\":" + Carport("\"7\"", 10) + ",\"1\":" + Carport("\"7\"", 10) +
                       ",\"2\":" + Carport("\"7\"", 10) + ",\"3\":" + Carport("\"7\"", 10, "O4") +
                       "}"));
    // Two members: the last two places stay as they were; a fifth member is ignored.
    Decode(SceneAnswer(R"({"0":{"car_id":"0"},"1":{"car_id":"0"}})"));
    EXPECT_EQ(scene_.places[3].carOwnerUid, "O4");
    // occupied counts the cars found in this answer, not those still held in places. It is 0 here
    // although place 3 keeps its old car.
    EXPECT_EQ(scene_.occupied, 0);
    // The car stands only in the fifth member, so it must neither fill a place nor be counted.
    Decode(SceneAnswer("{\"0\":{},\"1\":{},\"2\":{},\"3\":{},\"4\":" + Carport("\"7\"", 1) + "}"));
    EXPECT_EQ(scene_.places[3].carOwnerUid, "");
    EXPECT_EQ(scene_.occupied, 0);

    // A carport that is no object leaves every place alone.
    Decode(SceneAnswer("{\"0\":" + Carport("\"7\"", 10, "O5") + "}"));
    Decode(SceneAnswer(R"([{"car_id":"0"}])"));
    // The array is not decoded place by place: the old car remains, yet occupied has already gone
    // back to 0.
    EXPECT_EQ(scene_.places[0].carOwnerUid, "O5");
    EXPECT_EQ(scene_.occupied, 0);
}

// Without a model there is no rate or name to apply. The owner, the id and the 20 minutes are new,
// but the name and the earnings stay from the first decode: 10 minutes * 3 = 30.
TEST_F(SceneTest, AModelMissingFromTheTableKeepsThePlacesName) {
    Decode(SceneAnswer("{\"0\":" + Carport("\"7\"", 10) + "}"));
    const Park scene = Decode(SceneAnswer("{\"0\":" + Carport("\"99\"", 20, "O7") + "}"));
    EXPECT_EQ(scene.places[0].carOwnerUid, "O7");
    EXPECT_EQ(scene.places[0].carId, 99);
    EXPECT_EQ(scene.places[0].minutes, 20);
    EXPECT_EQ(scene.places[0].carName, "桑塔纳");
    EXPECT_EQ(scene.places[0].earned, 30);
}

TEST_F(SceneTest, TheParkProtectionIsReadFromTheOwnSceneOnly) {
    const std::string protect =
        R"(,"widget_used":{"props":{"protect":{"start_time":10,"end_time":86410}}})";
    Decode(SceneAnswer("{}", protect));
    EXPECT_TRUE(scene_.protect);
    EXPECT_EQ(scene_.protectStart, 10);
    EXPECT_EQ(scene_.protectEnd, 86410);
    // An own scene without the widget takes the protection down again.
    Decode(SceneAnswer("{}"));
    EXPECT_FALSE(scene_.protect);

    // The flag was already down, so this shows that a friend's scene does not raise it, not that
    // it would clear it.
    const Park friendScene = Decode(SceneAnswer("{}", protect), false);
    EXPECT_FALSE(friendScene.protect);
    EXPECT_EQ(friendScene.uid, "F9");
    EXPECT_EQ(friendScene.name, "friend");
}

TEST(CarDecoding, ModelsFromTheConfiguration) {
    // Kept as a copy: Parse returns a temporary, and a reference to its member would dangle after
    // this statement.
    const Json::Value models = Parse(R"({"cars_config":{
        "12":{"name":"\u5954\u9a70","gold":30000,"type":6,"revenue":12,"color":[1,3,5],"dcolor":3},
        "x":{"name":"cheap","revenue":4,"color":"1,2"},
        "-3":{"revenue":-12,"color":[]}}})")["cars_config"];
    const Car benz = DecodeCarType("12", models["12"]);
    EXPECT_EQ(benz.carId, 12);
    EXPECT_EQ(benz.name, "奔驰");
    EXPECT_EQ(benz.price, 30000);
    EXPECT_EQ(benz.type, 6);
    // The rate is scaled down from revenue and drops the fraction: 12 gives 2, 4 gives 0 and -12
    // gives -2.
    EXPECT_EQ(benz.rate, 2);
    EXPECT_EQ(benz.colors, "1,3,5");
    EXPECT_EQ(benz.dcolor, 3);

    // A key that is not a number gives id 0, and colors sent as a text instead of an array are
    // left empty.
    const Car cheap = DecodeCarType("x", models["x"]);
    EXPECT_EQ(cheap.carId, 0);
    EXPECT_EQ(cheap.rate, 0);
    EXPECT_EQ(cheap.colors, "");
    EXPECT_EQ(DecodeCarType("-3", models["-3"]).rate, -2);

    // Only the name, price, type and rate carry over from the model. The id, the color list and
    // dcolor stay at their defaults, and a null model gives an empty car instead of a crash.
    const Car own = InitCarFromType(&benz);
    EXPECT_EQ(own.name, "奔驰");
    EXPECT_EQ(own.price, 30000);
    EXPECT_EQ(own.type, 6);
    EXPECT_EQ(own.rate, 2);
    EXPECT_EQ(own.carId, 0);
    EXPECT_EQ(own.colors, "");
    EXPECT_EQ(own.dcolor, 0);
    EXPECT_EQ(InitCarFromType(nullptr).name, "");
}

// At rate 5 the cap is 720 * 5 = 3600, so 13 hours earn no more than exactly 12. Doubling comes
// after the cap, which is why the card brings 7200. There is no lower bound: a start 10 minutes
// ahead gives -50. The card counts only when its number is a text inside an array.
TEST(CarDecoding, EarningsStopAtTwelveHoursAndDoubleWithTheCard) {
    struct Case {
        const char* name;
        std::int64_t minutesAgo;
        const char* props;
        std::int32_t earned;
    };
    const Case cases[] = {
        {"30 minutes", 30, "[]", 150},
        {"30 minutes, double card", 30, R"([{"item_no":"48"},{"item_no":"24"}])", 300},
        {"13 hours", 13 * 60, "null", 3600},
        {"13 hours, double card", 13 * 60, R"([{"item_no":"24"}])", 7200},
        {"exactly 12 hours", 12 * 60, "[]", 3600},
        {"card number as a number", 30, R"([{"item_no":24}])", 150},
        {"props not an array", 30, R"({"a":{"item_no":"24"}})", 150},
        {"parked in the future", -10, "[]", -50},
    };
    for (const auto& c : cases) {
        const std::string text =
            std::string(R"({"car_id":"8","color":2,"cartype":4,)") +
            R"("report_times":3,"props":)" + c.props + R"(,"park_info":{"park_time":)" +
            std::to_string(kNow - c.minutesAgo * 60) +
            R"(,"now_port":2,"now_park":"P1","last_port":1,"last_park":"P0"}})";
        Car car;
        // The answer holds no rate, so the car must have its own before it is decoded or the
        // earnings cannot be worked out.
        car.rate = 5;
        DecodeCar(Parse(text), kNow, car);
        EXPECT_EQ(car.earned, c.earned) << c.name;
        EXPECT_EQ(car.carId, 8) << c.name;
        EXPECT_EQ(car.nowPort, 2);
        EXPECT_EQ(car.nowPark, "P1");
        EXPECT_EQ(car.lastPort, 1);
        EXPECT_EQ(car.lastPark, "P0");
        EXPECT_EQ(car.color, 2);
        EXPECT_EQ(car.cartype, 4);
        EXPECT_EQ(car.reportCount, 3);
    }
}

// The garage id comes from the member name, and 20 stands before 3, so the list is not sorted by
// number. A car whose model is unknown is still listed, with its id but without a name or
// earnings. The known one has stood 600 seconds, so it earns 10 * 5 = 50.
TEST(CarDecoding, TheGarageInAnswerOrder) {
    Car jeep;
    jeep.carId = 8;
    jeep.name = "吉普";
    jeep.rate = 5;
    const CarTypeById carTypes = {{8, &jeep}};
    const std::string answer = R"({"mc":0,"data":{"garage":{
        "20":{"car_id":"8","park_info":{"park_time":)" +
                               std::to_string(kNow - 600) + R"(}},
        "3":{"car_id":"77","park_info":{"park_time":)" +
                               std::to_string(kNow - 600) + R"(}}}}})";
    CarList cars;
    ASSERT_TRUE(DecodeCars(Parse(answer), carTypes, kNow, cars));
    ASSERT_EQ(cars.size(), 2u);
    EXPECT_EQ(cars[0]->garageId, 20);
    EXPECT_EQ(cars[0]->name, "吉普");
    EXPECT_EQ(cars[0]->earned, 50);
    EXPECT_EQ(cars[1]->garageId, 3);
    EXPECT_EQ(cars[1]->carId, 77);
    EXPECT_EQ(cars[1]->name, "");
    EXPECT_EQ(cars[1]->earned, 0);

    // A missing garage is a valid answer for no cars and empties the list. A garage of the wrong
    // kind is a failure and must leave the list alone; the car pushed in between is there to prove
    // it.
    EXPECT_TRUE(DecodeCars(Parse(R"({"data":{}})"), carTypes, kNow, cars));
    EXPECT_TRUE(cars.empty());
    cars.push_back(std::make_unique<Car>());
    EXPECT_FALSE(DecodeCars(Parse(R"({"data":{"garage":[1]}})"), carTypes, kNow, cars));
    EXPECT_EQ(cars.size(), 1u);
}

TEST(UserDecoding, TheOwnFiguresFriendsAndCards) {
    const std::string answer = "{\"user\":{\"uid\":\"U1\",\"name\":\"" + WideToAnsi("我") +
                               R"(","gold":12.7,"exp":"5","red_vip":2,"yellow_vip":1,)"
                               R"("car_num":4,"level":9,"assets":800,"park_status":1},)"
                               R"("data":{"friend":{"F2":{"name":"\u8d75\u516d","gold":3,)"
                               R"("assets":900,"exp":4,"red_vip":1,"park_status":"full"},)"
                               R"("F1":{"name":"b","park_status":0,"level":5,"car_num":3}},)"
                               R"("package":{"props":{"props":{"24":{"num":3},"50":{"num":1},)"
                               R"("7":{"num":9}}}}}})";
    const Json::Value root = Parse(answer);
    Friend user;
    // These three fields are preset because the answer does not contain them, so decoding must not
    // reset them.
    user.uid = "kept";
    user.rank = 4;
    user.deconfisCards = 6;
    DecodeUser(root, user);
    EXPECT_EQ(user.uid, "kept");
    EXPECT_EQ(user.rank, 4);
    EXPECT_EQ(user.name, "我");
    // Numbers are read by kind: 12.7 loses its fraction, while exp sent as the text "5" reads as
    // 0.
    EXPECT_EQ(user.gold, 12);
    EXPECT_EQ(user.exp, 0);
    EXPECT_EQ(user.redVip, 2);
    EXPECT_EQ(user.yellowVip, 1);
    EXPECT_EQ(user.carNum, 4);
    EXPECT_EQ(user.level, 9);
    EXPECT_EQ(user.assets, 800);
    EXPECT_TRUE(user.parkFull);

    // Each count is taken from its own item number, 24 for the double cards and 50 for the try-car
    // cards. Item 7 matches none of the fields checked here.
    ASSERT_TRUE(DecodeCardCounts(root, user));
    EXPECT_EQ(user.doubleCards, 3);
    EXPECT_EQ(user.deconfisCards, 6);  // not in the answer: kept
    EXPECT_EQ(user.tryCarCards, 1);
    EXPECT_FALSE(DecodeCardCounts(Parse(R"({"data":{"package":{"props":{"props":[]}}}})"), user));

    FriendList friends;
    ASSERT_TRUE(DecodeFriends(root, friends));
    ASSERT_EQ(friends.size(), 2u);
    // Friends come out in the text order of their uids, so F1 is first although the answer names
    // F2 first.
    EXPECT_EQ(friends[0]->uid, "F1");
    EXPECT_EQ(friends[0]->name, "b");
    EXPECT_FALSE(friends[0]->parkFull);
    // level and car_num are present in F1's entry but are not taken over for friends, so both stay
    // 0.
    EXPECT_EQ(friends[0]->level, 0);
    EXPECT_EQ(friends[0]->carNum, 0);
    EXPECT_EQ(friends[1]->uid, "F2");
    EXPECT_EQ(friends[1]->name, "赵六");
    EXPECT_EQ(friends[1]->assets, 900);
    EXPECT_EQ(friends[1]->gold, 3);
    EXPECT_EQ(friends[1]->exp, 4);
    EXPECT_EQ(friends[1]->redVip, 1);
    // Any of the shown non-zero forms marks a full park: the text "full" here, the number 1 for
    // the user above. The number 0 does not.
    EXPECT_TRUE(friends[1]->parkFull);
    // A friend member of the wrong kind fails and keeps the two friends decoded before.
    EXPECT_FALSE(DecodeFriends(Parse(R"({"data":{"friend":"none"}})"), friends));
    EXPECT_EQ(friends.size(), 2u);
}

// Each row gives the park's uid at index 1 and the other uid at index 3; a shorter row leaves the
// latter empty. F1 adds two sightings and F3 two more, from its null and its last row, while the
// bare number 5 is skipped. F2 and F4 hold no list and add none.
TEST(ReportDecoding, EverySightingOfTheRanking) {
    const auto sightings = DecodeReportRanking(Parse(R"({"data":{"ranking":{
        "F1":[["x","P1","y","Q1"],["x","P2"]],
        "F2":"skipped",
        "F3":[5,null,["x",7]],
        "F4":null}}})"));
    ASSERT_EQ(sightings.size(), 4u);
    EXPECT_EQ(sightings[0].friendUid, "F1");
    EXPECT_EQ(sightings[0].parkUid, "P1");
    EXPECT_EQ(sightings[0].otherUid, "Q1");
    EXPECT_EQ(sightings[1].parkUid, "P2");
    EXPECT_EQ(sightings[1].otherUid, "");
    EXPECT_EQ(sightings[2].friendUid, "F3");  // a null element counts, with empty uids
    EXPECT_EQ(sightings[2].parkUid, "");
    EXPECT_EQ(sightings[3].friendUid, "F3");
    EXPECT_EQ(sightings[3].parkUid, "");  // a number is no uid
    EXPECT_TRUE(DecodeReportRanking(Parse(R"({"data":{"ranking":5}})")).empty());
    // When the ranking is an array, the position stands in for the friend's uid, so the first
    // entry gets "0".
    EXPECT_EQ(DecodeReportRanking(Parse(R"({"data":{"ranking":[[[0,"P"]]]}})"))[0].friendUid, "0");
}

// A code that is missing, null or a text counts as 0, which means success. Fractions are cut off
// and true reads as 1. Only a text that is not JSON makes the parse itself fail.
TEST(AnswerEnvelope, TheResultCode) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {R"({"mc":0})", 0}, {R"({})", 0},         {R"({"mc":"5"})", 0},  {R"({"mc":null})", 0},
        {R"({"mc":5})", 5}, {R"({"mc":5.7})", 5}, {R"({"mc":true})", 1}, {R"([1])", 0},
    };
    for (const auto& [text, code] : cases) {
        AnswerEnvelope envelope;
        ASSERT_TRUE(ParseAnswer(text, envelope)) << text;
        EXPECT_EQ(envelope.mc, code) << text;
        EXPECT_EQ(envelope.ok(), code == 0) << text;
    }
    AnswerEnvelope envelope;
    EXPECT_FALSE(ParseAnswer("<html>busy</html>", envelope));

    const MessageByCode messages = {{5, "不是好友"}};
    // A known code shows its message and number; an unknown one falls back to the general busy
    // text without the number.
    EXPECT_EQ(AnswerErrorText(5, messages), "错误： 不是好友  code：5");
    EXPECT_EQ(AnswerErrorText(6, messages), "错误：服务器忙！");
}

// The offset is local time minus server time. The first plausible time is taken at any distance,
// and later ones at once if they move the offset by at most a day. A larger move is only
// remembered, and it takes effect when the next answer agrees with it.
TEST(ServerTime, TheOffsetFollowsTheOwnSceneButNoSingleOddAnswer) {
    constexpr std::int64_t kLocal = 1765848600;
    constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kDay = 86400;
    struct Step {
        const char* name;
        std::int64_t serverTime;  // received at kLocal
        std::int64_t offset;      // in force afterwards
    };
    // The order of the steps matters, since each starts from the state the last one left. The jump
    // to kLocal + kDay replaces the remembered one from a day and a second back, and the time 30
    // seconds later confirms it, giving -kDay - 30. The last step moves the offset from there to
    // -30, exactly one day, and needs no confirmation.
    const Step steps[] = {
        {"the first time is taken as it is", kLocal - 3 * kDay, 3 * kDay},
        {"a small move is taken", kLocal - 3 * kDay - 700, 3 * kDay + 700},
        {"missing", 0, 3 * kDay + 700},
        {"negative", -5, 3 * kDay + 700},
        {"the smallest", kIntMin, 3 * kDay + 700},
        {"before the game could exist", 1000, 3 * kDay + 700},
        {"decades ahead, once", kIntMax, 3 * kDay + 700},
        {"good again: the odd one is forgotten", kLocal - 3 * kDay - 600, 3 * kDay + 600},
        {"a day and a second back, once", kLocal - 4 * kDay - 601, 3 * kDay + 600},
        {"another jump is no confirmation of it", kLocal + kDay, 3 * kDay + 600},
        {"the same jump again is", kLocal + kDay + 30, -kDay - 30},
        {"a move of exactly a day is taken at once", kLocal + 30, -30},
    };
    ResetServerTime();
    for (const Step& step : steps) {
        ApplyServerTime(static_cast<std::int32_t>(step.serverTime), kLocal);
        EXPECT_EQ(serverTimeOffset.load(), step.offset) << step.name;
        // The server's time goes on with the local clock: ten seconds later locally is ten seconds
        // later there.
        EXPECT_EQ(ServerNow(kLocal + 10), kLocal + 10 - step.offset) << step.name;
    }

    // After a reset nothing is known: the first time counts again, however far.
    ResetServerTime();
    EXPECT_EQ(serverTimeOffset.load(), 0);
    // The same value was held back in the table above because an offset was already known. Here it
    // is the first, so it is taken and gives 1765848600 - 2147483647 = -381635047.
    ApplyServerTime(kIntMax, kLocal);
    EXPECT_EQ(serverTimeOffset.load(), kLocal - kIntMax);
    // Leaves no offset behind for the tests that run after this one in the same process.
    ResetServerTime();
}

}  // namespace
}  // namespace kelvarin
