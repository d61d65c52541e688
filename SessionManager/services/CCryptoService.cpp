/*
 * Turns a client id and a trade password into an IX record, keeps the record text in a map, and
 * rebuilds a reader over it when the password is asked for. SetOptV and GetOptV unpack the
 * variadic arguments and hand the work to StoreTradePwd, RemoveTradePwd and ReadTradePwd, which
 * share that map. Writer and reader must agree on the record name, and a read finds something only
 * after a successful store under the same id.
 */
#include "services/CCryptoService.h"

#include "appcore/FixedKeyTexts.h"
#include "appcore/ServiceLogTexts.h"
#include "appcore/XLog.h"

#include "ix/CIXCommon.h"

#include <cstring>
#include <vector>

using qor::mobile::IAppCore;
using qor::mobile::IMBClient;

namespace {

constexpr LPCSTR kRecordName = "TradeCrypto";
constexpr DWORD kRecordRoom = 512;

// The caller's room as the 16-bit count the record reader works with.
WORD CryptoResultRoom(int nSize) { return static_cast<WORD>(nSize); }

}  // namespace

const qor::mobile::DataServiceClassInfo CCryptoService::kInfo = {"CCryptoService", "CryptoSvr", sizeof(CCryptoService),
                                                                 1, &CCryptoService::CreateInstance};

CCryptoService::CCryptoService(IAppCore* pICore) : CDataServiceBase(nullptr, pICore, "CryptoSvr", 0) {}

CCryptoService::~CCryptoService() { m_mapTradePwd.clear(); }

qor::mobile::IDataService* CCryptoService::CreateInstance(IMBClient*, IAppCore* pICore) {
  return new CCryptoService(pICore);
}

int CCryptoService::SetOptV(LPCSTR lpszKey, va_list args) {
  const std::string key = lpszKey ? lpszKey : "";
  if (key == "TradeCrypto") {
    const LPCSTR lpszClientId = va_arg(args, LPCSTR);
    const LPCSTR lpszPassword = va_arg(args, LPCSTR);
    StoreTradePwd(lpszClientId ? lpszClientId : "", lpszPassword);
    return 0;
  }
  if (key == "RemoveTradeCrypto") {
    RemoveTradePwd(va_arg(args, LPCSTR));
    return 0;
  }
  if (key == "BlowfishKey") {
    m_nBlowfishKey = va_arg(args, int);
    return 0;
  }
  if (key == "OtherCrypto") return 0;
  return CDataServiceBase::SetOptV(lpszKey, args);
}

int CCryptoService::GetOptV(LPCSTR lpszKey, va_list args) {
  const std::string key = lpszKey ? lpszKey : "";
  if (key == "TradeCrypto") {
    // Each argument is taken in a statement of its own because C++ leaves the order of evaluation
    // inside a call's argument list open. The types and their order are the contract with the
    // caller.
    const LPCSTR lpszClientId = va_arg(args, LPCSTR);
    const int nType = va_arg(args, int);
    const LPSTR lpszResult = va_arg(args, LPSTR);
    const int nSize = va_arg(args, int);
    return ReadTradePwd(lpszClientId, nType, lpszResult, nSize);
  }
  if (key == "BlowfishCrypto") {
    const LPCSTR lpszText = va_arg(args, LPCSTR);
    const int nHex = va_arg(args, int);
    const LPSTR lpszResult = va_arg(args, LPSTR);
    const int nSize = va_arg(args, int);
    if (lpszResult && nSize > 0) BlowfishEndText(lpszText, nHex != 0 ? TRUE : FALSE, lpszResult, nSize);
    return 0;
  }
  if (key == "OtherCrypto") return 0;
  MLOG_NOTICE(0, servicelog::kKeyUnsupported, key.c_str());
  return 0;
}

// An empty client id is an ordinary key here, while RemoveTradePwd takes an empty id as the order
// to clear the whole map.
void CCryptoService::StoreTradePwd(const std::string& clientId, LPCSTR lpszPassword) {
  if (!lpszPassword || lpszPassword[0] == '\0') {
    m_mapTradePwd.erase(clientId);
    return;
  }
  // The record is built in a Secret buffer because it carries the password.
  platform::Secret<std::vector<char>> room(kRecordRoom);
  CIXCommon ix(nullptr, nullptr);
  ix.CreateStructToNodeWrite(kRecordName, reinterpret_cast<BYTE*>(room.data()), kRecordRoom);
  ix.ModifyPkgOpt(IXPKGOPT_KEYS, 0);
  ix.InitBuffer();
  ix.SetItemValue("ClientID", clientId.c_str());
  const bool bWritten = ix.SetItemValue("PWD", lpszPassword, true);
  ix.AddEOL();
  ix.SetEOR();
  // A password the record cannot hold must not leave an older one readable under the id.
  if (!bWritten || ix.GetFatalError() != 0) {
    m_mapTradePwd.erase(clientId);
    return;
  }
  // The stored text leaves out the last byte counted by GetIXSize. insert_or_assign then replaces
  // an earlier record of the same id.
  platform::Secret<std::string> text(std::string_view(room.data(), ix.GetIXSize() - 1));
  m_mapTradePwd.insert_or_assign(clientId, std::move(text));
}

void CCryptoService::RemoveTradePwd(LPCSTR lpszClientId) {
  if (!lpszClientId || lpszClientId[0] == '\0') {
    m_mapTradePwd.clear();
    return;
  }
  m_mapTradePwd.erase(lpszClientId);
}

int CCryptoService::ReadTradePwd(LPCSTR lpszClientId, int nType, LPSTR lpszResult, int nSize) const {
  const auto it = m_mapTradePwd.find(lpszClientId ? lpszClientId : "");
  if (it == m_mapTradePwd.end()) return 1;
  // With a record present but no room for a result the answer is still 0, so a null buffer serves
  // to ask whether a record exists.
  if (!lpszResult || nSize <= 0) return 0;
  const platform::Secret<std::string>& record = it->second;
  // The reader works on a wiped copy, one byte longer than the record; the length passed on leaves
  // that byte out.
  platform::Secret<std::vector<char>> copy(record.size() + 1);
  std::memcpy(copy.data(), record.c_str(), record.size());
  CIXCommon ix(nullptr, nullptr);
  ix.CreateStructToHostRead(kRecordName, reinterpret_cast<const BYTE*>(copy.data()), static_cast<DWORD>(record.size()));
  ix.GetItemValueFromKey("PWD", lpszResult, CryptoResultRoom(nSize), nType == 1);
  return 0;
}
