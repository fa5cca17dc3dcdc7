#pragma once
// Everything a game component may use of the engine.
#include "platform/collision.hpp"
#include "platform/frame_clock.hpp"
#include "platform/haptics.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/path.hpp"
#include "platform/random.hpp"
#include "platform/refs.hpp"
#include "platform/store.hpp"
#include "platform/tween.hpp"
#include "platform/view.hpp"
#include "platform/world.hpp"
