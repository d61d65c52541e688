#pragma once
// Hands a call to the main thread without waiting: a queued call on the application's loop
// in the program, a queue the test drains in tests. Callable from any thread.

#include <functional>

using MainThreadPoster = std::function<void(std::function<void()>)>;
