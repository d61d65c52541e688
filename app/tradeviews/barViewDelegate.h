#pragma once

#include "uikit/WeakDelegate.h"

#include <cstdint>

namespace etrade {

// The host of a query toolbar: what was clicked, and whether it wants the date pickers.
class barViewDelegate : public DelegateBase {
public:
    // Codes: 1 first page, 2 next page, 3 previous page, 4 last page, 5 refresh or query
    // (also a change of bank), 6 cancel.
    virtual void getButtonClick(std::int32_t code) { (void)code; }
    virtual bool IsLscxFlag() { return false; }
    // The bar's words now take another number of rows (ETradeFuncBarView::statusRows): a host
    // that sizes the bar by them lays it out again.
    virtual void barRowsChanged() {}
};

}  // namespace etrade
