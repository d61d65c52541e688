// The machine information a TC client sends in its login requests: the desktop form (29
// items joined by ";") and the mobile form (a template with bracketed placeholders). Each
// item comes from the caller's source JSON when it holds the key with a value that is not
// null, else from the model's machine description and the connection.

#include "clib/ClibCodePage.h"
#include "clib/ClibEscape.h"
#include "docs/CJson.h"
#include "docs/CJsonRef.h"
#include "net/CSkepPeer.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/TcTextCopy.h"
#include "zediv/CZedivLog.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kItemCount = 29;

struct ItemName {
  const char* key;
  const char* placeholder;
};

// In the order of the desktop form; item 8's placeholder is "[IP]" in capitals.
constexpr ItemName kItems[kItemCount] = {
    {"LocalIp", "[LocalIp]"},
    {"OSComputerName", "[OSComputerName]"},
    {"OSUserName", "[OSUserName]"},
    {"MemInfo", "[MemInfo]"},
    {"CpuInfo", "[CpuInfo]"},
    {"CpuId", "[CpuId]"},
    {"OSVer", "[OSVer]"},
    {"Ip", "[IP]"},
    {"Macs", "[Macs]"},
    {"DiskSns", "[DiskSns]"},
    {"BiosSn", "[BiosSn]"},
    {"Guid", "[Guid]"},
    {"InternetIp", "[InternetIp]"},
    {"VolumeName", "[VolumeName]"},
    {"FileSystemName", "[FileSystemName]"},
    {"VolumeSerialNumber", "[VolumeSerialNumber]"},
    {"SystemDriverNo", "[SystemDriverNo]"},
    {"SystemDriverSize", "[SystemDriverSize]"},
    {"ProductId", "[ProductId]"},
    {"ProductRevision", "[ProductRevision]"},
    {"SerialNumber", "[SerialNumber]"},
    {"ProxyAddress", "[ProxyAddress]"},
    {"SocketName", "[SocketName]"},
    {"DevGuid", "[DevGuid]"},
    {"InstGuid", "[InstGuid]"},
    {"InternetPort", "[InternetPort]"},
    {"AMWTagInfo", "[AMWTagInfo]"},
    {"DevManufacturer", "[DevManufacturer]"},
    {"DevModel", "[DevModel]"},
};

constexpr const char* kMobileTemplate =
    "[MTYPE];[LocalIp];[OSComputerName];[OSUserName];[MemInfo];[MPN];[HWID];[SystemInfo];[InternetIp];[Macs];"
    "[DiskSns];[IMEI];[DevGuid];[CVER];[BVER];[InstGuid];;[ICCID];[IMSI];[RMPN];[InternetPort];[NOSComputerName]";

bool IsIPv4(const CLIB_IP& ip) {
  for (int i = 0; i < 12; ++i) {
    if (ip.b[i] != 0) return false;
  }
  return true;
}

// The program's file name in GB18030, escaped, at most 511 bytes.
std::string ProgramTag(LPCSTR lpszName) {
  std::vector<char> text(1024, '\0');
  const int n = clibUtf8ToCodePage(lpszName, static_cast<int>(std::strlen(lpszName)), 54936, text.data(),
                                   static_cast<int>(text.size()) - 1);
  text[n > 0 ? static_cast<size_t>(n) : 0] = 0;
  char szTag[512];
  std::snprintf(szTag, sizeof(szTag), "%s", text.data());
  clibEscapeInPlace(TRUE, szTag, sizeof(szTag));
  return szTag;
}

// The source's value of a key as text, or false when the key is absent or null.
bool SourceValue(CJsonVariant* pRoot, LPCSTR lpszKey, std::string* pValue) {
  if (CJsonVariant::GetType(pRoot) != JT_OBJECT) return false;
  const CJsonRef item = JsonItem(pRoot, lpszKey);
  if (!item || CJsonVariant::GetType(item.get()) == JT_NULL) return false;
  *pValue = static_cast<LPCSTR>(CJsonVariant::AsStr(item.get()));
  return true;
}

}  // namespace

void CTcClient::SetMachineSource(LPCSTR lpszJson) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_strMachineSource = lpszJson != nullptr ? lpszJson : "";
}

LPCSTR CTcClient::GetMobileMachineInfoFmt() { return kMobileTemplate; }

bool CTcClient::FillPeerFacts(TC_PEER_FACTS* pFacts) {
  CSkepPeer* pPeer = GetPeer(nullptr);
  if (pPeer == nullptr) return false;
  auto* pSource = dynamic_cast<ITcPeerFacts*>(pPeer);
  if (pSource != nullptr) pSource->GetTcPeerFacts(pFacts);
  pPeer->DelRefCaller();
  return pSource != nullptr;
}

// The default of one item (numbered from 1); pPeer null means no connection.
std::string CTcClient::MachineItem(int nItem, const TC_PEER_FACTS* pPeer, bool bIPv6) const {
  const CTcCliModel& m = *m_pTcModel;
  CLIB_IP inetIp = {};
  WORD wInetPort = 0;
  switch (nItem) {
  case 1: return pPeer != nullptr ? tctext::IpText(pPeer->localIp) : std::string();
  case 2: return m.m_szComputerName;
  case 3: return m.m_szUserName;
  case 4: return m.m_szMemory;
  case 5: return m.m_szMachineExtra;
  case 6: return m.m_szMachineText3;
  case 7: return m.m_szOSName;
  case 8: return bIPv6 ? m.m_szIPv6List : m.m_szIPv4List;
  case 9: return m.m_szMacList;
  case 10: return m.m_szMachineText1;
  case 11: return m.m_szMachineText2;
  case 12: return m.m_szMachineId1;
  case 13:
    if (pPeer == nullptr) return std::string();
    GetInternetInfo(pPeer, &inetIp, &wInetPort);
    return tctext::IpText(inetIp);
  case 14: return m.m_szMachineText4;
  case 15: return m.m_szMachineText5;
  case 16: return m.m_szMachineText6;
  case 17: return m.m_szMachineText7;
  case 18: return m.m_szMachineText8;
  case 22:
    // The second (tunnel) proxy wins over the first.
    if (m.m_nTunnelProxyType != 0) return m.m_szTunnelProxyServer;
    return m.m_nProxyType != 0 ? m.m_szProxyServer : "";
  case 23: return pPeer != nullptr ? std::string(pPeer->szAddrText, strnlen(pPeer->szAddrText, 127)) : std::string();
  case 24: return m.m_szMachineId2;
  case 25: return m.m_szMachineId3;
  case 26:
    if (pPeer == nullptr) return std::string();
    GetInternetInfo(pPeer, &inetIp, &wInetPort);
    return std::to_string(wInetPort);
  case 27: return ProgramTag(m.m_szProgramName);
  case 28: return m.m_szClientTag1;
  case 29: return m.m_szClientTag2;
  default:  // 19-21: not known on this platform
    return std::string();
  }
}

// The 29 values in the order of the desktop form; the source text is logged first under
// the caller's label.
std::vector<std::string> CTcClient::MachineValues(const TC_PEER_FACTS* pPeer, LPCSTR lpszLogLabel) {
  TC_PEER_FACTS own;
  if (pPeer == nullptr && FillPeerFacts(&own)) pPeer = &own;
  const bool bIPv6 = pPeer != nullptr && !IsIPv4(pPeer->localIp);
  std::string source;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    source = m_strMachineSource;
  }
  ZedivLogPrintf(5, "CTAClient5X %s=%s", lpszLogLabel, source.c_str());
  const CJsonRef root(CJson::ParseText(source.c_str(), 936, 936));
  std::vector<std::string> values(kItemCount);
  for (int i = 0; i < kItemCount; ++i) {
    if (!SourceValue(root.get(), kItems[i].key, &values[static_cast<size_t>(i)])) {
      values[static_cast<size_t>(i)] = MachineItem(i + 1, pPeer, bIPv6);
    }
  }
  return values;
}

LPSTR CTcClient::BuildMachineInfo(const TC_PEER_FACTS* pPeer, LPSTR lpszOut, int nSize) {
  if (lpszOut == nullptr || nSize <= 0) return lpszOut;
  if (m_szPresetMachineInfo[0] != 0) {
    std::snprintf(lpszOut, static_cast<size_t>(nSize), "%s", m_szPresetMachineInfo);
    return lpszOut;
  }
  const std::vector<std::string> values = MachineValues(pPeer, "MachineInfoItem");
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ';';
    text += values[i];
  }
  std::snprintf(lpszOut, static_cast<size_t>(nSize), "%s", text.c_str());
  return lpszOut;
}

void CTcClient::BuildMobileMachineInfo(LPCSTR lpszTemplate, const TC_PEER_FACTS* pPeer) {
  std::string text = lpszTemplate != nullptr ? lpszTemplate : "";
  const std::vector<std::string> values = MachineValues(pPeer, "MobMachineInfoItem");
  for (int i = 0; i < kItemCount; ++i) {
    const std::string& value = values[static_cast<size_t>(i)];
    // Case-sensitive, every occurrence, left to right; replaced text is not searched again.
    const std::string placeholder = kItems[i].placeholder;
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
      text.replace(at, placeholder.size(), value);
    }
  }
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_strMobileInfo = text;
}
