/*
 * Checks the lines a start-up report writes, with the real clock and memory reading replaced by
 * values the test holds. The report calls back to open the main window, and that callback also
 * moves the values on, so the expected figures are exact however fast the machine is.
 */
#include "DelegateFixture.h"

#include "shell/StartupReport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace etrade;
using namespace shell_test;

namespace {

struct ReportRun {
    DelegateFixture f;
    std::optional<double> age = 100.0;
    std::optional<std::uint64_t> resident = 3u * 1024 * 1024;
    std::vector<QString> lines;
    // Declared last: launched(f) needs the fixture built, and the callbacks use the members above.
    StartupReport report{*launched(f),
                         [this] {
                             f.delegate->afterInit();
                             // Opening the main window costs a pretended 300 ms: 100.0 at login
                             // becomes 400.0, and the difference is the main-after-click figure.
                             // Memory doubles likewise, from 3.0 to 6.0 MB.
                             if (age) age = *age + 300.0;
                             if (resident) resident = *resident * 2;
                         },
                         [this](const QString& line) { lines.push_back(line); },
                         {[this] { return age; }, [this] { return resident; }}};

    static qorMacAppDelegate* launched(DelegateFixture& fixture) {
        fixture.launch();
        return fixture.delegate.get();
    }
};

TEST(StartupReport, TimesTheLoginWindowThenTheMainWindowItOpensAndTheMemory) {
    ReportRun run;
    run.report.start();
    ASSERT_TRUE(runUntil([&] { return run.report.mainWindowShown(); }, 10000));
    run.report.finish();
    EXPECT_EQ(run.lines,
              (std::vector<QString>{
                  "measure login-window 100.0 ms",
                  "measure resident-at-login 3.0 MB",
                  "measure main-window 400.0 ms",
                  "measure main-after-click 300.0 ms",
                  "measure resident-at-main 6.0 MB",
                  "measure resident-at-exit 6.0 MB",
              }));
}

TEST(StartupReport, FiguresTheSystemCannotGiveAreReportedUnknown) {
    ReportRun run;
    // Emptied before start(), so no reading has a value; the opening callback then skips its
    // arithmetic.
    run.age.reset();
    run.resident.reset();
    run.report.start();
    ASSERT_TRUE(runUntil([&] { return run.report.mainWindowShown(); }, 10000));
    EXPECT_EQ(run.lines,
              (std::vector<QString>{
                  "measure login-window unknown ms",
                  "measure resident-at-login unknown MB",
                  "measure main-window unknown ms",
                  "measure main-after-click unknown ms",
                  "measure resident-at-main unknown MB",
              }));
}

}  // namespace
