// The terminal's entry: the Qt application, the main loop it drives, and the application
// delegate that does the rest.
#include "shell/AppLook.h"
#include "shell/LoginWindowController.h"
#include "shell/ProgramOptions.h"
#include "shell/QtTexts.h"
#include "shell/ScreenCapture.h"
#include "shell/SingleTerminal.h"
#include "shell/StartupReport.h"
#include "shell/qorMacAppDelegate.h"

#include "kline/chart/StockPageComponents.h"

#include "session/SessionMgr.h"

#include "quoteviews/InstallQuoteViews.h"

#include "tradeviews/FastTradeWTWindowController.h"
#include "tradeviews/InstallTradeViews.h"
#include "tradeviews/LockScreen.h"

#include "ui/HeldReturnFilter.h"
#include "ui/KeyRepeatMarker.h"
#include "ui/MainLoopDriver.h"

#include "foundation/MainLoop.h"
#include "foundation/ResourceLocator.h"
#include "foundation/TerminationSignals.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

namespace {

// An installed program finds its resources beside it, in ../share/etrade/resources, unless
// ETRADE_RESOURCES says otherwise; a build run from the source tree uses the tree's.
void useInstalledResources() {
    if (const char* env = std::getenv("ETRADE_RESOURCES"); env && *env) return;
    const QDir installed(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/etrade/resources"));
    if (installed.exists(QStringLiteral("eTrade.xml")))
        platform::ResourceLocator::setRoot(installed.absolutePath().toStdString());
}

etrade::AppLook::Palette palette(etrade::ProgramOptions::Appearance appearance) {
    switch (appearance) {
    case etrade::ProgramOptions::Appearance::Light: return etrade::AppLook::Palette::Light;
    case etrade::ProgramOptions::Appearance::Dark: return etrade::AppLook::Palette::Dark;
    case etrade::ProgramOptions::Appearance::FollowSystem: break;
    }
    return etrade::AppLook::Palette::FollowSystem;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("etrade"));
    QApplication::setDesktopFileName(QStringLiteral("etrade"));
    // The fields' own menus in Chinese, as the rest of the program is.
    etrade::QtTexts::install(app);
    // The delegate decides when the program ends: closing the login window once the main
    // window has opened, or a fast order or settings window, must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // A held Return answers no box it opens: the order form's confirmation among them.
    const platform::ui::HeldReturnFilter heldReturn(app);
    // Before it and every box, a held key's repeats are marked as such, whatever Qt made of them.
    const platform::ui::KeyRepeatMarker repeats(app);
    // Numbers written to files and peers never follow the user's locale.
    std::setlocale(LC_NUMERIC, "C");  // NOLINT(concurrency-mt-unsafe): at start, before threads of our own

    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QString error;
    const auto options = etrade::ProgramOptions::parse(arguments, error);
    if (!options || options->help) {
        if (!options) std::fprintf(stderr, "etrade: %s\n", qPrintable(error));
        std::fputs(qPrintable(etrade::ProgramOptions::usage()), options ? stdout : stderr);
        return options ? 0 : 2;
    }

    useInstalledResources();
    etrade::AppLook::apply(palette(options->appearance));
    QApplication::setWindowIcon(etrade::AppLook::icon());

    // Held until the program ends; a second terminal on this home is told and ends here.
    const etrade::SingleTerminal::Claim claim = etrade::SingleTerminal::claim();
    if (claim.refused) return 1;

    platform::MainLoop loop;
    platform::MainLoop::setMain(&loop);
    // The portable core's sessions hand their events to the main thread through this loop.
    SessionMgr::Deps holderDeps;
    holderDeps.poster = [&loop](std::function<void()> call) { loop.post(std::move(call)); };
    SessionMgr::SetUp(std::move(holderDeps));
    int status = 0;
    {
        platform::ui::MainLoopDriver driver(loop);
        etrade::ShellOptions shellOptions = etrade::ShellOptions::defaults();
        shellOptions.loopbackReachable = shellOptions.loopbackReachable || options->loopbackReachable;
        // The shell's own parts, then the views that build on the shell.
        etrade::ShellMakers parts = etrade::ShellMakers::defaults();
        etrade::installQuoteViews(parts.mainView, etrade::stockPageComponents());
        etrade::LockScreen::install(parts.mainView);
        etrade::installTradeViews(parts.mainView, etrade::TradeViewParts{});
        parts.makeFastOrderController = etrade::FastTradeWTWindowController::maker();
        etrade::qorMacAppDelegate delegate(loop, std::move(parts), std::move(shellOptions));
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        // A desktop log-out (SIGTERM), a closed terminal (SIGHUP) or Ctrl-C end the program as
        // closing its window does; the status says which signal ended it.
        int endingSignal = 0;
        const platform::TerminationSignals endSignals(loop, [&delegate, &endingSignal](int signal) {
            if (endingSignal == 0) endingSignal = signal;
            delegate.terminateRequested();
        });

        std::unique_ptr<etrade::ScreenCapture> capture;
        if (options->capture) {
            const etrade::CaptureTarget target = *options->capture;
            capture = std::make_unique<etrade::ScreenCapture>(delegate, target, options->captureFile, [&](bool ok) {
                if (!ok)
                    std::fprintf(stderr, "etrade: no picture %s: %s\n", qPrintable(options->captureFile),
                                 qPrintable(capture->failure()));
                status = ok ? 0 : 1;
                // Ends here, whatever is open: quit() would first ask every window to close,
                // and the windows of a trade session (its log-out, a box it brings up) could
                // keep the program running with the picture taken.
                QApplication::exit(status);
            });
            // The main window waits for the quote list's first answer.
            constexpr int kMainSettleMs = 2000;
            capture->start(etrade::CaptureTargets::settlesOnMainWindow(target) ? kMainSettleMs : 400);
        }
        std::unique_ptr<etrade::StartupReport> report;
        if (options->measure) {
            // "独立行情" as the user clicks it on the login window.
            auto openMain = [&delegate] {
                auto* login = dynamic_cast<etrade::LoginWindowController*>(delegate.loginWindowsController.get());
                if (login && login->mainView())
                    login->mainView()->initHQPara();
                else
                    delegate.afterInit();
            };
            report = std::make_unique<etrade::StartupReport>(delegate, openMain, [](const QString& line) {
                std::fprintf(stdout, "etrade: %s\n", qPrintable(line));
                std::fflush(stdout);
            });
            report->start();
        }
        if (options->quitAfterSeconds > 0)
            QTimer::singleShot(options->quitAfterSeconds * 1000, &app, &QApplication::quit);
        const int ran = app.exec();
        if (status == 0) status = ran;
        if (endingSignal != 0) status = 128 + endingSignal;
        if (report) report->finish();
    }
    // After the bridge has gone with the delegate: the holder closes what sessions are left
    // and ends the core while the loop and the application still exist.
    SessionMgr::Shutdown();
    platform::MainLoop::setMain(nullptr);
    return status;
}
