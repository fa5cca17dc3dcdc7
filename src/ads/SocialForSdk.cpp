/*
 * Passes the social SDK's start-up and visibility events on to the game. On creation the component
 * either reports activation or starts initialisation, whose completion leads to InitCallback; the
 * visibility handler acts on the world's time scale, with or without a live component.
 */
#include "ads/SocialForSdk.hpp"

#include "platform/ads.hpp"

namespace game {

void SocialForSdk::reflect(qm::type_builder<SocialForSdk>& t) {
    t.op("InitCallback", &SocialForSdk::InitCallback).op("OnHideGame", &SocialForSdk::OnHideGame);
}

void SocialForSdk::awake() {
    qm::social_service* social = w().svc().social;
    if (!social) return;
    // A running SDK is not initialised again: a handler registered by an earlier awake reaches
    // this component through its fallback lookup.
    if (social->is_initialized()) {
        social->activate_app();
        return;
    }
    social->init(qm::while_alive(*this, [](SocialForSdk& s) { s.InitCallback(); }),
                 [&w = w(), id = id()](bool shown) {
                     // The SDK keeps this handler for the whole run; after a
                     // scene reload another SocialForSdk (or none) is there.
                     auto* s = w.get<SocialForSdk>(id);
                     if (!s) s = w.find_component<SocialForSdk>();
                     if (s)
                         s->OnHideGame(shown);
                     else
                         w.set_time_scale(shown ? 1.0f : 0.0f);
                 });
}

void SocialForSdk::InitCallback() {
    qm::social_service* social = w().svc().social;
    if (social && social->is_initialized())
        social->activate_app();
    else
        qm::log::line("Failed to Initialize the social SDK");
}

void SocialForSdk::OnHideGame(bool isGameShown) { w().set_time_scale(isGameShown ? 1.0f : 0.0f); }

}  // namespace game
