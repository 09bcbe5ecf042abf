#pragma once

#include <cstdint>

namespace kelvarin {

// Answer codes of the game that the engine acts on beyond logging them.
constexpr std::int32_t kMcParkOwnerNotFriend = 301;  // parking: the park's owner is no friend
constexpr std::int32_t kMcNotOnOwnersFriends = 501;  // reporting: not on the car owner's list
constexpr std::int32_t kMcLoginRequired = 100;       // any call: the platform's login has ended

}  // namespace kelvarin
