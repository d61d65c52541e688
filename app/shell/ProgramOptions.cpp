/*
 * Turns the argument list into a ProgramOptions value, or into an error text and no value. One
 * pass reads the options left to right, and an option with a value also consumes the argument
 * after it; rules that join two options are checked after the pass, so their order on the line
 * does not matter. The capture names come from CaptureTargets for the usage text, the parse and
 * its error alike.
 */
#include "shell/ProgramOptions.h"

namespace etrade {

QString ProgramOptions::usage() {
    return QStringLiteral(
               "usage: etrade [--appearance light|dark] [--loopback-reachable] [--quit-after SECONDS] [--measure]\n"
               "              [--capture ") +
        CaptureTargets::names(QStringLiteral("|")) + QStringLiteral(" --capture-file FILE.png]\n");
}

std::optional<ProgramOptions> ProgramOptions::parse(const QStringList& arguments, QString& error) {
    ProgramOptions options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // Moves the loop's own index on, so that the value is not read again as an option: for
        // --quit-after at 3 it returns argument 4 and the loop goes on at 5. After the last
        // argument it gives none.
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            // The pass goes on after this, so a bad option later on the line still fails the whole
            // parse.
            options.help = true;
        } else if (arg == QLatin1String("--loopback-reachable")) {
            options.loopbackReachable = true;
        } else if (arg == QLatin1String("--measure")) {
            options.measure = true;
        } else if (arg == QLatin1String("--appearance")) {
            const auto v = value();
            // A missing value equals neither word, so it ends in the error below.
            if (v == QLatin1String("dark"))
                options.appearance = Appearance::Dark;
            else if (v == QLatin1String("light"))
                options.appearance = Appearance::Light;
            else {
                error = QStringLiteral("--appearance takes light or dark");
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--capture")) {
            const auto v = value();
            options.capture = v ? CaptureTargets::named(*v) : std::nullopt;
            if (!options.capture) {
                error = QStringLiteral("--capture takes ") + CaptureTargets::names(QStringLiteral(", "));
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--capture-file")) {
            const auto v = value();
            if (!v || v->isEmpty()) {
                error = QStringLiteral("--capture-file needs a file name");
                return std::nullopt;
            }
            options.captureFile = *v;
        } else if (arg == QLatin1String("--quit-after")) {
            const auto v = value();
            bool ok = false;
            // ok stays false for a missing value as for text that is no whole number, so one check
            // covers both.
            const int seconds = v ? v->toInt(&ok) : 0;
            if (!ok || seconds <= 0 || seconds > 86400) {
                error = QStringLiteral("--quit-after takes a number of seconds (1-86400)");
                return std::nullopt;
            }
            options.quitAfterSeconds = seconds;
        } else {
            error = QStringLiteral("unknown option ") + arg;
            return std::nullopt;
        }
    }
    if (options.measure && options.capture) {
        error = QStringLiteral("--measure and --capture each drive the windows: give one");
        return std::nullopt;
    }
    if (options.capture && options.captureFile.isEmpty()) {
        error = QStringLiteral("--capture needs --capture-file");
        return std::nullopt;
    }
    return options;
}

}  // namespace etrade
