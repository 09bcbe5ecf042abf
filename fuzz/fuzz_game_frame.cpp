// The application frame's answer with the three open credentials.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "game/bootstrap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    std::string openid;
    std::string openkey;
    std::string pfkey;
    if (kelvarin::ParseFrameAnswer(answer, openid, openkey, pfkey)) {
        if (!kelvarin::IsValidUtf8(openid) || !kelvarin::IsValidUtf8(openkey) ||
            !kelvarin::IsValidUtf8(pfkey)) {
            __builtin_trap();
        }
        // Whatever the platform hands out, the canvas path stays one path with its parameters.
        const std::string path = kelvarin::AppCanvasPath(openid, openkey, pfkey);
        if (path.find_first_of("# \r\n") != std::string::npos ||
            path.find('?', 2) != std::string::npos ||
            std::count(path.begin(), path.end(), '&') != 8 ||
            std::count(path.begin(), path.end(), '=') != 9) {
            __builtin_trap();
        }
    }
    return 0;
}
