// The level and the figures each kind of engine line carries, which the journal filters on
// (journalctl -p warning) and a log collector indexes: the play is information with its
// figures, a fault the engine tries again a warning, what waits for the user an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine_test_access.h"
#include "small_world.h"

namespace kelvarin::test {
namespace {

std::string Describe(const LogEvent& event) {
    std::string text = std::string(LogLevelName(event.level)) + " " + event.message;
    for (const LogField& field : event.fields) {
        text += " " + field.name + "=";
        text += std::holds_alternative<std::int64_t>(field.value)
                    ? std::to_string(std::get<std::int64_t>(field.value))
                    : std::get<std::string>(field.value);
    }
    return text;
}

TEST(EngineLogLevelsTest, EachLineCarriesItsLevelAndTheEventsFigures) {
    struct Case {
        const char* name;
        std::function<void(SmallWorld&)> play;
        std::vector<std::string> expected;  // Describe() of lines that must be among the logged
    };
    const Case cases[] = {
        {"a move",
         [](SmallWorld& w) {
             w.AddFriend("111");
             w.parks["111"][0].ownerUid = "95";  // the love place taken
             Access(w.engine).MoveCar(w.AddCar(w.Now() - 7200));
         },
         {"info 【奥拓】换停到【好友111】家，换停收获30金，经验增加2 event=move car=奥拓 "
          "friend=好友111 place=standard gold=30 experience=2"}},
        {"a refused place, tried again elsewhere",
         [](SmallWorld& w) {
             Access(w.engine).messageByCode()[302] = "车位已被占用";
             w.AddFriend("111");
             w.placingCode["*:1"] = 302;
             Access(w.engine).MoveCar(w.AddCar(0));
         },
         {"warning 错误： 车位已被占用  code：302 event=game_error code=302",
          "warning 停车失败 code:302 event=park_refused code=302",
          "info 【奥拓】换停到【好友111】家，换停收获30金，经验增加2 event=move car=奥拓 "
          "friend=好友111 place=standard gold=30 experience=2"}},
        {"a move the user's settings forbid",
         [](SmallWorld& w) {
             w.AddFriend("111");
             w.account.Lock()->parkingListWhite = true;
             Access(w.engine).FindParkingFriend("");
         },
         {"error 停车白名单为空，请确认！"}},
        {"a ticket",
         [](SmallWorld& w) {
             ParkCarInOwnPark(w.engine, 1, "101");
             Access(w.engine).TicketAll();
         },
         {"info 贴了【车主101】的条，没收一半收入共40金，经验增加3 event=ticket owner=车主101 "
          "car=奥拓 share=half gold=40 experience=3",
          "info 一键贴条完成！"}},
    };
    for (const Case& c : cases) {
        SmallWorld w;
        c.play(w);
        std::vector<std::string> logged;
        for (const LogEvent& event : w.view.LogEvents()) {
            logged.push_back(Describe(event));
        }
        for (const std::string& line : c.expected) {
            EXPECT_NE(std::find(logged.begin(), logged.end(), line), logged.end())
                << c.name << ": missing " << line << "\nlogged:\n"
                << ::testing::PrintToString(logged);
        }
    }
}

}  // namespace
}  // namespace kelvarin::test
