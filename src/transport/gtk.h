#pragma once

#include <cstdint>
#include <string_view>

namespace kelvarin {

// The platform's anti-forgery token for a skey: djb2 over the bytes of skey taken as signed
// chars, masked to 31 bits.
std::int32_t ComputeGtk(std::string_view skey);

}  // namespace kelvarin
