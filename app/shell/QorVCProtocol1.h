#pragma once

#include "uikit/WeakDelegate.h"

#include <map>
#include <string>

namespace etrade {

// The listener of a web page window: told the window's outcome as a dictionary whose
// "MSGTYPE" names it. Main thread only.
class QorVCProtocol1 : public DelegateBase {
public:
    virtual void OnPushVC(const std::map<std::string, std::string>& message) { (void)message; }
};

}  // namespace etrade
