#pragma once

#include <filesystem>
#include <vector>

#include "gui/common/alert_sound.h"

namespace kelvarin::gui::test {

// Records what would have been played.
class FakeAlertSound final : public AlertSound {
public:
    void Play(const std::filesystem::path& file) override { played.push_back(file); }
    std::vector<std::filesystem::path> played;
};

}  // namespace kelvarin::gui::test
