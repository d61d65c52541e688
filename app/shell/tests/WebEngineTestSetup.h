#pragma once
// What every test on the real web engine needs: the engine without its sandbox (tests run as
// root) or a GPU.

#include <gtest/gtest.h>

#include <cstdlib>

namespace shell_test {

inline void prepareWebEngine() {
    // Before the engine starts its threads.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);  // NOLINT(concurrency-mt-unsafe)
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage", 0);  // NOLINT(concurrency-mt-unsafe)
}

}  // namespace shell_test
