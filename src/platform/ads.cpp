/*
 * Stores both service pointers in the world and installs one end-of-frame hook, guarded by
 * sdk_pump. The hook rereads the pointers on each run, so a later attach can swap or detach
 * services.
 */
#include "platform/ads.hpp"

#include "platform/world.hpp"

namespace qm {

ad_network::~ad_network() = default;
social_service::~social_service() = default;

void ad_network::pump(world&) { queue_.pump(); }
void social_service::pump(world&) { queue_.pump(); }

void attach_services(world& w, ad_network* ads, social_service* social) {
    w.svc().ads = ads;
    w.svc().social = social;
    if (w.svc().sdk_pump) return;
    w.svc().sdk_pump = true;
    w.end_of_frame.push_back([](world& at) {
        if (ad_network* a = at.svc().ads) a->pump(at);
        if (social_service* s = at.svc().social) s->pump(at);
    });
}

}  // namespace qm
