#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game_install.h"
#include "game_test_client.h"
#include "sandbox.h"

namespace kelvarin::sandbox::test {

// 2025-12-16 09:30 in the game's time zone (UTC+8); the next game day begins 14.5 h later.
constexpr int64_t kStart = 1765848600;
constexpr int64_t kNextDay = 1765900800;

// A sandbox with the game installed on a clock the test moves.
class GameSandboxTest : public ::testing::Test {
protected:
    static SandboxOptions Options() {
        SandboxOptions options;
        options.port = 0;
        options.quiet = true;
        options.seed = 7;
        return options;
    }
    // Simulated owners leave the demo accounts' cars alone, so a test's figures are its own.
    static WorldRules Rules() {
        WorldRules rules;
        rules.npcTicketHumanPercent = 0;
        return rules;
    }

    void SetUp() override {
        game_ = InstallGame(sandbox_, clock_, {kFrameHost, kGameHost, kStaticHost}, Rules());
        ASSERT_TRUE(sandbox_.Start());
    }

    GamePlayer Open(const std::string& uin) {
        GamePlayer player(sandbox_, uin);
        EXPECT_TRUE(player.SignIn()) << uin;
        EXPECT_TRUE(player.OpenGame()) << uin;
        return player;
    }

    GameWorld& world() { return *game_.world; }

    Sandbox sandbox_{Options()};
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(kStart);
    GameInstallation game_;
};

// One place of a park.
struct Spot {
    std::string park;
    int place = -1;
};

// Game calls in the client's request forms.
Json::Value OwnScene(GamePlayer& player);
Json::Value Scene(GamePlayer& player, const std::string& uid);
Json::Value Cars(GamePlayer& player);
Json::Value Place(GamePlayer& player, const Spot& spot, int garageId,
                  const std::string& props = "");
Json::Value Stick(GamePlayer& player, int place, bool half);
Json::Value ReportCar(GamePlayer& player, const Spot& spot);
Json::Value UseCard(GamePlayer& player, int prop);

// The uids the player lists as friends, from the own scene.
std::vector<std::string> FriendUids(GamePlayer& player);
// A standard place (1-3) that is free in a friend's park where the player may park: the
// friend lists the player back and is none of `avoid`.
std::optional<Spot> FreeSpot(GamePlayer& player, GameWorld& world,
                             const std::vector<std::string>& avoid = {}, bool love = false);

}  // namespace kelvarin::sandbox::test
