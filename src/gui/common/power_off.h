#pragma once

namespace kelvarin::gui {

// Turns the machine off, for the captcha prompt's last resort when nobody answers.
class PowerOff {
public:
    virtual ~PowerOff() = default;
    // Asks the system to power off; false when the request could not even be made.
    virtual bool Request() = 0;
};

// Asks systemd, without a shell in between.
class SystemPowerOff final : public PowerOff {
public:
    bool Request() override;
};

}  // namespace kelvarin::gui
