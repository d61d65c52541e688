#pragma once
// What the TC site finders take from the model: its proxy settings, and a group's sites.
//
// AddTcGroupSites fills a site finder with a TC server group's sites, as the model's site filter lets the
// caller have them: each with its address, port, weight word (the site's first value) and
// the access mode the model resolves from the site's and the group's. Sites beyond the
// finder's table are not added.

#include "clib/ClibTypes.h"
#include "foundation/Secret.h"
#include "net/CDirectIo.h"

class CSiteFinder;
class CTcCliModel;
class CTcClient;

// A copy of the settings that wipes itself, password included, when the caller is done.
platform::Secret<TC_PROXY_SETTINGS> TcProxySettingsOf(const CTcCliModel& model);
BOOL AddTcGroupSites(CSiteFinder& finder, CTcCliModel* pModel, CTcClient* pClient, DWORD dwGroupId);
