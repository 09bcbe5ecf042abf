// The game's canvas page: the "var app_env" block and the quoted-value search.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "game/bootstrap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    std::string uid;
    std::string clientVersion;
    std::int32_t serverTime = 0;
    if (kelvarin::ParseCanvasPage(page, uid, clientVersion, serverTime) &&
        (!kelvarin::IsValidUtf8(uid) || !kelvarin::IsValidUtf8(clientVersion))) {
        __builtin_trap();
    }
    // A key of up to 15 bytes from the front of the input, searched in the rest.
    if (size > 0) {
        const size_t keyLength = std::min<size_t>(data[0] % 16, size - 1);
        std::string value;
        kelvarin::QuotedValueAfter(page.substr(1 + keyLength), page.substr(1, keyLength), value);
    }
    return 0;
}
