#pragma once
// Makes the user-data services (the watch-list store, the behaviour log, the cloud sync and
// the push-channel login) known to the core's data model. The host calls it once at start-up,
// first, before the quote and utility services and IAppCore::Init.

namespace qor::mobile {
class IAppCore;
}

void RegisterUserDataServices(qor::mobile::IAppCore* pICore);
