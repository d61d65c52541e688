#pragma once
// What every test on the real web engine needs: the call schemes known before the test's
// QApplication exists, and the engine without its sandbox (tests run as root) or a GPU.

#include "shell/QorWebViewController.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace shell_test {

inline const bool kWebSchemesRegistered = (etrade::QorWebViewController::registerSchemes(), true);

inline void prepareWebEngine() {
    ASSERT_TRUE(kWebSchemesRegistered);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage", 0);
}

}  // namespace shell_test
