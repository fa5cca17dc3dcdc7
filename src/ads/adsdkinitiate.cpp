#include "ads/adsdkinitiate.hpp"

#include "ads/ad_config.hpp"

namespace game {

void adsdkinitiate::reflect(qm::type_builder<adsdkinitiate>&) {}

void adsdkinitiate::awake() {
    qm::ad_network* ads = w().svc().ads;
    if (!ads) return;
    // The configuration it reports is of no use to the game.
    subs_.push_back(ads->sdk_initialized.subscribe([](const qm::ad_sdk_configuration&) {}));
    ads->set_sdk_key(ad_settings().sdk_key);
    ads->initialize();
}

}  // namespace game
