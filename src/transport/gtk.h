#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvarin {

// The platform's anti-forgery token: 0 until the first sign-in, then a value in
// 0 .. 2147483647 derived from the skey login cookie. Written by the login flow, read by
// every request that carries a token.
extern std::atomic<std::int32_t> g_tk;

// djb2 over the bytes of skey taken as signed chars, masked to 31 bits. Sets g_tk and
// returns the value.
std::int32_t ComputeGtk(std::string_view skey);

// Reads the skey cookie that applies to the account-check host: "skey=value" reduced to the
// text from its first "@" (the value) when there is one, the whole cookie text otherwise,
// empty when the store has no such cookie. Keeps the result as the signed-in account's skey
// text (SkeyText) and computes g_tk from it; returns it.
std::string ReadSkeyCookie();

// Process-wide copy of the signed-in account's skey text, for the engine.
void SetSkeyText(std::string skey);
std::string SkeyText();

}  // namespace kelvarin
