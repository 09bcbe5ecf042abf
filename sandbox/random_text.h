#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvarin::sandbox {

// Session keys, check codes and captcha answers come from the system's secure generator:
// they are secrets of the session, unlike the simulated world, which follows the seed.
uint32_t SecureRandom(uint32_t bound);
std::string RandomText(std::string_view alphabet, size_t length);

}  // namespace kelvarin::sandbox
