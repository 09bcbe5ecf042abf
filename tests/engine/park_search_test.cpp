// The park search on its own: which parks it looks at, in what order, what it chooses and
// where the next search starts, with the looks answered from a table.
#include "engine/park_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kelvarin {
namespace {

struct World {
    FriendList friends;
    std::map<std::string, int> taken;   // standard places taken in each park (0 to 3)
    std::set<std::string> unreachable;  // parks whose look fails
    std::set<std::string> skipped;
    std::vector<std::string> looks;
    std::vector<std::string> skips;

    // Friends are added in the order given, and cursor positions count along that order from 0:
    // position 1 is the second park listed.
    explicit World(const std::vector<std::pair<std::string, int>>& parks) {
        for (const auto& [uid, cars] : parks) {
            auto entry = std::make_unique<Friend>();
            entry->uid = uid;
            friends.push_back(std::move(entry));
            taken[uid] = cars;
        }
    }

    // Supplies the three callbacks of a search: look at a park, ask whether it is skipped, and
    // take note of a full one. They capture this, so the World must stay in place while the search
    // runs.
    ParkSearchSteps Steps() {
        return {[this](const std::string& uid) -> std::optional<Park> {
                    // Noted before the failure check, so a look that gets no answer still counts
                    // as a look.
                    looks.push_back(uid);
                    if (unreachable.count(uid) != 0) {
                        return std::nullopt;
                    }
                    Park park;
                    park.uid = uid;
                    // Fills places from 1 upwards and leaves the love place 0 free. With 2 taken,
                    // places 1 and 2 are occupied and 3 is open; any non-empty owner would do.
                    for (int p = 1; p <= taken[uid]; ++p) {
                        park.places[static_cast<size_t>(p)].carOwnerUid = "9";
                    }
                    park.occupied = taken[uid];
                    return park;
                },
                [this](const std::string& uid) { return skipped.count(uid) != 0; },
                [this](const std::string& uid) { skips.push_back(uid); }};
    }
};

// Each case gives the parks with their cars, a starting cursor, and the expected looks, choice and
// next cursor. The next cursor normally rests on the chosen park; after a park with one car it
// steps back by one, so finding "2" at position 1 gives 0. If nothing has room, it ends at the
// last position looked at.
TEST(ParkSearchTest, WalksFromTheCursorAndSaysWhereTheNextSearchStarts) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> parks;
        std::set<std::string> skipped;
        std::set<std::string> unreachable;
        ParkSearchCursor start;
        std::string lastPark;
        std::vector<std::string> looks;
        std::string chosen;  // empty: none
        ParkSearchCursor next;
        std::vector<std::string> fullMarked;
    };
    const Case cases[] = {
        {"from the cursor",
         {{"1", 2}, {"2", 2}, {"3", 2}},
         {},
         {},
         {1, false},
         "",
         {"2"},
         "2",
         {1, false},
         {}},
        {"a full park is marked, left out and passed",
         {{"1", 2}, {"2", 3}, {"3", 2}},
         {},
         {},
         {1, false},
         "",
         {"2", "3"},
         "3",
         {2, false},
         {"2"}},
        {"few cars: the next search starts one earlier",
         {{"1", 2}, {"2", 1}, {"3", 2}},
         {},
         {},
         {1, false},
         "",
         {"2"},
         "2",
         {0, false},
         {}},
        {"at the last position: wraps to the first",
         {{"1", 2}, {"2", 2}, {"3", 2}},
         {},
         {},
         {2, false},
         "",
         {"1"},
         "1",
         {0, true},
         {}},
        {"the car's last park is not looked at",
         {{"1", 2}, {"2", 2}, {"3", 2}},
         {},
         {},
         {0, false},
         "1",
         {"2"},
         "2",
         {1, false},
         {}},
        {"a lost look goes on to the next park",
         {{"1", 2}, {"2", 2}, {"3", 2}},
         {},
         {"1"},
         {0, false},
         "",
         {"1", "2"},
         "2",
         {1, false},
         {}},
        {"skipped parks only once nothing else has room",
         {{"1", 3}, {"2", 2}, {"3", 3}},
         {"2"},
         {},
         {0, false},
         "",
         {"1", "3", "2"},
         "2",
         {1, false},
         {"1", "3"}},
        {"nothing with room",
         {{"1", 3}, {"2", 3}},
         {},
         {},
         {0, false},
         "",
         {"1", "2"},
         "",
         {1, false},
         {"1", "2"}},
    };
    for (const Case& c : cases) {
        // Built anew for each case, because a search marks friends as full and records its looks
        // in the World.
        World world(c.parks);
        world.skipped = c.skipped;
        world.unreachable = c.unreachable;
        const ParkSearchRules rules{AccountSettings{}, PlaceModes{}, "own", c.lastPark};
        const ParkSearchResult result = SearchPark(world.friends, rules, c.start, world.Steps());
        EXPECT_EQ(world.looks, c.looks) << c.name;
        EXPECT_EQ(result.park ? result.park->uid : "", c.chosen) << c.name;
        EXPECT_EQ(result.next.position, c.next.position) << c.name;
        EXPECT_EQ(result.next.wrapped, c.next.wrapped) << c.name;
        EXPECT_EQ(world.skips, c.fullMarked) << c.name;
        for (const auto& entry : world.friends) {
            // Checked for each friend both ways: the full ones must carry the mark and the others
            // must not.
            const bool marked = std::find(c.fullMarked.begin(), c.fullMarked.end(), entry->uid) !=
                                c.fullMarked.end();
            EXPECT_EQ(entry->parkFull, marked) << c.name << " " << entry->uid;
        }
        EXPECT_FALSE(result.whiteListEmpty) << c.name;
    }
}

TEST(ParkSearchTest, AnEmptyWhiteListLooksAtNothing) {
    // Both parks are empty, so a single look would find room; no look can only come from the list.
    World world({{"1", 0}, {"2", 0}});
    AccountSettings settings;
    // Only the white-list mode is switched on; the list itself is left at its default.
    settings.parkingListWhite = true;
    const ParkSearchRules rules{settings, PlaceModes{}, "own", ""};
    const ParkSearchResult result = SearchPark(world.friends, rules, {1, false}, world.Steps());
    EXPECT_TRUE(result.whiteListEmpty);
    EXPECT_FALSE(result.park);
    EXPECT_TRUE(world.looks.empty());
    // The cursor still wraps, as the search came to the list's end.
    EXPECT_EQ(result.next.position, 0);
    EXPECT_TRUE(result.next.wrapped);
}

// The free places are returned in the order they should be tried. Place 0 is the love place: with
// the first mode it comes ahead of the standard ones, and when it is wanted alone a taken one
// gives an empty result rather than falling back to places 1 to 3.
TEST(ParkSearchTest, APlacingTriesTheFreePlacesTheMoveMayTake) {
    struct Case {
        const char* name;
        std::vector<size_t> taken;
        PlaceModes modes;
        bool lovePlace;
        std::vector<size_t> places;
    };
    const Case cases[] = {
        {"standard places in order", {2}, {}, false, {1, 3}},
        {"the love place first when allowed", {1}, {true, false, false}, false, {0, 2, 3}},
        {"the love place alone when wanted", {}, {false, true, false}, true, {0}},
        {"a taken love place leaves nothing to try", {0}, {false, true, false}, true, {}},
        {"a full park", {1, 2, 3}, {}, false, {}},
    };
    for (const Case& c : cases) {
        // Only the owners are filled in and the occupied count is not, so the expected places have
        // to follow from the owners.
        Park park;
        for (const size_t p : c.taken) {
            park.places[p].carOwnerUid = "9";
        }
        EXPECT_EQ(PlacesToTry(park, c.modes, c.lovePlace), c.places) << c.name;
    }
}

}  // namespace
}  // namespace kelvarin
