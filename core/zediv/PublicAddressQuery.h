#pragma once
// Asks a quote host for the client's public address and port (command 4072, see
// PublicAddressCodec) over a socket of its own, through the engine's proxy settings, all
// within one deadline (8 s). A host that does not resolve to a public address is replaced by
// the quote host "connect.cfg" names (section [HQHOST]: HostNum, PrimaryHost, IPAddress%02d,
// Port%02d; a PrimaryHost outside 0..HostNum-1 picks one at random); without such an entry
// the given host stays. The socket is closed in every case; the outputs stay 0 on failure.

#include "clib/ClibAddress.h"
#include "clib/ClibTypes.h"

#include <string>

namespace qor::zediv {

struct EngineConfig;

class PublicAddressQuery {
 public:
  static constexpr int kDeadlineMs = 8000;

  // connect.cfg in the program's own folder.
  static std::string DefaultConnectCfg();

  PublicAddressQuery(const EngineConfig& config, std::string connectCfg);

  bool Query(LPCSTR lpszHost, WORD wPort, CLIB_IP* pAddress, WORD* pwPort) const;
  // The host and port to ask: the given ones, or the connect.cfg entry for a host that is
  // not a public address. False when the given host does not resolve and connect.cfg has none.
  bool ChooseHost(LPCSTR lpszHost, WORD wPort, std::string* pHost, WORD* pwPort) const;
  void SetDeadline(int nMilliseconds) { m_nDeadlineMs = nMilliseconds; }

 private:
  bool Exchange(const std::string& host, WORD wPort, CLIB_IP* pAddress, WORD* pwPort) const;

  const EngineConfig& m_config;
  std::string m_strConnectCfg;
  int m_nDeadlineMs = kDeadlineMs;
};

}  // namespace qor::zediv
