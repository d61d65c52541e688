#pragma once
// What a TC server sends in a login, built as the tests' servers need it: a dictionary's
// bytes, and the answer of a login with function 98.

#include "ix/CIXCommon.h"
#include "ix/CIXDict.h"
#include "net/CSkepSecurity.h"
#include "tcapi/tests/TcTestFields.h"

#include <string>
#include <utility>
#include <vector>

// A dictionary's bytes as a server sends it: string fields and structs of them.
inline std::string DictBytes(const std::vector<WORD>& fields,
                             const std::vector<std::pair<WORD, std::vector<WORD>>>& structs) {
  CIXDict dict;
  TcTestRegisterFields(dict, fields);
  for (const auto& [id, ids] : structs) dict.RegisterStruct(id, ids.data(), static_cast<int>(ids.size()), false);
  std::vector<BYTE> out(1 << 16);
  DWORD used = 0;
  if (!dict.ExportToBuf(out.data(), static_cast<DWORD>(out.size()), 0, &used)) return {};
  return std::string(reinterpret_cast<const char*>(out.data()), used);
}

// The answer of a login with function 98 (struct 99): one row holding the account list
// (struct 909) as a nested data set.
inline std::string Login98Answer() {
  CIXCommon outer(nullptr, nullptr);
  outer.CreateStructAs("99", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB22);
  for (WORD id : {WORD{1240}, WORD{1241}, WORD{1242}}) outer.AddField(id, nullptr, 0);
  CIXCommon nested(nullptr, nullptr);
  std::vector<BYTE> inner(512);
  nested.CreateStructToRSWrite("909", inner.data(), static_cast<DWORD>(inner.size()), true, &outer);
  nested.AddField(WORD{30}, "acct", 0);
  nested.AddItemValue("A-909");
  nested.AddEOL();
  nested.SetReturn(0, "", 1);
  outer.AddItemIXCommonValue(&nested, false);
  outer.AddEOL();
  outer.SetReturn(0, "88,u1,Name,Y", 1);
  return std::string(reinterpret_cast<const char*>(outer.GetIXBuffer()), outer.GetIXLength());
}

// Enciphers the leading whole Blowfish blocks of a body with the key text, as a server does
// with the bodies that open a session.
inline void EncipherLeadingBlocks(const std::string& key, std::string& body) {
  CSkepSecurity cipher;
  cipher.SetCipherKeyText(key.c_str());
  cipher.BlowfishEncrypt(reinterpret_cast<BYTE*>(body.data()), static_cast<int>(body.size() / 8 * 8));
}
