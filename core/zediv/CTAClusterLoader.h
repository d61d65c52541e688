#pragma once
// Reads the document-level settings of the "DUZodava" element: clusters with their hosts,
// the log, root certificates, the local key path, the group check interval, the relation
// module's name, the RPC and INET client groups, the identifier folder and the named-query
// routes. Reading changes nothing but the cluster list; the engine applies the rest.
//
// Elements without the needed ID or UniqueName are skipped; a duplicate cluster ID, host ID or
// group name keeps the first one (a reload may replace clusters instead). Login passwords in
// group elements are ignored: the caller gives them (engine option "GroupLoginPass").

#include "clib/ClibTypes.h"
#include "zediv/CTAGroupEntry.h"
#include "zediv/CTAOptionRoutes.h"

#include <string>
#include <vector>

class CXML;
class CSkepKeyStore;
struct XMLNODE;

namespace qor::zediv {

class CTAClusterList;

struct CTALogSettings {
  bool bOn = false;
  UINT nLevel = 3;
  bool bFlush = false;
  INT64 nMaxSize = 1073741824;
  std::string strPath;  // empty: the log's own default file
};

struct CTARootCertEntry {
  std::string strFolder;  // home directory + Path
  std::string strFile;  // folder + Name, empty without Name
};

struct CTAClusterXml {
  CTALogSettings log;
  std::vector<CTARootCertEntry> roots;
  std::string strLocalKeyPath;
  UINT nCheckConnect = 10;
  std::string strRelationModule;
  std::vector<CTAGroupEntry> groups;  // RPC groups first, then INET groups
  std::string strGuidPath;
  CTAOptionRoutes routes;
};

class CTAClusterLoader {
 public:
  static constexpr int kEngineVersion = 10100010;

  // The engine's home and log directories prefix the configured folders and log path.
  static CTAClusterXml Load(CXML& xml, XMLNODE* hEngine, CTAClusterList& clusters, const std::string& strHomeDir,
                            const std::string& strLogDir);
  // Clusters only; with bReplace a cluster whose ID exists replaces the old one.
  static void LoadClusters(CXML& xml, XMLNODE* hEngine, CTAClusterList& clusters, bool bReplace);
  // Root certificates and the local key path into the key store, with their log lines.
  static void ApplyKeys(const CTAClusterXml& config, CSkepKeyStore& store);
};

}  // namespace qor::zediv
