#pragma once
// Vibration. Phones get a backend with a motor; the desktop and tests use
// null_haptics, which only notes the request. The web build's is
// backends/web/web_haptics, around the browser's navigator.vibrate.
#include <cstdint>

namespace qm {

class haptics {
public:
    virtual ~haptics();
    /// Runs the motor for `milliseconds` (ignored when <= 0 by real backends).
    virtual void vibrate(int milliseconds) = 0;
};

/// No motor: writes one info line per request and counts requests.
class null_haptics final : public haptics {
public:
    void vibrate(int milliseconds) override;
    /// Requests since creation.
    uint64_t calls() const { return calls_; }
    /// Milliseconds asked for by the latest request (0 before the first).
    int last_milliseconds() const { return last_ms_; }

private:
    uint64_t calls_ = 0;
    int last_ms_ = 0;
};

}  // namespace qm
