#pragma once
// What adding a code to the watch list tells the user, from the quote list and from the
// single-stock page alike: the information icon when it was added, a warning when the list
// already held it, nothing when the keeper has told the user that the save failed.

#include "uikit/OperProcessDelegate.h"

#include <string>

class QWidget;

namespace etrade {

class WatchListNotice {
public:
    static void show(ZozAdd added, const std::string& name, const std::string& code, QWidget* parent);
};

}  // namespace etrade
