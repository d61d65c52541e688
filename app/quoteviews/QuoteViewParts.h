#pragma once

#include "shell/MainViewPanes.h"

namespace etrade {

// Puts the quote views that exist (the quote list, the watch list store and the single-stock page) in place of the
// main view's stand-ins.
void installQuoteViews(MainViewParts& parts);

}  // namespace etrade
