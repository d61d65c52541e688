#pragma once
// The wire side of the named queries (9803) and the account check: the option part (call
// name and routing JSON), the relation info an answer's option part returns, and the account
// check's body and answer. Pure functions with bounds-checked reads.
//
// The account-check body is a single-quoted record the server parses: a quote or backslash
// in a quoted value is escaped with a backslash, and the two unquoted type fields must be
// plain words, so that no value can change another field.

#include "clib/ClibTypes.h"

#include <optional>
#include <span>
#include <string>

namespace qor::zediv::namedquery {

constexpr int kCommand = 9803;
constexpr size_t kOptionArea = 256;
constexpr size_t kMaxOptionPart = 254;
constexpr int kCodeBadPacket = 10014;
constexpr int kCodeOptionTooLarge = 10018;
// The code page of the option part's JSON and of the answers' texts (GBK).
constexpr int kCodePage = 936;

// Name and JSON text, each NUL-terminated; nothing when together they are 255 bytes or more.
std::optional<std::string> BuildOptionPart(const std::string& strName, const std::string& strJson);

// The "RI" member of an answer's option part (JSON, code page 936) when it is there and not
// null; nothing for an empty part, a text that does not parse or a missing member.
std::optional<std::string> ReadRelationInfo(std::span<const BYTE> option);

struct AccountInfo {
  std::string BTYPE, ATYPE, AID, SID, PSWD, RYYB, LYYB;
};
// Nothing when a type field is not a plain word (letters, digits, "_", "-", ".").
std::optional<std::string> BuildCheckAccBody(const AccountInfo& info);

struct CheckAccResult {
  int nCode = 0;  // 0 success, else kCodeBadPacket
  std::string strText;  // code page 936
};
CheckAccResult ReadCheckAccAnswer(std::span<const BYTE> body);

}  // namespace qor::zediv::namedquery
