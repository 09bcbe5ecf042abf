#pragma once

#include <cstdint>
#include <string_view>

namespace kelvarin::sandbox {

// The anti-forgery token that the platform expects as g_tk for a session key: the djb2 hash
// of the key's bytes (taken as signed), cut to 31 bits.
int32_t PlatformToken(std::string_view skey);

}  // namespace kelvarin::sandbox
