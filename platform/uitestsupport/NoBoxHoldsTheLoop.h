#pragma once
// A box opened inside a turn of the program's main loop waits for the user there, and holds
// every timer and link of the loop (heartbeats, answers, retries) until it is answered. A
// fixture that records its alerts checks them with this once its test has run.

#include "ui/Alert.h"

#include <gtest/gtest.h>

namespace platform::ui::test {

inline void expectNoBoxHeldTheLoop(const ScriptedAlertSink& alerts) {
    for (const ScriptedAlertSink::Shown& shown : alerts.shown())
        EXPECT_FALSE(shown.heldTheLoop) << "opened inside a turn of the main loop: " << shown.text.toStdString();
}

}  // namespace platform::ui::test
