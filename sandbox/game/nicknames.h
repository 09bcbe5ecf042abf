#pragma once

#include <string>

#include "game/rng.h"

namespace kelvarin::sandbox {

// A player's nick (UTF-8) as players choose them: Chinese phrases, Latin handles, a few with
// brackets, quotes or a backslash. Every character exists in the legacy code page, so a name
// survives each of the game's text forms.
std::string MakeNickname(Rng& rng);

}  // namespace kelvarin::sandbox
