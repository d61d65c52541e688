#pragma once
// What the program can save a picture of for the screenshot script and tests, and the name
// the command line gives each. ScreenCapture says what each picture shows.

#include <QString>
#include <QStringView>

#include <optional>

namespace etrade {

enum class CaptureTarget {
    Login,
    Code,
    Main,
    Stock,
    Trade,
    Suitability,
    Web,
    Settings,
    Status,
    Kline,
    Lock,
    LockFast,  // locked, then the fast buy window's code typed on the main window
    Collateral,
    OrderStock,
    OrderFund,
    OrderCollateral,
    Cancel,
    Bank,
    Password,
    OrderSent,
    OrderListed,
    FastOrder,
    FastSent,
    OrderFilled,
    // the single-stock page after trading was left and logged in to again
    BookAfterRelogin,
    Search,  // a code typed on the main window: the keyboard search pane and its results
    // the single-stock page after the main window was shrunk to 800x500 and enlarged again
    StockResized
};

struct CaptureTargets {
    // The target a command-line name stands for; none for a name the program does not know.
    static std::optional<CaptureTarget> named(QStringView name);
    // Every name, in order, joined by `separator`.
    static QString names(const QString& separator);
    // Whether the picture waits for the main window's quote list to settle rather than for a
    // window that is drawn at once.
    static bool settlesOnMainWindow(CaptureTarget target);
};

}  // namespace etrade
