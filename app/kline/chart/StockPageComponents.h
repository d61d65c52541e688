#pragma once
// What the single-stock page is built with once the K-line chart exists: its default
// components with this chart in place of the stand-in. The quote views cannot name the chart
// (it builds on them), so the program and the page's tests take the components from here.

#include "quoteviews/EUZst.h"

namespace etrade {

EUZst::Components stockPageComponents();

}  // namespace etrade
