#pragma once
// The engine's virtual users of RPC relays: the user table (id to user) and the transaction
// table (the id of a running RPC call to the user it belongs to, so an answer or a push can
// find its user). Every entry holds one reference of its user; lookups hand out one more,
// which the caller drops with DelRef.
//
// Each table has its own lock and no operation holds both. The relation notification (the
// relation module's callback) runs outside both locks, so it may look users up; anything it
// throws is ignored.

#include "clib/ClibTypes.h"
#include "zediv/CTARpcUserInfo.h"

#include <functional>
#include <mutex>
#include <unordered_map>

namespace qor::zediv {

class CTARpcUserTable {
 public:
  using RelationNotify = std::function<void(LPCSTR lpszEvent, CTARpcUserInfo* pUser)>;

  struct NewUser {
    LPCSTR lpszVUserData = nullptr;
    LPCSTR lpszDevice = nullptr;
    LPCSTR lpszBuildName = nullptr;
    LPCSTR lpszEthernetIp = nullptr;
    LPCSTR lpszInternetIp = nullptr;
    LPCSTR lpszMAC = nullptr;
    WORD wClientType = 0;
    LPCSTR lpszClientVer = nullptr;
    DWORD dwServerID = 0;
    // 0: the next free id.
    DWORD dwRequestedId = 0;
  };

  CTARpcUserTable();
  ~CTARpcUserTable();
  CTARpcUserTable(const CTARpcUserTable&) = delete;
  CTARpcUserTable& operator=(const CTARpcUserTable&) = delete;

  void SetRelationNotify(RelationNotify notify) { m_relationNotify = std::move(notify); }
  // Tells the relation module about the user; nothing without a callback.
  void RaiseRelationEvent(LPCSTR lpszEvent, CTARpcUserInfo* pUser) const;

  // A new user with one reference for the caller (the table keeps another), or null when the
  // requested id is taken.
  CTARpcUserInfo* CreateRpcUser(const NewUser& params);
  // Drops the caller's reference (the one CreateRpcUser gave) and the table's; the caller
  // must not drop its reference itself afterwards. False for an unknown id.
  bool RemoveRpcUser(DWORD dwId);
  // Empties both tables; the references CreateRpcUser gave to callers stay with them.
  void ClearRpcUser();

  // The user with one more reference, or null.
  CTARpcUserInfo* FindUser(DWORD dwId);
  // Binds the transaction id to the user with that id; false when there is no such user.
  bool NewTransID(DWORD dwTransId, DWORD dwUserId);
  // An id already bound keeps its user.
  void BindTransID(DWORD dwTransId, CTARpcUserInfo* pUser);
  void RemoveTransID(DWORD dwTransId);
  // The user bound to the transaction id with one more reference, or null.
  CTARpcUserInfo* FindTransaction(DWORD dwTransId);

  // "UserCount".
  DWORD GetUserCount();
  DWORD GetTransactionCount();

 private:
  // Under the user-table lock.
  DWORD NextFreeId();

  std::mutex m_userLock;
  std::unordered_map<DWORD, CTARpcUserInfo*> m_users;
  DWORD m_dwNextId = 1;
  std::mutex m_transLock;
  std::unordered_map<DWORD, CTARpcUserInfo*> m_transactions;
  RelationNotify m_relationNotify;
};

}  // namespace qor::zediv
