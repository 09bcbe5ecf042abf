#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/records.h"
#include "settings/account_settings.h"

namespace kelvarin {

// Which places a move may take, from the settings and the user's red diamond.
struct PlaceModes {
    bool loveAllowed = false;  // the love place counts besides the standard places
    bool redFirst = false;     // a red-diamond user looks for free love places first
    bool loveOnly = false;     // nothing but love places
};

PlaceModes WorkOutModes(const AccountSettings& settings, const Friend& user);

// Where the next search starts in the friend list, and whether the searches have come round
// to its start since the timers started: a red-first user then takes standard places.
struct ParkSearchCursor {
    std::int32_t position = 0;
    bool wrapped = false;
};

// Whether a move with these modes wants a free love place rather than a standard one.
bool WantsLovePlace(const PlaceModes& modes, const ParkSearchCursor& cursor);

// What one search goes by.
struct ParkSearchRules {
    AccountSettings settings;
    PlaceModes modes;
    std::string ownUid;
    std::string lastPark;  // the car's last park, which the game refuses
};

// What a search asks of the engine as it walks the friends: a look at a park (none when it
// could not be had), and the parks left out for a while after a move found them full or was
// refused there.
struct ParkSearchSteps {
    std::function<std::optional<Park>(const std::string& uid)> look;
    std::function<bool(const std::string& uid)> skipped;
    std::function<void(const std::string& uid)> skip;
};

struct ParkSearchResult {
    std::optional<Park> park;     // the park chosen, as looked at; none: no park has room
    ParkSearchCursor next;        // where the next search starts
    bool whiteListEmpty = false;  // the settings allow no park at all
};

// Walks the friends (largest assets first) from the cursor for a park with room, looking at
// each candidate in turn. A park found full gets its full mark and is skipped. Parks skipped
// a short while ago are looked at again only when the walk found nothing without them.
ParkSearchResult SearchPark(FriendList& friends, const ParkSearchRules& rules,
                            ParkSearchCursor cursor, const ParkSearchSteps& steps);

// The places of a chosen park a move tries, in order: the free love place alone when the move
// wants it, else the free places it may take. The move goes by the modes it started with,
// which a refresh of the user's figures during the search does not change.
std::vector<size_t> PlacesToTry(const Park& park, const PlaceModes& modes, bool lovePlace);

}  // namespace kelvarin
