/*
 * Passes positive durations to the browser; zero, which would cancel a running vibration there, is
 * dropped.
 */
#include "platform/backends/web/web_haptics.hpp"

#include <emscripten/emscripten.h>

EM_JS(void, qm_vibrate, (int ms), {
    if (navigator.vibrate) navigator.vibrate(ms);
});

namespace qm {

void web_haptics::vibrate(int milliseconds) {
    if (milliseconds > 0) qm_vibrate(milliseconds);
}

}  // namespace qm
