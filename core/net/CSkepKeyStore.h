#pragma once
// The Skep security material that outlives a connection: one key pair per key type and size,
// made once and kept enciphered in the emulated registry so that a client shows the same
// public key on every run; the root certificates that check signed data from a server; and a
// small enciphered store of external data. The enciphering texts are settings whose defaults
// are the texts stored values of earlier builds were made with; they obfuscate, they protect
// nothing, so the registry files stay readable by their owner only.
//
// The store mutex serialises the key slots and the registry; root certificates are added at
// start-up, before connections are made, and only read afterwards.

#include "clib/ClibTypes.h"
#include "foundation/Secret.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

class CSkepKeyStore {
 public:
  static constexpr int kTypes = 5;
  static constexpr int kSizeCodes = 5;
  static constexpr int kSlotSize = 4120;
  static constexpr int kPublicSize = 1024;
  static constexpr int kPrivateSize = 3072;
  static constexpr const char* kDefaultSlotKeyText = "%K48301!57^&$@pqrwmzuvfh/";
  // Twenty characters with one decimal placeholder, filled with the data's length.
  static constexpr const char* kDefaultExternalKeyTemplate = "ext-data#%d:key-2026";

  struct RootCert {
    char szName[64];
    DWORD dwPKIType;
    BYTE cHashId;
    std::array<BYTE, kPublicSize> abKey;
  };

  // Type 0-4 and size code 0-4; false for others. Otherwise always ends with a pair: a slot
  // that is missing or does not hold a sound pair of that type and size is made anew.
  BOOL LoadPkiKeys(DWORD dwType, BYTE cSizeCode, BYTE* pPublic, BYTE* pPrivate);

  // Every "*.pfx" file of the folder.
  int AppendRootCertFromDir(LPCSTR lpszDir);
  BOOL AppendRootCertFromFile(LPCSTR lpszPath);
  void AppendRootCert(LPCSTR lpszName, DWORD dwPKIType, BYTE cHashId, const BYTE* pKey);
  const RootCert* FindRootCert(LPCSTR lpszName) const;
  // Without a matching root certificate only an empty signature passes, and only when
  // unsigned data are allowed by the setting.
  BOOL VerifyServerSign(LPCSTR lpszName, const BYTE* pData, int nLength, const BYTE* pSign, int nSignLength) const;

  BOOL StoreExternalData(LPCSTR lpszEntry, const std::vector<BYTE>& data);
  // A failed read empties the data.
  BOOL LoadExternalData(LPCSTR lpszEntry, std::vector<BYTE>* pData);

  // Settings.
  std::string m_strLocalKeyPath;
  std::string m_strSlotKeyText = kDefaultSlotKeyText;
  std::string m_strExternalKeyTemplate = kDefaultExternalKeyTemplate;
  BOOL m_bAllowUnsigned = FALSE;

 private:
  using Slot = std::array<BYTE, kSlotSize>;
  bool SlotHolds(const Slot& slot, DWORD dwType, BYTE cSizeCode) const;
  std::string ExternalKey(std::size_t nLength) const;

  std::recursive_mutex m_mutex;
  std::array<platform::Secret<Slot>, kTypes * kSizeCodes + 3> m_slots;
  std::vector<RootCert> m_roots;
};
