// The search of a move for a friend's park with room for the car.
#include "engine/park_search.h"

#include <algorithm>

#include "engine/friend_lists.h"

namespace kelvarin {

namespace {

// The free places of a park that a search may count on.
int FreePlaces(const Park& park, bool loveAllowed) {
    int free = 0;
    for (size_t p = loveAllowed ? 0 : 1; p < kPlacesPerPark; ++p) {
        free += park.places[p].carOwnerUid.empty() ? 1 : 0;
    }
    return free;
}

// One walk of a search over the friend list.
class Walk {
public:
    Walk(FriendList& friends, const ParkSearchRules& rules, const ParkSearchSteps& steps,
         ParkSearchCursor cursor)
        : friends_(friends), rules_(rules), steps_(steps), cursor_(cursor) {
        loveFirst_ = rules.modes.redFirst && !cursor.wrapped;
        // The search counts the love place only while the move may take it: once a red-first
        // search has wrapped, the move takes standard places alone, and a park whose only
        // free place is the love place would be chosen again at every retry without a car
        // moving.
        loveCounts_ = rules.modes.loveAllowed || loveFirst_;
    }

    // Walks the positions from `from` to the list's end; the first park with room, if any.
    std::optional<Park> From(size_t from) {
        for (size_t position = from; position < friends_.size(); ++position) {
            if (std::optional<Park> park = Examine(position)) {
                return park;
            }
        }
        return std::nullopt;
    }

    // Where the next search starts: at the last candidate this walk got to, or one before a
    // park it chose that held few cars.
    const ParkSearchCursor& Cursor() const { return cursor_; }

    // Parks found full or refused a short while ago are left out until a search has found
    // nothing without them.
    bool SkippedAny() const { return skippedAny_; }
    void StopHonouringSkips() { honourSkips_ = false; }

private:
    std::optional<Park> Examine(size_t position) {
        const AccountSettings& settings = rules_.settings;
        Friend& candidate = *friends_[position];
        if (candidate.parkFull || candidate.excluded || candidate.uid == rules_.lastPark ||
            candidate.uid == rules_.ownUid || ListHolds(settings.reportListIgnore, candidate.uid)) {
            return std::nullopt;
        }
        if (honourSkips_ && steps_.skipped(candidate.uid)) {
            skippedAny_ = true;
            return std::nullopt;
        }
        const bool listed = ListHolds(settings.parkingList, candidate.uid);
        if (settings.parkingListWhite ? !listed : listed) {
            return std::nullopt;
        }
        if (!settings.parkingListWhite) {
            cursor_.position = static_cast<std::int32_t>(position);
        }
        std::optional<Park> park = steps_.look(candidate.uid);
        if (!park) {
            return std::nullopt;
        }

        // Only the places this user may take count: a park whose love place is taken still
        // has room while one of its standard places is free.
        if (FreePlaces(*park, loveCounts_) == 0) {
            candidate.parkFull = true;
            steps_.skip(candidate.uid);
            return std::nullopt;
        }
        if ((loveFirst_ || rules_.modes.loveOnly) && !park->places[0].carOwnerUid.empty()) {
            return std::nullopt;
        }
        if (park->occupied < (loveCounts_ ? 1 : 2)) {
            // A park that held few cars before this one: the next search steps back one
            // position, to come by it again early.
            --cursor_.position;
        }
        return park;
    }

    FriendList& friends_;
    const ParkSearchRules& rules_;
    const ParkSearchSteps& steps_;
    ParkSearchCursor cursor_;
    bool loveFirst_ = false;
    bool loveCounts_ = false;
    bool honourSkips_ = true;
    bool skippedAny_ = false;
};

}  // namespace

PlaceModes WorkOutModes(const AccountSettings& settings, const Friend& user) {
    const bool red = user.redVip > 0;
    PlaceModes modes;
    modes.loveAllowed = settings.allowFreeGarage && !red;
    modes.redFirst = settings.redSlotFirst && red;
    modes.loveOnly = settings.justFreeGarage && modes.loveAllowed;
    return modes;
}

bool WantsLovePlace(const PlaceModes& modes, const ParkSearchCursor& cursor) {
    return (modes.redFirst && !cursor.wrapped) || modes.loveOnly;
}

ParkSearchResult SearchPark(FriendList& friends, const ParkSearchRules& rules,
                            ParkSearchCursor cursor, const ParkSearchSteps& steps) {
    ParkSearchResult result;
    if (!friends.empty()) {
        const auto count = static_cast<std::int32_t>(friends.size());
        if (cursor.position < 0 || cursor.position >= count - 1) {
            cursor.wrapped = true;
            cursor.position = 0;
        }
    }
    if (rules.settings.parkingListWhite && rules.settings.parkingList.empty()) {
        result.next = cursor;
        result.whiteListEmpty = true;
        return result;
    }

    Walk walk(friends, rules, steps, cursor);
    std::optional<Park> found = walk.From(static_cast<size_t>(std::max(cursor.position, 0)));
    if (!found) {
        found = walk.From(0);
    }
    if (!found && walk.SkippedAny()) {
        walk.StopHonouringSkips();
        found = walk.From(0);
    }
    result.next = walk.Cursor();
    result.park = std::move(found);
    return result;
}

std::vector<size_t> PlacesToTry(const Park& park, const PlaceModes& modes, bool lovePlace) {
    std::vector<size_t> places;
    if (lovePlace) {
        if (park.places[0].carOwnerUid.empty()) {
            places.push_back(0);
        }
        return places;
    }
    for (size_t p = 0; p < kPlacesPerPark; ++p) {
        if ((p == 0 && !modes.loveAllowed) || !park.places[p].carOwnerUid.empty()) {
            continue;
        }
        places.push_back(p);
    }
    return places;
}

}  // namespace kelvarin
