#pragma once
// Wait routines: C++20 coroutines that suspend on game time and resume on the
// frame loop. A routine belongs to the component that started it and ends
// with it (destroying the component destroys the coroutine frame).
#include <cstdint>
#include <exception>
#include <utility>

#include "coro.hpp"

namespace qm {

class world;

/// The return type of every routine body: `routine loop() { co_await wait(1); }`.
class routine {
public:
    struct promise_type {
        world* owner_world = nullptr;
        double wake_at = 0;           // game time at which to resume
        bool wake_next_frame = false;  // resume on the next frame whatever the time
        routine get_return_object() { return routine{handle::from_promise(*this)}; }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using handle = coro::coroutine_handle<promise_type>;

    routine() = default;
    explicit routine(handle h) : h_(h) {}
    routine(routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    routine& operator=(routine&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    routine(const routine&) = delete;
    routine& operator=(const routine&) = delete;
    ~routine() { reset(); }

    /// Hands the coroutine over to the scheduler, which then owns it.
    handle release() { return std::exchange(h_, {}); }

private:
    void reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    handle h_{};
};

/// `co_await wait(s)`: resume after s seconds of game time (at least one frame).
struct wait {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(routine::handle h) const noexcept;
    void await_resume() const noexcept {}
};

/// `co_await next_frame{}`: resume on the next frame.
struct next_frame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(routine::handle h) const noexcept { h.promise().wake_next_frame = true; }
    void await_resume() const noexcept {}
};

/// Identifies a started routine; reads as finished once it has ended or was stopped.
struct routine_id {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const routine_id&) const = default;
};

}  // namespace qm
