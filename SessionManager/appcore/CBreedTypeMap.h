#pragma once
// Aliases that merge security types for display ("KZZ" counts as "ABOTHER", "CYB" as
// "ABGG" and so on), each of which "config/breedtypemap.ini" below the home path may switch
// off (section "TYPE", the type's key set to 1). One table serves the process; it holds
// the built-in aliases from its first use and is reloaded when the core starts. Every call
// takes the table's lock, so readers on other threads see either the old or the new table.

#include "clib/ClibTypes.h"

#include <mutex>
#include <string>

class CBreedTypeMap {
 public:
  static constexpr int kSlots = 8;
  static constexpr int kTextRoom = 32;

  static CBreedTypeMap& GetInstance();

  CBreedTypeMap();

  // Clears every slot and sets the built-in aliases.
  void Reset();
  // Reset, then drops each alias that the home's "config/breedtypemap.ini" switches off.
  void Load(LPCSTR lpszHomePath);
  // 1 when the file switches the name's alias off; 0 for an empty name or no file.
  int IsAliasSwitchedOff(LPCSTR lpszName, LPCSTR lpszHomePath) const;
  // Slots 0 to 7 with non-null texts; texts are cut to 31 characters.
  void SetAlias(int nSlot, LPCSTR lpszName, LPCSTR lpszAlias);
  // The alias of the first slot whose name equals the name (case-sensitive), else "".
  std::string GetAlias(LPCSTR lpszName) const;

 private:
  struct Slot {
    char szName[kTextRoom];
    char szAlias[kTextRoom];
  };

  void ResetLocked();
  void SetAliasLocked(int nSlot, LPCSTR lpszName, LPCSTR lpszAlias);

  mutable std::mutex m_lock;
  Slot m_slots[kSlots];
};
