/*
 * Creates virtual users, finds them by id and ties running transactions to them, with both maps
 * holding counted raw pointers. A lookup adds its reference while the map's lock is held; removals
 * take the entry out under the lock and call DelRef after it, since that call may delete the user.
 * A user therefore outlives its table entry for as long as a transaction or caller holds it.
 */
#include "zediv/CTARpcUserTable.h"

#include "clib/ClibNumberText.h"
#include "zediv/CZedivLog.h"
#include "zediv/OptionText.h"

namespace qor::zediv {

namespace {

// Drops the entries' references after the lock is given back.
void DropAll(std::unordered_map<DWORD, CTARpcUserInfo*>& map, std::mutex& lock, LPCSTR lpszOperation) {
  // One swap takes the whole map, so another thread sees either the full table or an empty one.
  std::unordered_map<DWORD, CTARpcUserInfo*> taken;
  {
    std::lock_guard<std::mutex> guard(lock);
    taken.swap(map);
  }
  for (auto& entry : taken) entry.second->DelRef(lpszOperation);
}

}  // namespace

CTARpcUserTable::CTARpcUserTable() = default;

// The maps hold raw pointers and would drop no reference by themselves.
CTARpcUserTable::~CTARpcUserTable() { ClearRpcUser(); }

void CTARpcUserTable::RaiseRelationEvent(LPCSTR lpszEvent, CTARpcUserInfo* pUser) const {
  if (!m_relationNotify) return;
  ZedivLogPrintf(5, "RelationModule(0x%p) CallBack, %s:0x%p", static_cast<const void*>(&m_relationNotify),
                 opt::OrEmpty(lpszEvent), static_cast<void*>(pUser));
  try {
    m_relationNotify(lpszEvent, pUser);
  } catch (...) {
    // The relation module is outside the engine; its failures must not stop a removal or a push.
  }
}

// Starts at the id given last, which is still in the table unless its user was removed. With 1 and
// 2 in use and m_dwNextId at 2 it gives 3; if 2 has been removed, it gives 2 again. After
// 0xFFFFFFFF the counter wraps to 0, which is skipped because a requested id of 0 means "choose
// one".
DWORD CTARpcUserTable::NextFreeId() {
  DWORD dwId = m_dwNextId;
  // The table can never hold every 32-bit id, so the search ends.
  while (dwId == 0 || m_users.count(dwId) != 0) ++dwId;
  m_dwNextId = dwId;
  return dwId;
}

// All descriptive fields are filled before the user enters the map, so a lookup from another
// thread cannot meet a half-filled one.
CTARpcUserInfo* CTARpcUserTable::CreateRpcUser(const NewUser& params) {
  auto* pUser = new CTARpcUserInfo();
  pUser->SetTable(this);
  pUser->SetVUserData(params.lpszVUserData);
  pUser->SetDevice(params.lpszDevice);
  pUser->SetBuildName(params.lpszBuildName);
  pUser->SetEthernetIp(clibTextToIP(params.lpszEthernetIp));
  pUser->SetInternetIp(clibTextToIP(params.lpszInternetIp));
  BYTE mac[6] = {};
  clibTextToMac(params.lpszMAC, mac);
  pUser->SetMAC(mac);
  pUser->SetClientType(params.wClientType);
  pUser->SetClientVer(params.lpszClientVer != nullptr ? clibParseVersion(params.lpszClientVer) : 0);
  pUser->SetServerID(params.dwServerID);

  DWORD dwId = 0;
  {
    std::lock_guard<std::mutex> guard(m_userLock);
    if (params.dwRequestedId != 0) {
      if (m_users.count(params.dwRequestedId) != 0) {
        ZedivLogPrintf(5, "CreateRpcUser(), APSessionID Exist, %u", params.dwRequestedId);
        // The user is not in the map yet and nobody else has its pointer, so it is deleted
        // directly instead of through DelRef.
        delete pUser;
        return nullptr;
      }
      dwId = params.dwRequestedId;
    } else {
      dwId = NextFreeId();
    }
    pUser->SetAssignedId(dwId);
    // The constructor's count of 1 belongs to the caller; this raises it to 2 for the map entry.
    pUser->AddRef();
    m_users.emplace(dwId, pUser);
  }
  ZedivLogPrintf(5, "CreateRpcUser(), %u, %s, %s, %s", dwId, pUser->GetVUserData(), pUser->GetDevice(),
                 pUser->GetBuildName());
  ZedivLogPrintf(5, "CreateRpcUser(), %s, %s, %s, %u, %u", opt::OrEmpty(params.lpszEthernetIp),
                 opt::OrEmpty(params.lpszInternetIp), opt::OrEmpty(params.lpszMAC), params.dwServerID, dwId);
  return pUser;
}

bool CTARpcUserTable::RemoveRpcUser(DWORD dwId) {
  CTARpcUserInfo* pUser = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_userLock);
    const auto it = m_users.find(dwId);
    if (it == m_users.end()) {
      ZedivLogPrintf(5, "RemoveRpcUser() , not found! VUID=%u", dwId);
      return false;
    }
    pUser = it->second;
    // Erasing under the lock lets only one of two concurrent removals find the entry, so the two
    // references below are dropped once.
    m_users.erase(it);
  }
  ZedivLogPrintf(5, "RemoveRpcUser() , VUID=%u, VUData=%s", dwId, pUser->GetVUserData());
  // The module receives the removal under this event name.
  RaiseRelationEvent("CreateUser", pUser);
  // One call is for the map's reference and one for the caller's, made after the event so that the
  // callback gets a live user. With one bound transaction the count goes from 3 to 1, and
  // RemoveTransID later deletes the user.
  pUser->DelRef("CDUZodava::RemoveRpcUser");
  pUser->DelRef("CDUZodava::RemoveRpcUser");
  return true;
}

void CTARpcUserTable::ClearRpcUser() {
  ZedivLogPrintf(5, "CDUZodava::ClearRpcUser()");
  DropAll(m_users, m_userLock, "ClearRpcUser::RPCUserMap");
  DropAll(m_transactions, m_transLock, "ClearRpcUser::TransIDMap");
}

CTARpcUserInfo* CTARpcUserTable::FindUser(DWORD dwId) {
  std::lock_guard<std::mutex> guard(m_userLock);
  const auto it = m_users.find(dwId);
  if (it == m_users.end()) return nullptr;
  // The reference must be added before the lock is released; otherwise RemoveRpcUser could delete
  // the user in between.
  it->second->AddRef();
  return it->second;
}

bool CTARpcUserTable::NewTransID(DWORD dwTransId, DWORD dwUserId) {
  CTARpcUserInfo* pUser = FindUser(dwUserId);
  if (pUser == nullptr) return false;
  // The reference from FindUser keeps the user alive between the two locks. The result is true
  // even when the transaction id was already bound and keeps its earlier user.
  BindTransID(dwTransId, pUser);
  pUser->DelRef("CDUZodava::NewTransID");
  return true;
}

void CTARpcUserTable::BindTransID(DWORD dwTransId, CTARpcUserInfo* pUser) {
  if (pUser == nullptr) return;
  std::lock_guard<std::mutex> guard(m_transLock);
  // Checked before AddRef, so a refused binding leaves the count unchanged.
  if (m_transactions.count(dwTransId) != 0) return;
  pUser->AddRef();
  m_transactions.emplace(dwTransId, pUser);
}

void CTARpcUserTable::RemoveTransID(DWORD dwTransId) {
  CTARpcUserInfo* pUser = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_transLock);
    const auto it = m_transactions.find(dwTransId);
    if (it == m_transactions.end()) return;
    pUser = it->second;
    m_transactions.erase(it);
  }
  pUser->DelRef("CDUZodava::RemoveTransID");
}

CTARpcUserInfo* CTARpcUserTable::FindTransaction(DWORD dwTransId) {
  std::lock_guard<std::mutex> guard(m_transLock);
  const auto it = m_transactions.find(dwTransId);
  if (it == m_transactions.end()) return nullptr;
  // As in FindUser, the lock is still held here, so RemoveTransID cannot drop the entry's
  // reference first.
  it->second->AddRef();
  return it->second;
}

DWORD CTARpcUserTable::GetUserCount() {
  std::lock_guard<std::mutex> guard(m_userLock);
  return static_cast<DWORD>(m_users.size());
}

DWORD CTARpcUserTable::GetTransactionCount() {
  std::lock_guard<std::mutex> guard(m_transLock);
  return static_cast<DWORD>(m_transactions.size());
}

}  // namespace qor::zediv
