#pragma once
// What the single-stock page is built with: this K-line chart and the quote panel of the quote
// views. The quote views cannot name the chart (it builds on them), so the program and the
// page's tests take the components from here.

#include "quoteviews/EUZst.h"

namespace etrade {

EUZst::Components stockPageComponents();

}  // namespace etrade
