#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace etrade {

class qorMacAppDelegate;

// The program's start-up figures, one line each, for --measure: when the login window first
// showed and when the main window that "独立行情" opens did (milliseconds since the process
// started), how long that took after the click, and the resident memory then and at the end.
// A line reads "measure NAME VALUE UNIT", so that a script can compare runs.
class StartupReport : public QObject {
    Q_OBJECT
public:
    struct Probes {
        std::function<std::optional<double>()> ageMilliseconds;
        std::function<std::optional<std::uint64_t>()> residentBytes;
        static Probes ofThisProcess();
    };

    // `openMain` does what the user does on the login window to reach the main window.
    StartupReport(qorMacAppDelegate& delegate, std::function<void()> openMain,
                  std::function<void(const QString&)> print, Probes probes = Probes::ofThisProcess());

    // Watches for the login window, then opens the main window and watches for it.
    void start();
    // The resident memory as the program ends.
    void finish();

    bool mainWindowShown() const { return mainShown_; }

private:
    static constexpr int kPollMs = 1;

    void watchLogin();
    void watchMain();
    static bool shown(const QWidget* window);
    void printFigure(const char* name, std::optional<double> value, const char* unit);
    void printResident(const char* name);

    qorMacAppDelegate& delegate_;
    std::function<void()> openMain_;
    std::function<void(const QString&)> print_;
    Probes probes_;
    std::optional<double> clickedAt_;
    bool mainShown_ = false;
};

}  // namespace etrade
