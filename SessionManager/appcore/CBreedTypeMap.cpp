/*
 * Keeps a small fixed table of type names and their display aliases, guarded by one mutex. Public
 * calls take m_lock and hand over to the Locked helpers, which expect it to be held already. Load
 * works on a local copy of the built-in aliases, drops the ones the ini file switches off and then
 * copies the result back.
 */
#include "appcore/CBreedTypeMap.h"

#include "clib/CProfileAccess.h"
#include "clib/ClibSafeFormat.h"

#include <cstdlib>
#include <cstring>

CBreedTypeMap& CBreedTypeMap::GetInstance() {
  static CBreedTypeMap map;
  return map;
}

CBreedTypeMap::CBreedTypeMap() { Reset(); }

void CBreedTypeMap::Reset() {
  std::lock_guard<std::mutex> lock(m_lock);
  ResetLocked();
}

void CBreedTypeMap::ResetLocked() {
  // A zeroed szName marks a free slot, which Load and GetAlias skip.
  std::memset(m_slots, 0, sizeof(m_slots));
  SetAliasLocked(0, "GGT", "HKGG");
  SetAliasLocked(1, "KZZ", "ABOTHER");
  SetAliasLocked(2, "ZQOTHER", "ABOTHER");
  SetAliasLocked(3, "AGG", "ABGG");
  SetAliasLocked(4, "BGG", "ABGG");
  SetAliasLocked(5, "CYB", "ABGG");
}

void CBreedTypeMap::Load(LPCSTR lpszHomePath) {
  // The file is read before the lock is taken: readers never wait on the disk.
  Slot loaded[kSlots];
  {
    std::lock_guard<std::mutex> lock(m_lock);
    ResetLocked();
    std::memcpy(loaded, m_slots, sizeof(loaded));
  }
  for (Slot& slot : loaded)
    if (slot.szName[0] != '\0' && IsAliasSwitchedOff(slot.szName, lpszHomePath) == 1)
      std::memset(&slot, 0, sizeof(slot));
  std::lock_guard<std::mutex> lock(m_lock);
  std::memcpy(m_slots, loaded, sizeof(m_slots));
}

int CBreedTypeMap::IsAliasSwitchedOff(LPCSTR lpszName, LPCSTR lpszHomePath) const {
  if (!lpszName || lpszName[0] == '\0') return 0;
  char szFile[1024];
  // The home path is joined without a separator, so it must end in one: "/app/" gives
  // "/app/config/breedtypemap.ini".
  clibSafeFormat(szFile, sizeof(szFile), "%sconfig/breedtypemap.ini", lpszHomePath ? lpszHomePath : "");
  char szValue[64] = {};
  GetPrivateProfileString("TYPE", lpszName, "0", szValue, sizeof(szValue), szFile);
  // Text that is no number gives 0 and keeps the alias; Load drops it only on exactly 1.
  return std::atoi(szValue);
}

void CBreedTypeMap::SetAlias(int nSlot, LPCSTR lpszName, LPCSTR lpszAlias) {
  std::lock_guard<std::mutex> lock(m_lock);
  SetAliasLocked(nSlot, lpszName, lpszAlias);
}

void CBreedTypeMap::SetAliasLocked(int nSlot, LPCSTR lpszName, LPCSTR lpszAlias) {
  if (nSlot < 0 || nSlot >= kSlots || !lpszName || !lpszAlias) return;
  clibSafeFormat(m_slots[nSlot].szName, kTextRoom, "%s", lpszName);
  clibSafeFormat(m_slots[nSlot].szAlias, kTextRoom, "%s", lpszAlias);
}

std::string CBreedTypeMap::GetAlias(LPCSTR lpszName) const {
  if (!lpszName || lpszName[0] == '\0') return std::string();
  std::lock_guard<std::mutex> lock(m_lock);
  // On duplicate names the lowest slot wins.
  for (const Slot& slot : m_slots)
    if (slot.szName[0] != '\0' && std::strcmp(slot.szName, lpszName) == 0) return slot.szAlias;
  return std::string();
}
