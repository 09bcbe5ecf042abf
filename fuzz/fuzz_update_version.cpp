// The version document from the maker's site, fed arbitrary bytes: reading it must neither
// crash nor throw, whatever arrives.
#include <cstdint>
#include <string_view>

#include "update/update_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    kelvarin::ReadVersionDocument(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
