/*
 * Builds the option part and account-check body of a request and reads the matching parts of an
 * answer. The builders return nothing rather than a cut or malformed record, and
 * ReadCheckAccAnswer reduces the body to a code and a text.
 */
#include "zediv/NamedQueryCodec.h"

#include "docs/CJson.h"
#include "foundation/Bytes.h"

#include <cctype>

namespace qor::zediv::namedquery {

namespace {

constexpr char kTextNoBody[] = "\xca\xfd\xbe\xdd\xb0\xfc\xb4\xed\xa1\xa3";  // 数据包错。
// 数据包格式错(长度)。
constexpr char kTextBadLength[] = "\xca\xfd\xbe\xdd\xb0\xfc\xb8\xf1\xca\xbd\xb4\xed(\xb3\xa4\xb6\xc8)\xa1\xa3";
constexpr char kTextFailed[] = "CheckACC \xca\xa7\xb0\xdc";  // CheckACC 失败
constexpr char kSuccessRow[] = "[[0, '";

// A value inside single quotes: backslash and quote escaped.
std::string Quoted(const std::string& value) {
  // For example, a'b becomes a\'b.
  std::string out;
  out.reserve(value.size() + 2);
  for (char c : value) {
    if (c == '\\' || c == '\'') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool IsPlainWord(const std::string& value) {
  for (unsigned char c : value) {
    if (!std::isalnum(c) && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> BuildOptionPart(const std::string& strName, const std::string& strJson) {
  std::string part = strName;
  part.push_back('\0');
  part += strJson;
  part.push_back('\0');
  // The size includes both NULs, so name and JSON together may have at most 252 bytes.
  if (part.size() > kMaxOptionPart) return std::nullopt;
  return part;
}

std::optional<std::string> ReadRelationInfo(std::span<const BYTE> option) {
  if (option.empty()) return std::nullopt;
  CJson json;
  if (!json.Parse(reinterpret_cast<LPCSTR>(option.data()), static_cast<int>(option.size()), kCodePage, kCodePage))
    return std::nullopt;
  CJsonVariant* pRoot = json.GetRoot();
  if (CJsonVariant::GetType(pRoot) != JT_OBJECT) return std::nullopt;
  CJsonVariant* pMember = CJsonVariant::GetItem(pRoot, "RI");
  std::optional<std::string> out;
  if (pMember != nullptr && CJsonVariant::GetType(pMember) != JT_NULL) {
    out = static_cast<LPCSTR>(CJsonVariant::AsStr(pMember));
  }
  // The text has been copied into out by now, so releasing the member cannot leave it dangling.
  // The null check above does not skip this call.
  CJsonVariant::Release(pMember);
  return out;
}

std::optional<std::string> BuildCheckAccBody(const AccountInfo& info) {
  if (!IsPlainWord(info.BTYPE) || !IsPlainWord(info.ATYPE)) return std::nullopt;
  // The type fields go in without quotes, which is why they were checked first; the others rely on
  // Quoted.
  return "{'BTYPE':" + info.BTYPE + " ,'ATYPE':" + info.ATYPE + ",'AID':'" + Quoted(info.AID) + "','SID':'" +
      Quoted(info.SID) + "','PSWD':'" + Quoted(info.PSWD) + "','RYYB':'" + Quoted(info.RYYB) + "','LYYB':'" +
      Quoted(info.LYYB) + "'}";
}

CheckAccResult ReadCheckAccAnswer(std::span<const BYTE> body) {
  if (body.empty()) return {kCodeBadPacket, kTextNoBody};
  const platform::ByteReader r(body);
  // The length counts only the text after its own four bytes: 10 needs a 14-byte body. Adding in
  // 64 bits keeps 0xFFFFFFFF + 4 from wrapping to 3.
  if (body.size() < 4 || UINT64{r.at<uint32_t>(0)} + 4 != body.size()) return {kCodeBadPacket, kTextBadLength};
  const std::string_view text(reinterpret_cast<const char*>(body.data()) + 4, body.size() - 4);
  // Only the start of the row decides success; the rest of the text is not examined.
  if (text.substr(0, sizeof(kSuccessRow) - 1) != kSuccessRow) return {kCodeBadPacket, kTextFailed};
  return {};
}

}  // namespace qor::zediv::namedquery
