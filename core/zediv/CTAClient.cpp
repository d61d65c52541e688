/*
 * Holds one client's settings and session state and serves them as options by name. _set offers a
 * name to the identity first and then tries the client's own options; _get answers connection
 * names from the current peer, held by reference for the call, and the rest from the client, its
 * identity and its engine. SetCliModel ties the client to an engine, and Destroy returns both
 * client and identity to it. m_lock guards the connect state and the job filter, m_relationLock
 * the relation cache.
 */
#include "zediv/CTAClient.h"

#include "clib/ClibCodePage.h"
#include "clib/ClibEscape.h"
#include "docs/CJson.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CZedivLog.h"
#include "zediv/HostFacts.h"
#include "zediv/JobClassTable.h"
#include "zediv/OptionText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <unistd.h>

namespace qor::zediv {

namespace {

constexpr size_t kShortText = 63;
constexpr size_t kQsidText = 31;
constexpr int kProgramNameSize = 512;
// PKI type names of "ServDesc", by type 0 to 4.
constexpr const char* kServDesc[] = {"RSA", "RSA2", "ECC1", "SM2", "ECC2"};

void PutInt(va_list args, int nValue) {
  int* pn = va_arg(args, int*);
  if (pn != nullptr) *pn = nValue;
}

// The program's file name as the machine information carries it: GB18030, escaped.
std::string ProgramName() {
  char path[4096] = {};
  // readlink writes no terminator; reading one byte less than the zero-filled buffer holds keeps
  // the path terminated.
  const ssize_t nRead = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (nRead <= 0) return {};
  const char* pName = std::strrchr(path, '/');
  pName = pName != nullptr ? pName + 1 : path;
  char converted[kProgramNameSize] = {};
  if (clibUtf8ToCodePage(pName, -1, 54936, converted, sizeof(converted)) <= 0) {
    // Unconvertible: the name as it stands, cut to the field.
    const size_t nName = strnlen(pName, sizeof(converted) - 1);
    std::memcpy(converted, pName, nName);
    converted[nName] = '\0';
  }
  clibEscapeInPlace(TRUE, converted, sizeof(converted));
  return converted;
}

// The members of the items JSON, by key; texts of members that are null stay absent.
class MachineItems {
 public:
  explicit MachineItems(const std::string& text) {
    if (!text.empty()) m_json.Parse(text.c_str(), static_cast<int>(text.size()), 936, 936);
  }
  bool Find(LPCSTR lpszKey, std::string* pOut) const {
    CJsonVariant* pRoot = m_json.GetRoot();
    if (pRoot == nullptr || CJsonVariant::GetType(pRoot) != JT_OBJECT) return false;
    CJsonVariant* pItem = CJsonVariant::GetItem(pRoot, lpszKey);
    if (pItem == nullptr) return false;
    *pOut = CJsonVariant::AsStr(pItem, TRUE).GetString();
    return true;
  }

 private:
  CJson m_json;
};

std::string MacOfLocalAddress(const std::string& address) {
  for (const HostInterfaceEntry& entry : HostFacts::SystemInterfaces()) {
    if (entry.strAddress != address) continue;
    for (const HostInterfaceEntry& link : HostFacts::SystemInterfaces()) {
      if (link.strName != entry.strName || !link.strAddress.empty()) continue;
      char text[32] = {};
      clibMacToText(link.abMac, text, sizeof(text));
      return text;
    }
  }
  return {};
}

}  // namespace

const CRTClass CTAClient::classRT = {"CTAClient", sizeof(CTAClient), nullptr, &CRTObject::classRT};

CTAClient::CTAClient() : CSkepClient(nullptr), m_clock([] { return static_cast<INT64>(std::time(nullptr)); }) {
  ZedivLogPrintf(5, "CTAClient()");
}

CTAClient::~CTAClient() { ZedivLogPrintf(5, "~CTAClient(),0x%p", static_cast<void*>(this)); }

void CTAClient::_release() {
  ZedivLogPrintf(5, "CTAClient::_release() 0x%p, refcount=%u", static_cast<void*>(this),
                 static_cast<unsigned>(GetRefCount()));
  DelRef();
}

// Gives up the client's reference on its identity, freeing the identity if that was the last one,
// then frees the client. Without an engine both go through their class records. The members must
// not be touched after this call.
void CTAClient::Destroy() {
  CTAIdentity* pIdentity = m_pIdentity;
  m_pIdentity = nullptr;
  if (m_pEngine == nullptr) {
    if (pIdentity != nullptr && pIdentity->DelRef() == 0) pIdentity->RTDeleteObject();
    RTDeleteObject();
    return;
  }
  CDUZodava* pEngine = m_pEngine;
  if (pIdentity != nullptr && pIdentity->DelRef() == 0) pEngine->FreeObject(pIdentity);
  pEngine->FreeObject(this);
}

// The job timeout is copied from the engine's configuration here, so a JobTimeOut option set
// earlier is overwritten and one set later holds. With a null engine the timeout is left as it
// was.
void CTAClient::SetCliModel(CDUZodava* pEngine, DWORD dwNumber) {
  m_pEngine = pEngine;
  SetModel(pEngine);
  SetRoutingIndex(dwNumber);
  if (pEngine != nullptr) m_nJobTimeout = pEngine->GetConfig().jobTimeout;
}

CTACluster* CTAClient::GetCluster() { return m_pEngine != nullptr ? m_pEngine->FindCluster(m_nClusterId) : nullptr; }

int CTAClient::GetConnectState() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_nConnectState;
}

void CTAClient::SetConnectState(int nState) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_nConnectState = nState;
}

// Test and change happen under one lock, so of two threads trying the same move to a different
// state only one gets true.
bool CTAClient::ChangeConnectState(int nFrom, int nTo) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_nConnectState != nFrom) return false;
  m_nConnectState = nTo;
  return true;
}

// Adds the class if absent and removes it if present, so naming a class twice in JobFilter
// restores the earlier state; SetJobFilterClass gives the same result however often it is
// repeated. Negative numbers are ignored.
void CTAClient::ToggleJobFilterClass(int nClass) {
  if (nClass < 0) return;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_jobFilter.erase(nClass) == 0) m_jobFilter.insert(nClass);
}

// Exchanges callback and user pointer with the caller's under one lock, so the pair stays matched
// and a second call with the same variables puts the old filter back.
void CTAClient::SwapJobFilter(JobFilterProc* ppProc, void** ppUser) {
  std::lock_guard<std::mutex> lock(m_lock);
  std::swap(m_pJobFilterProc, *ppProc);
  std::swap(m_pJobFilterUser, *ppUser);
}

CTAClient::JobFilter CTAClient::GetJobFilter() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return {m_pJobFilterProc, m_pJobFilterUser};
}

void CTAClient::SetJobFilterClass(int nClass, bool bMember) {
  if (nClass < 0) return;
  std::lock_guard<std::mutex> lock(m_lock);
  if (bMember) {
    m_jobFilter.insert(nClass);
  } else {
    m_jobFilter.erase(nClass);
  }
}

// The engine is told only when the chain turns from empty to non-empty or back: null to A starts
// tracking, A to B says nothing, B to null ends it.
void CTAClient::SetChainFirst(CTAOriginJob* pJob) {
  const bool bWasOpen = m_pChainFirst != nullptr;
  m_pChainFirst = pJob;
  if (m_pEngine != nullptr && bWasOpen != (pJob != nullptr)) m_pEngine->TrackChain(this, pJob != nullptr);
}

// A non-null result carries a reference that the caller must give back with DelRefCaller. When the
// peer is not a CTAPeerBase the reference is released here, as the caller gets null and could not
// do it.
CTAPeerBase* CTAClient::GetCurrentPeer() {
  if (GetModel() == nullptr) return nullptr;
  CSkepPeer* pPeer = GetPeer(nullptr);
  if (pPeer == nullptr) return nullptr;
  auto* pTaPeer = dynamic_cast<CTAPeerBase*>(pPeer);
  if (pTaPeer == nullptr) pPeer->DelRefCaller();
  return pTaPeer;
}

// A hit renews the entry, so the expiry counts from the last use and not from storing. With an
// expiry of 60, an entry stored at 100 is still found at 160, which moves its last use to 160; at
// 221 the gap is 61, so it is erased and reported missing.
bool CTAClient::LookupRelationInfo(const std::string& key, LPSTR lpBuffer, int nSize, INT64 nExpirySeconds) {
  std::lock_guard<std::mutex> lock(m_relationLock);
  const auto it = m_relations.find(key);
  if (it == m_relations.end()) return false;
  const INT64 nNow = m_clock();
  if (nNow - it->second.nLastUse > nExpirySeconds) {
    m_relations.erase(it);
    return false;
  }
  it->second.nLastUse = nNow;
  CopyOptionText(it->second.text.c_str(), lpBuffer, nSize);
  return true;
}

void CTAClient::StoreRelationInfo(const std::string& key, const std::string& text) {
  std::lock_guard<std::mutex> lock(m_relationLock);
  m_relations[key] = Relation{text, m_clock()};
}

void CTAClient::ClearRelationInfo() {
  std::lock_guard<std::mutex> lock(m_relationLock);
  m_relations.clear();
}

void CTAClient::ResetSession() {
  ClearRelationInfo();
  ClearOpened();
  // Only a connected client drops to idle; any other state is kept.
  ChangeConnectState(kConnected, kIdle);
  SetKeyExchanged(false);
}

void CTAClient::SetInternetIp(LPCSTR lpszText) {
  CTAPeerBase* pPeer = GetCurrentPeer();
  if (pPeer == nullptr) return;
  const std::string text = lpszText != nullptr ? lpszText : "";
  const size_t nComma = text.find(',');
  const std::string address = text.substr(0, nComma);
  std::string port;
  if (nComma != std::string::npos) port = text.substr(nComma + 1, text.find(',', nComma + 1) - nComma - 1);
  pPeer->SetServerSeenAddr(clibTextToIP(address.c_str()), static_cast<WORD>(std::strtoul(port.c_str(), nullptr, 10)));
  pPeer->DelRefCaller();
}

// Returns 0 for a listed name even with no identity, in which case the value is dropped. For other
// names it returns -1 with the arguments unread, so _set can still read them.
int CTAClient::SetIdentityOption(LPCSTR lpszName, va_list args) {
  static constexpr const char* kNames[] = {
      "IdentityInfo", "LoginID",        "LoginPass", "Device",       "BuildName",    "ClientType", "ClientVer",
      "EntryPointID", "PersistentFlag", "EncryptLv", "WeakAlgoRirm", "IdealPKIType", "OEMName"};
  const bool bKnown = std::any_of(std::begin(kNames), std::end(kNames), [&](LPCSTR n) { return opt::Is(lpszName, n); });
  if (!bKnown) return -1;
  if (m_pIdentity != nullptr) m_pIdentity->ApplyClientOption(lpszName, args);
  return 0;
}

// Returns 0 for a known name even when its value was not taken, for example a ClusterID the engine
// does not have; only null and unknown names give -1. Each branch must read its arguments in the
// order and types that callers pass, since nothing checks them.
int CTAClient::_set(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return -1;
  if (SetIdentityOption(lpszName, args) == 0) return 0;
  if (opt::Is(lpszName, "JobFilter")) {
    LPCSTR lpszClass = va_arg(args, LPCSTR);
    if (lpszClass != nullptr && m_pEngine != nullptr) ToggleJobFilterClass(FindJobClass(lpszClass));
  } else if (opt::Is(lpszName, "JobFilterProc")) {
    auto pProc = va_arg(args, JobFilterProc);
    void* pUser = va_arg(args, void*);
    std::lock_guard<std::mutex> lock(m_lock);
    // The first non-null callback set by this option stays; SwapJobFilter can still replace it.
    if (m_pJobFilterProc == nullptr) {
      m_pJobFilterProc = pProc;
      m_pJobFilterUser = pUser;
    }
  } else if (opt::Is(lpszName, "ClientData")) {
    m_nClientData = va_arg(args, INT_PTR);
  } else if (opt::Is(lpszName, "UID") || opt::Is(lpszName, "InputUID")) {
    // UID and InputUID share this one text, so the later of the two wins.
    m_strUID = opt::Cut(va_arg(args, LPCSTR), kShortText);
  } else if (opt::Is(lpszName, "ClusterID")) {
    const int nId = va_arg(args, int);
    if (m_pEngine != nullptr && m_pEngine->HasCluster(nId)) SetCluster(nId);
  } else if (opt::Is(lpszName, "JobTimeOut")) {
    m_nJobTimeout = va_arg(args, int);
  } else if (opt::Is(lpszName, "MachineInfo")) {
    LPCSTR lpszText = va_arg(args, LPCSTR);
    m_strMachineInfo = lpszText != nullptr ? lpszText : "";
  } else if (opt::Is(lpszName, "MachineInfoItem")) {
    // Kept as JSON text and parsed at each collection; its members override single fields, while
    // MachineInfo above replaces the whole result.
    LPCSTR lpszText = va_arg(args, LPCSTR);
    ZedivLogPrintf(5, "CTAClient::_set %s,%s", lpszName, lpszText != nullptr ? lpszText : "");
    m_strMachineItems = lpszText != nullptr ? lpszText : "";
  } else if (opt::Is(lpszName, "InternetIp")) {
    SetInternetIp(va_arg(args, LPCSTR));
  } else if (opt::Is(lpszName, "QorPName")) {
    m_strProductName = opt::Cut(va_arg(args, LPCSTR), kShortText);
  } else if (opt::Is(lpszName, "QorUName")) {
    m_strUserName = opt::Cut(va_arg(args, LPCSTR), kShortText);
  } else if (opt::Is(lpszName, "QorUToken")) {
    m_strUserToken = opt::Cut(va_arg(args, LPCSTR), kShortText);
  } else if (opt::Is(lpszName, "InputUIDType")) {
    m_nInputUIDType = static_cast<BYTE>(va_arg(args, int));
  } else if (opt::Is(lpszName, "QSID")) {
    m_nQSID = va_arg(args, int);
    m_strQSID = opt::Cut(va_arg(args, LPCSTR), kQsidText);
  } else if (opt::Is(lpszName, "HaveBalance")) {
    m_bHaveBalance = va_arg(args, int) != 0 ? 1 : 0;
  } else if (opt::Is(lpszName, "VerifySignOfServ")) {
    m_bVerifySign = va_arg(args, int) != 0 ? 1 : 0;
  } else {
    ZedivLogPrintf(3, "CTAClient::_set NOT FOUND %s", lpszName);
    return -1;
  }
  return 0;
}

// Outputs follow the order of the caller's pointers: CurrentConnectInfo fills the address text and
// port, and the Ex form goes on with the host id and the address again.
int CTAClient::GetConnectionOption(LPCSTR lpszName, va_list args, CTAPeerBase* pPeer) {
  CLIB_IP local{};
  WORD wLocalPort = 0;
  const bool bLocal = pPeer->GetLocalAddr(&local, &wLocalPort);
  if (opt::Is(lpszName, "CurrentConnectInfo") || opt::Is(lpszName, "CurrentConnectInfoEx")) {
    CLIB_IP remote{};
    WORD wRemotePort = 0;
    const std::string remoteText = pPeer->GetRemoteAddr(&remote, &wRemotePort) ? CTAPeerBase::AddressText(remote) : "";
    opt::CopyUnterminated(remoteText, args);
    PutInt(args, wRemotePort);
    if (opt::Is(lpszName, "CurrentConnectInfoEx")) {
      PutInt(args, m_nHostId);
      opt::CopyUnterminated(remoteText, args);
    }
  } else if (opt::Is(lpszName, "NetworkSecurity")) {
    CSkepSecurity& security = pPeer->Security();
    for (const int nValue :
         {static_cast<int>(security.GetPKIType()), static_cast<int>(security.GetKeySizeCode()),
          static_cast<int>(security.GetSessionCipherId()), static_cast<int>(security.GetSecurityOption()),
          static_cast<int>(security.GetHashAlgorithm())}) {
      PutInt(args, nValue);
    }
  } else if (opt::Is(lpszName, "ServDesc")) {
    const DWORD dwType = pPeer->Security().GetPKIType();
    LPSTR lpBuffer = va_arg(args, LPSTR);
    int* pnLength = va_arg(args, int*);
    if (dwType < std::size(kServDesc) && lpBuffer != nullptr && pnLength != nullptr && *pnLength > 0) {
      // snprintf returns the full length even when it cuts, hence the min below: (RSA2-1) is 8
      // characters, so a buffer of 8 receives 7 and a zero, and the length becomes 7.
      const int nWritten = std::snprintf(lpBuffer, static_cast<size_t>(*pnLength), "(%s-%d)", kServDesc[dwType],
                                         static_cast<int>(pPeer->Security().GetKeySizeCode()));
      *pnLength = std::min(nWritten, *pnLength - 1);
    }
  } else if (opt::Is(lpszName, "EthernetIp")) {
    opt::CopyUnterminated(bLocal ? CTAPeerBase::AddressText(local) : std::string(), args);
  } else if (opt::Is(lpszName, "InternetIp")) {
    CLIB_IP best{};
    WORD wPort = 0;
    std::string text;
    if (pPeer->GetBestInetAddr(&best, &wPort)) text = CTAPeerBase::AddressText(best) + "," + std::to_string(wPort);
    opt::CopyUnterminated(text, args);
  } else if (opt::Is(lpszName, "MAC")) {
    opt::CopyUnterminated(bLocal ? MacOfLocalAddress(CTAPeerBase::AddressText(local)) : std::string(), args);
  } else {
    return -1;
  }
  return 0;
}

int CTAClient::_get(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return -1;
  ZedivLogPrintf(5, "CTAClient::_get, %s", lpszName);
  static constexpr const char* kConnection[] = {
      "CurrentConnectInfo", "CurrentConnectInfoEx", "NetworkSecurity", "ServDesc", "EthernetIp", "InternetIp", "MAC"};
  if (std::any_of(std::begin(kConnection), std::end(kConnection), [&](LPCSTR n) { return opt::Is(lpszName, n); })) {
    CTAPeerBase* pPeer = GetCurrentPeer();
    // No peer still counts as success: 0 is returned with the outputs untouched, so callers that
    // need to tell must preset them.
    if (pPeer == nullptr) return 0;
    GetConnectionOption(lpszName, args, pPeer);
    pPeer->DelRefCaller();
    return 0;
  }
  if (opt::Is(lpszName, "ClientData")) {
    auto* pn = va_arg(args, INT_PTR*);
    if (pn != nullptr) *pn = m_nClientData;
  } else if (opt::Is(lpszName, "UID")) {
    opt::CopyUnterminated(m_strUID, args);
  } else if (opt::Is(lpszName, "ClusterID")) {
    if (m_pEngine == nullptr || !m_pEngine->HasCluster(m_nClusterId)) return 0;
    PutInt(args, m_nClusterId);
    PutInt(args, m_nHostId);
  } else if (opt::Is(lpszName, "HostID")) {
    PutInt(args, m_nHostId);
  } else if (opt::Is(lpszName, "LoginID") || opt::Is(lpszName, "UniqueName")) {
    if (m_pIdentity == nullptr) return 0;
    opt::CopyUnterminated(opt::Is(lpszName, "LoginID") ? m_pIdentity->GetLoginID() : m_pIdentity->GetIdentityText(),
                          args);
  } else if (opt::Is(lpszName, "LoginPass")) {
    LPSTR lpBuffer = va_arg(args, LPSTR);
    int* pnLength = va_arg(args, int*);
    if (m_pIdentity != nullptr) m_pIdentity->GetLoginPass(lpBuffer, pnLength);
  } else if (opt::Is(lpszName, "Device") || opt::Is(lpszName, "BuildName") || opt::Is(lpszName, "OEMName")) {
    auto* ppText = va_arg(args, LPCSTR*);
    if (m_pIdentity == nullptr || ppText == nullptr) return 0;
    if (opt::Is(lpszName, "Device")) *ppText = m_pIdentity->GetDevice();
    if (opt::Is(lpszName, "BuildName")) *ppText = m_pIdentity->GetBuildName();
    if (opt::Is(lpszName, "OEMName")) *ppText = m_pIdentity->GetOEMName();
  } else if (opt::Is(lpszName, "Engine")) {
    auto* ppEngine = va_arg(args, void**);
    if (m_pEngine == nullptr) {
      ZedivLogPrintf(5, "CTAClient::_get %s, Engine = NULL", lpszName);
      return 0;
    }
    ZedivLogPrintf(5, "CTAClient::_get, Engine = 0x%p", static_cast<void*>(m_pEngine->GetFacade()));
    if (ppEngine != nullptr) *ppEngine = m_pEngine->GetFacade();
  } else if (opt::Is(lpszName, "ObjClsName")) {
    // The buffer is read in its own statement because the order in which call arguments are
    // evaluated is unspecified, and the size must come second.
    LPSTR lpBuffer = va_arg(args, LPSTR);
    CopyOptionText(GetClassName(), lpBuffer, va_arg(args, int));
  } else if (opt::Is(lpszName, "MachineInfo")) {
    LPSTR lpBuffer = va_arg(args, LPSTR);
    CollectMachineInfo(lpBuffer, va_arg(args, int));
  } else {
    ZedivLogPrintf(3, "CTAClient::_get NOT FOUND %s", lpszName);
    return -1;
  }
  return 0;
}

// qorProxy is assigned last, so it wins when both proxies have a non-zero type.
std::string CTAClient::ProxyText() const {
  if (m_pEngine == nullptr) return {};
  const EngineConfig& config = m_pEngine->GetConfig();
  std::string text;
  if (config.proxy.type != 0) text = config.proxy.server;
  if (config.qorProxy.type != 0) text = config.qorProxy.server;
  return text;
}

// Joins the fields with semicolons in a fixed order. Each value comes from the engine's machine
// record, the peer, the program or the configuration, and a MachineInfoItem member of the same key
// replaces it. A text set by MachineInfo is returned as it stands instead.
void CTAClient::CollectMachineInfo(LPSTR lpBuffer, int nSize) {
  if (lpBuffer == nullptr || nSize <= 0) return;
  if (!m_strMachineInfo.empty()) {
    CopyOptionText(m_strMachineInfo.c_str(), lpBuffer, nSize);
    return;
  }
  std::string localText, socketName, internetText, internetPort;
  // Stays true without a peer or local address, so the Ip field then shows the IPv4 adapter; a
  // colon in the address text means IPv6.
  bool bLocalV4 = true;
  if (CTAPeerBase* pPeer = GetCurrentPeer(); pPeer != nullptr) {
    socketName = opt::Cut(pPeer->GetAddrText(), 127);
    CLIB_IP address{};
    WORD wPort = 0;
    if (pPeer->GetLocalAddr(&address, &wPort)) {
      localText = CTAPeerBase::AddressText(address);
      bLocalV4 = localText.find(':') == std::string::npos;
    }
    if (pPeer->GetBestInetAddr(&address, &wPort)) {
      internetText = CTAPeerBase::AddressText(address);
      internetPort = std::to_string(wPort);
    }
    pPeer->DelRefCaller();
  }
  const std::string program = ProgramName();
  ZedivLogPrintf(5, "CTAClient MachineInfoItem=%s", m_strMachineItems.c_str());
  const MachineItems items(m_strMachineItems);
  std::string product, revision, serial;
  items.Find("ProductId", &product);
  items.Find("ProductRevision", &revision);
  items.Find("SerialNumber", &serial);
  static const MachineInfo kNone;
  const MachineInfo& info = m_pEngine != nullptr ? m_pEngine->GetMachineInfo() : kNone;
  auto further = [&info](LPCSTR lpszKey) {
    const auto it = info.further.find(lpszKey);
    return it != info.further.end() ? it->second : std::string();
  };
  struct Field {
    LPCSTR lpszKey;  // null: no override
    std::string value;
  };
  // The keys are not written to the text, so a field is known by its position alone, and inserting
  // or reordering rows shifts the meaning of those after it. The proxy row has no key and cannot
  // be overridden.
  const Field fields[kMachineFieldCount] = {
      {"LocalIp", localText},
      {"OSComputerName", info.strComputer},
      {"OSUserName", info.strUser},
      {"MemInfo", info.strMemory},
      {"CpuInfo", further("CpuInfo")},
      {"CpuId", further("CpuId")},
      {"OSVer", info.strSystem},
      {"Ip", bLocalV4 ? info.strAdapterIPv4 : info.strAdapterIPv6},
      {"Macs", info.strAdapterMacs},
      {"DiskSns", further("DiskSns")},
      {"BiosSn", further("BiosSn")},
      {"Guid", further("Guid")},
      {"InternetIp", internetText},
      {"VolumeName", further("VolumeName")},
      {"FileSystemName", further("FileSystemName")},
      {"VolumeSerialNumber", further("VolumeSerialNumber")},
      {"SystemDriverNo", further("SystemDriverNo")},
      {"SystemDriverSize", further("SystemDriverSize")},
      {"ProductId", product},
      {"ProductRevision", revision},
      {"SerialNumber", serial},
      {nullptr, ProxyText()},
      {"SocketName", socketName},
      {"DevGuid", further("DevGuid")},
      {"InstGuid", further("InstGuid")},
      {"InternetPort", internetPort},
      {"AMWTagInfo", program},
      {"DevManufacturer", further("DevManufacturer")},
      {"DevModel", further("DevModel")},
  };
  std::string text;
  for (int i = 0; i < kMachineFieldCount; ++i) {
    std::string value = fields[i].value;
    // Find writes only when the key exists, so the collected value stands otherwise.
    if (fields[i].lpszKey != nullptr) items.Find(fields[i].lpszKey, &value);
    // Empty fields keep their separator: the values a, empty and c give a;;c.
    if (i > 0) text += ';';
    text += value;
  }
  CopyOptionText(text.c_str(), lpBuffer, nSize);
}

}  // namespace qor::zediv
