/*
 * Holds the one process-wide ad configuration; setting it replaces all fields at once.
 */
#include "ads/ad_config.hpp"

namespace game {

namespace {
ad_config& settings() {
    static ad_config c;
    return c;
}
}  // namespace

const ad_config& ad_settings() { return settings(); }
void set_ad_settings(ad_config c) { settings() = std::move(c); }

}  // namespace game
