/*
 * Fills the main view's table of makers with lambdas that build the concrete quote views. Nothing
 * is created here: each view comes into being when its maker is called with its data source, frame
 * and parent.
 */
#include "quoteviews/InstallQuoteViews.h"

#include "quoteviews/EUBottom.h"
#include "quoteviews/EUF10.h"
#include "quoteviews/EUGrid.h"
#include "quoteviews/EUKey.h"
#include "quoteviews/EUZst.h"
#include "quoteviews/StockArray.h"

namespace etrade {

void installQuoteViews(MainViewPaneMakers& parts, const EUZst::Components& stockPageCharts) {
    // This maker hands over ownership in a unique_ptr, while the others return raw pointers to
    // objects given a parent.
    parts.watchList = [] { return std::make_unique<StockArray>(); };
    parts.statusBar = [](EGetData* data, const QRectF& frame, QWidget* parent) -> StatusBarPane* {
        return new EUBottom(frame, data, parent);
    };
    parts.keyboardSearch = [](EGetData* data, const QRectF& frame, QWidget* parent) -> KeyboardSearchPane* {
        return new EUKey(frame, data, parent);
    };
    parts.companyData = [](EGetData* data, const QRectF& frame, QWidget* parent) -> CompanyDataPane* {
        return new EUF10(frame, data, parent);
    };
    parts.grid = [](EGetData* data, const QRectF& frame, QWidget* parent) -> GridPane* {
        return new EUGrid(data, frame, parent);
    };
    // The components are captured by copy, because the maker can run after the caller's reference
    // has gone.
    parts.stockPage = [stockPageCharts](EGetData* data, const QRectF& frame, QWidget* parent) -> StockPagePane* {
        return new EUZst(data, frame, parent, stockPageCharts);
    };
}

}  // namespace etrade
