/*
 * Turns sprite names into RGBA pixels, either ahead of time on a worker thread or on demand. One
 * mutex-guarded state holds the running batch and the finished images. Both prefetch and take
 * first fold the running batch into the finished ones, blocking until it is done, so at most one
 * batch is in flight.
 */
#include "sprites.hpp"

#include <algorithm>
#include <future>
#include <map>
#include <mutex>

#include <stb_image.h>

#include "ui.hpp"
#include "world.hpp"

namespace qm::sprites {
namespace {

std::string file_of(const std::string& name) {
    // "coin" and "coin.png" both end as coin.png; the size test keeps size() - 4 from wrapping on
    // short names.
    std::string path = sprite_dir() + "/" + name;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) path += ".png";
    return path;
}

image decode(const std::string& name) {
    image out;
    int n = 0;
    // The 4 forces four channels whatever the file holds, which the size computed below relies on.
    unsigned char* px = stbi_load(file_of(name).c_str(), &out.width, &out.height, &n, 4);
    if (!px) return {};
    out.rgba.assign(px, px + static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
    stbi_image_free(px);
    return out;
}

using batch = std::map<std::string, image>;

struct state {
    std::mutex m;
    std::future<batch> pending;
    batch ready;
};

state& st() {
    static state s;
    return s;
}

// Moves a finished prefetch into `ready`. Called with the lock held.
void settle(state& s) {
    if (!s.pending.valid()) return;
    // get() leaves the future invalid, so a batch is merged only once.
    for (auto& [name, img] : s.pending.get()) s.ready[name] = std::move(img);
}

}  // namespace

void prefetch(std::vector<std::string> names) {
    state& s = st();
    std::lock_guard lock(s.m);
    settle(s);
#if defined(__EMSCRIPTEN__)
    (void)names;  // no threads to spare: sprites are decoded when first drawn
#else
    s.pending = std::async(std::launch::async, [names = std::move(names)] {
        batch b;
        for (const std::string& n : names) b[n] = decode(n);
        return b;
    });
#endif
}

image take(const std::string& name) {
    state& s = st();
    {
        std::lock_guard lock(s.m);
        settle(s);
        if (auto it = s.ready.find(name); it != s.ready.end()) {
            image img = std::move(it->second);
            // The pixels were moved out, so the entry must go; a second take decodes the file
            // again.
            s.ready.erase(it);
            return img;
        }
    }
    return decode(name);
}

std::vector<std::string> used_by(const world& w) {
    std::vector<std::string> names;
    w.for_each_object([&](object& o) {
        if (auto* img = o.get<ui_image>(); img && !img->sprite.empty()) names.push_back(img->sprite);
    });
    // unique drops only adjacent duplicates, hence the sort.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace qm::sprites
