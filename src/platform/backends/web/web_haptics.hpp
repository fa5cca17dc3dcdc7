#pragma once
// Vibration through the browser's navigator.vibrate (phones' browsers that
// have it buzz; elsewhere, and on iOS, nothing happens).
#include "platform/haptics.hpp"

namespace qm {

class web_haptics final : public haptics {
public:
    void vibrate(int milliseconds) override;
};

}  // namespace qm
