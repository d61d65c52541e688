#include "uitestsupport/QtTestApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

namespace platform::ui::test {

QApplication& app() {
    static int argc = 1;
    static char* argv[] = {program_invocation_short_name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

bool runUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void processEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool loopRunsUntil(MainLoop& loop, const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    constexpr std::chrono::milliseconds kTurn{5};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (pred()) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) return pred();
        loop.runOnce(std::min(left, kTurn));
        processEvents();
    }
}

bool loopSettles(MainLoop& loop, const std::function<bool()>& peersIdle, std::chrono::milliseconds guard) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    for (;;) {
        bool ran = loop.processPending();
        processEvents();
        const bool idle = peersIdle();
        // What the peers wrote before they fell idle is read here.
        ran = loop.processPending() || ran;
        if (!ran && idle) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
}

FakeMainLoop::FakeMainLoop() : clock_(std::make_shared<FakeClock>()), loop_(clock_), previous_(MainLoop::main()) {
    MainLoop::setMain(&loop_);
}

FakeMainLoop::~FakeMainLoop() { MainLoop::setMain(previous_); }

void FakeMainLoop::advance(std::chrono::milliseconds by) {
    clock_->advance(by);
    loop_.processPending();
    processEvents();
}

namespace {

// The QApplication exists before any fixture (and its widgets) is made.
class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app(); }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace

}  // namespace platform::ui::test
