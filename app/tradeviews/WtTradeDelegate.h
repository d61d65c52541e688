#pragma once

#include "uikit/WeakDelegate.h"

#include <cstdint>
#include <string>

namespace etrade {

// The query page as the order-entry page's helper: holdings look-up and the contract
// extension run over the rows selected beside the order form.
class WtTradeDelegate : public DelegateBase {
public:
    // True when the code is among the holdings and its row was handed over.
    virtual bool GetZqInfo(const std::string& code, const std::string& gddm) {
        (void)code, (void)gddm;
        return false;
    }
    virtual std::int32_t GetSelectRowCount() { return 0; }
    virtual void OnHyzq(std::int32_t days) { (void)days; }
};

}  // namespace etrade
