#include "quote/HubSides.h"

#include "quote/EGetData.h"

namespace etrade {

HubSides HubSides::of(EGetData* hub) {
    if (!hub) return {};
    return {hub, hub, hub, hub, hub, hub, hub};
}

}  // namespace etrade
