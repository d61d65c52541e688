/*
 * Turns named client options and random bytes into the state of an identity. Construction draws a
 * fresh key for the password store, and from then on the fields change through setters, which
 * ApplyClientOption calls with values taken from the caller's argument list. The option name alone
 * decides how many arguments are read and as which types, so caller and code must agree on both.
 */
#include "zediv/CTAIdentity.h"

#include "clib/ClibNumberText.h"
#include "clib/ClibSecureRandom.h"
#include "foundation/Secret.h"
#include "zediv/CZedivLog.h"

#include <cstdarg>
#include <cstring>

namespace qor::zediv {

const CRTClass CTAIdentity::classRT = {"CTAIdentity", sizeof(CTAIdentity), &RTConstruct<CTAIdentity>,
                                       &CRTObject::classRT};
const CRTClass CTAIdentityMC::classRT = {"CTAIdentityMC", sizeof(CTAIdentityMC), &RTConstruct<CTAIdentityMC>,
                                         &CTAIdentity::classRT};

CTAIdentityMC::CTAIdentityMC() { ZedivLogPrintf(5, "CTAIdentityMC(),0x%p", static_cast<void*>(this)); }

CTAIdentityMC::~CTAIdentityMC() { ZedivLogPrintf(5, "~CTAIdentityMC(),0x%p", static_cast<void*>(this)); }

// The key holds no zero byte, so c_str() passes all eight bytes as one text. The temporary string
// lives until the store's constructor has returned.
CTAIdentity::CTAIdentity() : m_loginPass(RandomKey().c_str()) {
  ZedivLogPrintf(5, "CTAIdentity(),0x%p", static_cast<void*>(this));
}

CTAIdentity::~CTAIdentity() { ZedivLogPrintf(5, "~CTAIdentity(),0x%p", static_cast<void*>(this)); }

// Reads at most nMax bytes, so the source needs no terminator within that range. With nMax 15, a
// 20-byte name keeps its first 15 bytes. The limit counts bytes, not characters, and null gives an
// empty text.
std::string CTAIdentity::Cut(LPCSTR lpszText, size_t nMax) {
  if (lpszText == nullptr) return {};
  return std::string(lpszText, strnlen(lpszText, nMax));
}

// Eight key bytes without a zero among them (the key is taken as a text).
std::string CTAIdentity::RandomKey() {
  unsigned char bytes[8];
  clibSecureRandom(bytes, sizeof(bytes));
  std::string key;
  for (unsigned char b : bytes) key.push_back(static_cast<char>(b == 0 ? 1 : b));
  platform::secureWipe(bytes, sizeof(bytes));
  return key;
}

// Names are compared with case. A null or unknown name reads nothing from args before answering
// false.
bool CTAIdentity::ApplyClientOption(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return false;
  auto is = [lpszName](LPCSTR n) { return std::strcmp(lpszName, n) == 0; };
  if (is("Device")) {
    SetDevice(va_arg(args, LPCSTR));
  } else if (is("BuildName")) {
    SetBuildName(va_arg(args, LPCSTR));
  } else if (is("ClientType")) {
    // Small integers reach a variadic call as int, so they are read as int and narrowed
    // afterwards; 70000 would arrive here as 4464.
    SetClientType(static_cast<WORD>(va_arg(args, int)));
  } else if (is("ClientVer")) {
    SetClientVer(static_cast<DWORD>(va_arg(args, int)));
  } else if (is("EntryPointID")) {
    SetEntryPointID(static_cast<WORD>(va_arg(args, int)));
  } else if (is("PersistentFlag")) {
    SetPersistentFlag(static_cast<BYTE>(va_arg(args, int)));
  } else if (is("EncryptLv")) {
    SetEncryptLv(static_cast<BYTE>(va_arg(args, int)));
  } else if (is("WeakAlgoRirm")) {
    SetWeakAlgoRirm(va_arg(args, int) != 0);
  } else if (is("IdealPKIType")) {
    SetIdealPKIType(static_cast<BYTE>(va_arg(args, int)));
  } else if (is("OEMName")) {
    SetOEMName(va_arg(args, LPCSTR));
  } else if (is("LoginID")) {
    SetLoginID(va_arg(args, LPCSTR));
  } else if (is("LoginPass")) {
    SetLoginPass(va_arg(args, LPCSTR));
  } else if (is("IdentityInfo")) {
    // Sets the whole identity in one call. The order of these twelve reads is the option's
    // contract, and each stands in its own statement so that they run in that order.
    SetDevice(va_arg(args, LPCSTR));
    SetBuildName(va_arg(args, LPCSTR));
    SetClientType(static_cast<WORD>(va_arg(args, int)));
    // The version comes as text here, while "ClientVer" takes the finished number. Null gives 0.
    LPCSTR lpszVersion = va_arg(args, LPCSTR);
    SetClientVer(lpszVersion != nullptr ? clibParseVersion(lpszVersion) : 0);
    SetEntryPointID(static_cast<WORD>(va_arg(args, int)));
    SetPersistentFlag(static_cast<BYTE>(va_arg(args, int)));
    SetEncryptLv(static_cast<BYTE>(va_arg(args, int)));
    SetWeakAlgoRirm(va_arg(args, int) != 0);
    SetIdealPKIType(static_cast<BYTE>(va_arg(args, int)));
    SetOEMName(va_arg(args, LPCSTR));
    SetLoginID(va_arg(args, LPCSTR));
    SetLoginPass(va_arg(args, LPCSTR));
  } else {
    return false;
  }
  return true;
}

}  // namespace qor::zediv
