#pragma once

#include <memory>
#include <vector>

#include "notify/notice_settings.h"
#include "notify/notifier.h"

namespace kelvarin::notify {

// One channel for each webhook, mail and command of the settings, numbered from 1 per kind.
std::vector<std::unique_ptr<NoticeChannel>> MakeChannels(const NoticeSettings& settings);

}  // namespace kelvarin::notify
