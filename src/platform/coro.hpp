#pragma once
#include <version>
// The one place that knows where the coroutine support library lives: libstdc++
// ships <coroutine>; the libc++ of Emscripten's clang 14 only has
// <experimental/coroutine>.
#if defined(_LIBCPP_VERSION) || (defined(__EMSCRIPTEN__) && __has_include(<experimental/coroutine>))
#include <experimental/coroutine>
namespace qm::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace qm::coro
#else
#include <coroutine>
namespace qm::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace qm::coro
#endif
