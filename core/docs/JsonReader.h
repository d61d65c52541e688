#pragma once
// Reads JSON text, strict or lenient, into nodes. Beyond strict JSON it accepts missing
// commas and colons, bare words (letters, digits, '-' and '.') as keys and values, single
// quotes, and a key without a value (null in an object; in an array the key itself is the
// element). A trailing comma, text after the root value and a missing closing bracket are
// errors. "\uXXXX" escapes (surrogate pairs joined) are written in the target code page:
// UTF-8 for 65001, GB18030 for 54936, GBK otherwise. Every failure records its place.
//
// Nesting is bounded (kMaxDepth), so no text can exhaust the stack of the reader or of
// the code that walks the tree afterwards.

#include "docs/CJsonVariant.h"
#include "docs/JsonParseError.h"

#include <string>

class JsonReader {
 public:
  static constexpr int kMaxDepth = 512;

  JsonReader(const char* lpText, size_t nText, int nTargetCodePage);

  // The root with one reference, or null (see Error()).
  CJsonVariant* ReadRoot();
  const JsonParseError& Error() const { return m_error; }

 private:
  struct Token {
    bool bPresent = false;
    bool bQuoted = false;
    std::string text;
  };

  bool ReadMembers(CJsonVariant* pContainer, int nDepth);
  bool ReadMember(CJsonVariant* pContainer, int nDepth);
  bool ReadNested(CJsonVariant* pContainer, Token& key, int nDepth);
  // The closing bracket of the container, then the white space after it.
  bool CloseContainer(CJsonVariant* pContainer);
  bool ReadToken(bool bKeyMode, Token& token);
  bool ReadQuoted(bool bKeyMode, Token& token);
  bool ReadBare(Token& token);
  void Unescape(const char* p, size_t n, std::string& out);
  // A scalar node for a token (none gives null): quoted text is a string, null, true and
  // false in any case are what they say, any other bare word is a number.
  CJsonVariant* NewValue(const Token& token);
  bool Add(CJsonVariant* pContainer, CJsonVariant* pChild, const Token& key);
  void SkipSpace();
  bool AtEnd() const { return m_p >= m_pEnd; }
  bool Fail(const char* lpszReason);

  const char* m_pBegin;
  const char* m_p;
  const char* m_pEnd;
  int m_nWideCodePage;
  JsonParseError m_error;
  Token m_key;
  Token m_value;
  std::u16string m_wide;
  std::string m_encoded;
};
