/*
 * Keeps the hosts and the skey text behind one mutex and hands out copies, so a reader holds no
 * reference into state that another thread replaces.
 */
#include "transport/platform_session.h"

#include <utility>

#include "transport/gtk.h"

namespace kelvarin {

PlatformSession::PlatformSession(Services services) : services_(std::move(services)) {}

Services PlatformSession::services() const {
    std::lock_guard lock(mutex_);
    return services_;
}

void PlatformSession::SetServices(const Services& services) {
    std::lock_guard lock(mutex_);
    services_ = services;
}

std::string PlatformSession::skeyText() const {
    std::lock_guard lock(mutex_);
    return skeyText_;
}

void PlatformSession::SetSkeyText(std::string skey) {
    std::lock_guard lock(mutex_);
    skeyText_ = std::move(skey);
}

std::string PlatformSession::ReadSkeyCookie() {
    // Each accessor takes the lock for itself; mutex_ is not recursive, so holding it across these
    // calls would deadlock.
    const std::string url = "http://" + services().accountCheckHost;
    std::string text = cookies_.Read(url, "skey");
    if (const auto at = text.find('@'); !text.empty() && at != std::string::npos) {
        text.erase(0, at);
    }
    SetSkeyText(text);
    // Empty text gives 5381, the hash's start value, not 0.
    SetToken(ComputeGtk(text));
    return text;
}

}  // namespace kelvarin
