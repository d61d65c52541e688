#pragma once

#include "shell/CaptureTarget.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace etrade {

// The terminal's command line. Apart from the appearance, the options serve the local demo
// scripts and tests: count the loopback as a network, quit after a while, or open a window,
// save a picture of it and quit, or report how fast it started.
struct ProgramOptions {
    enum class Appearance { FollowSystem, Light, Dark };

    Appearance appearance = Appearance::FollowSystem;
    std::optional<CaptureTarget> capture;  // none: no picture
    QString captureFile;
    int quitAfterSeconds = 0;  // 0: run until the user quits
    bool loopbackReachable = false;
    // Print the start-up times and resident memory (StartupReport).
    bool measure = false;
    bool help = false;

    // None, with `error` set, for an unknown option or a bad value. The first argument is
    // the program's name.
    static std::optional<ProgramOptions> parse(const QStringList& arguments, QString& error);
    static QString usage();
};

}  // namespace etrade
