#include "transport/gtk.h"

#include <mutex>

#include "transport/cookie_store.h"
#include "transport/services.h"

namespace kelvarin {

std::atomic<std::int32_t> g_tk{0};

namespace {

std::mutex g_skeyMutex;
std::string g_skeyText;

}  // namespace

std::int32_t ComputeGtk(std::string_view skey) {
    std::uint32_t hash = 5381;
    for (const char c : skey) {
        if (c == '\0') {
            break;
        }
        // The platform adds each byte as a signed char: bytes from 0x80 lower the sum.
        const auto signedByte = static_cast<std::int32_t>(static_cast<signed char>(c));
        hash = hash * 33u + static_cast<std::uint32_t>(signedByte);
    }
    const auto token = static_cast<std::int32_t>(hash & 0x7FFFFFFFu);
    g_tk.store(token, std::memory_order_relaxed);
    return token;
}

std::string ReadSkeyCookie() {
    const std::string url = "http://" + CurrentServices().accountCheckHost;
    std::string text = ReadCookie(url, "skey");
    if (const auto at = text.find('@'); !text.empty() && at != std::string::npos) {
        text.erase(0, at);
    }
    SetSkeyText(text);
    ComputeGtk(text);
    return text;
}

void SetSkeyText(std::string skey) {
    std::lock_guard lock(g_skeyMutex);
    g_skeyText = std::move(skey);
}

std::string SkeyText() {
    std::lock_guard lock(g_skeyMutex);
    return g_skeyText;
}

}  // namespace kelvarin
