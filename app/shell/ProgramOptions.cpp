#include "shell/ProgramOptions.h"

namespace etrade {

QString ProgramOptions::usage() {
    return QStringLiteral(
        "usage: etrade [--appearance light|dark] [--loopback-reachable] [--quit-after SECONDS] [--measure]\n"
        "              [--capture login|code|main|stock|trade|sdx|web|settings|status|kline|lock|dbphz|"
        "order-stock|order-fund|order-collateral --capture-file FILE.png]\n");
}

std::optional<ProgramOptions> ProgramOptions::parse(const QStringList& arguments, QString& error) {
    ProgramOptions options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            options.help = true;
        } else if (arg == QLatin1String("--loopback-reachable")) {
            options.loopbackReachable = true;
        } else if (arg == QLatin1String("--measure")) {
            options.measure = true;
        } else if (arg == QLatin1String("--appearance")) {
            const auto v = value();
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
            if (v == QLatin1String("login"))
                options.capture = Capture::Login;
            else if (v == QLatin1String("code"))
                options.capture = Capture::Code;
            else if (v == QLatin1String("main"))
                options.capture = Capture::Main;
            else if (v == QLatin1String("stock"))
                options.capture = Capture::Stock;
            else if (v == QLatin1String("trade"))
                options.capture = Capture::Trade;
            else if (v == QLatin1String("sdx"))
                options.capture = Capture::Suitability;
            else if (v == QLatin1String("web"))
                options.capture = Capture::Web;
            else if (v == QLatin1String("settings"))
                options.capture = Capture::Settings;
            else if (v == QLatin1String("status"))
                options.capture = Capture::Status;
            else if (v == QLatin1String("kline"))
                options.capture = Capture::Kline;
            else if (v == QLatin1String("lock"))
                options.capture = Capture::Lock;
            else if (v == QLatin1String("dbphz"))
                options.capture = Capture::Collateral;
            else if (v == QLatin1String("order-stock"))
                options.capture = Capture::OrderStock;
            else if (v == QLatin1String("order-fund"))
                options.capture = Capture::OrderFund;
            else if (v == QLatin1String("order-collateral"))
                options.capture = Capture::OrderCollateral;
            else if (v == QLatin1String("cancel"))
                options.capture = Capture::Cancel;
            else {
                error = QStringLiteral("--capture takes login, code, main, stock, trade, sdx, web, settings, status, "
                                       "kline, lock, dbphz, order-stock, order-fund, order-collateral or cancel");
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
    if (options.measure && options.capture != Capture::None) {
        error = QStringLiteral("--measure and --capture each drive the windows: give one");
        return std::nullopt;
    }
    if (options.capture != Capture::None && options.captureFile.isEmpty()) {
        error = QStringLiteral("--capture needs --capture-file");
        return std::nullopt;
    }
    return options;
}

}  // namespace etrade
