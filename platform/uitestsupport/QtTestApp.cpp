#include "uitestsupport/QtTestApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <gtest/gtest.h>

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
