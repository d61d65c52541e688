#pragma once

#include "shell/MainViewPanes.h"

namespace etrade {

// Puts the quote views that exist (the quote list and the watch list store) in place of the
// main view's stand-ins.
void installQuoteViews(MainViewParts& parts);

}  // namespace etrade
