#pragma once
// Makes the quote services known to the core's data model, in their fixed order. The host
// calls it once at start-up, after the user-data services and before IAppCore::Init.

namespace qor::mobile {
class IAppCore;
}

void RegisterHQDataServices(qor::mobile::IAppCore* pICore);
