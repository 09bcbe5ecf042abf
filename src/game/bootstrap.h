#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "game/game_api.h"

namespace kelvarin {

// Opening the game the way the platform's page opens it: the application frame hands out
// the three open credentials, the canvas page (loaded with them) carries the values every
// later API call echoes, and the game is told that its client has loaded.

// The application frame's credentials. Uses a request of its own. False on a transport
// failure, an answer without a brace pair, text that is not JSON, a "ret" other than 0, or
// a "data" member that is not an object; missing credentials read as empty texts. When given,
// sessionRefused tells whether the frame answered with a "ret" other than 0: the platform no
// longer knows the login (or its token), and only a new login gets the credentials.
bool GetFrameCredentials(const PlatformSession& session, std::string& openid, std::string& openkey,
                         std::string& pfkey, bool* sessionRefused = nullptr);

// The canvas page with the credentials, and its "var app_env" values. Uses a request of its
// own. False on a transport failure, a page without "var app_env" (or starting with it) or
// without a "{" and a "}" after it; a key that is missing leaves its output empty (0).
bool GetAppCanvas(const PlatformSession& session, const std::string& openid,
                  const std::string& openkey, const std::string& pfkey, std::string& uid,
                  std::string& clientVersion, std::int32_t& serverTime);

// The load-end report, the first API call of a session.
bool ReportLoadEnd(GameApi& action);

// The text between the next two double quotes after the first occurrence of key anywhere
// in text (even inside a longer word), converted from the legacy code page; when the key is
// a quoted name, its closing quote is skipped. False (value untouched) when key or either
// quote is missing.
bool QuotedValueAfter(std::string_view text, std::string_view key, std::string& value);

// The request paths and the parsing halves of the first two steps, separately for tests.
// drawn is the random 0..32767 of the "r=0.%d" value.
std::string FrameCredentialsPath(std::int32_t token, int drawn);
std::string AppCanvasPath(const std::string& openid, const std::string& openkey,
                          const std::string& pfkey);
bool ParseFrameAnswer(std::string_view answer, std::string& openid, std::string& openkey,
                      std::string& pfkey, bool* sessionRefused = nullptr);
bool ParseCanvasPage(std::string_view page, std::string& uid, std::string& clientVersion,
                     std::int32_t& serverTime);

}  // namespace kelvarin
