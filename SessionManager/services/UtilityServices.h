#pragma once
// The utility services of the session layer, made known to the core's data model in their
// fixed order. The host registers them once at start-up, after the quote and user-data
// services (a later descriptor of the same name wins, so "DataCache" is the core's own again)
// and before IAppCore::Init. Registering also installs the IX writer of local answers.
// The table holds every utility service, each in its place in that order.

#include "appcore/IDataService.h"

#include <vector>

namespace qor::mobile {
class IAppCore;
}

// The descriptors in registration order.
const std::vector<const qor::mobile::DataServiceClassInfo*>& UtilityServiceTable();
void RegisterUtilityServices(qor::mobile::IAppCore* pICore);
