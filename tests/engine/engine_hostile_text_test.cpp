// Names and messages from the game that hold control characters: they must not forge log
// lines or drive the terminal of whoever watches the log.
#include <gtest/gtest.h>

#include <string>

#include "engine_test_access.h"
#include "small_world.h"

namespace kelvarin::test {
namespace {

const std::string kForgedLine = "\n[00:00:00] forged";
const std::string kTitleEscape = "\x1b]0;title\x07";
const std::string kReplacement = "\xef\xbf\xbd";

bool HoldsControlCharacter(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        // C1 in UTF-8: C2 80 .. C2 9F.
        if (byte == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            return true;
        }
    }
    return false;
}

TEST(EngineHostileTextTest, NamesFromTheGameReachRowsAndLogLinesWithoutControlCharacters) {
    SmallWorld w;
    Json::Value own = ScriptedGame::OwnScene(w.Now());
    own["data"]["friend"]["21"] = ScriptedGame::Friend(kForgedLine, 300);
    own["data"]["friend"]["22"] = ScriptedGame::Friend(kTitleEscape, 200);
    Json::Value& entry = own["data"]["park"]["carport"]["1"];
    entry["car_id"] = "7";
    entry["park_time"] = Json::Int64{w.Now() - 60 * 60};
    entry["user_info"]["uid"] = "22";
    entry["user_info"]["name"] = kTitleEscape + "\x1b[31m";  // and a colour
    w.answers["user.scene"] = own;
    Access(w.engine).RefreshUser();

    ASSERT_EQ(Inspect(w.engine).friendsByUid().count("21"), 1u);
    EXPECT_EQ(Inspect(w.engine).friendsByUid().at("21")->name, kReplacement + "[00:00:00] forged");
    EXPECT_EQ(Inspect(w.engine).friendsByUid().at("22")->name,
              kReplacement + "]0;title" + kReplacement);
    EXPECT_EQ(Inspect(w.engine).myPark().places[1].carOwnerName,
              kReplacement + "]0;title" + kReplacement + kReplacement + "[31m");

    Access(w.engine).TicketAll();
    const auto logs = w.view.Logs();
    ASSERT_FALSE(logs.empty());
    EXPECT_NE(logs.front().find("贴了【" + kReplacement + "]0;title"), std::string::npos)
        << logs.front();
    for (const std::string& line : logs) {
        EXPECT_FALSE(HoldsControlCharacter(line)) << line;
    }
}

TEST(EngineHostileTextTest, EveryLogLineIsCleanedWhateverItCarries) {
    SmallWorld w;
    // A line built from something that did not pass the game's text reading, such as a uid
    // taken from a member name.
    Access(w.engine).Log("好友" + kForgedLine + kTitleEscape + "\x7f");
    EXPECT_EQ(w.view.Logs(),
              std::vector<std::string>{"好友" + kReplacement + "[00:00:00] forged" + kReplacement +
                                       "]0;title" + kReplacement + kReplacement});
}

}  // namespace
}  // namespace kelvarin::test
