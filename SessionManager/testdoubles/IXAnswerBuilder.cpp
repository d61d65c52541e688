/*
 * Writes a scripted answer into a CIXCommon data set and hands it back as a string, either the raw
 * IX buffer or its JSONMIX form. Both public methods run the same Fill on a data set of their own,
 * and a step that fails there makes the result empty.
 */
#include "testdoubles/IXAnswerBuilder.h"

#include "clib/TClibStr.h"
#include "foundation/TextCodec.h"
#include "ix/CIXCommon.h"

namespace qor::mobile::test {

namespace {

std::string ToGbk(const std::string& strUtf8) {
  platform::TextResult result = platform::TextCodec::fromUtf8(strUtf8, platform::Charset::Gbk);
  // A text that cannot be converted becomes empty and does not stop Fill.
  return result.ok ? result.text : std::string();
}

bool Fill(CIXCommon& ix, const IXAnswer& answer) {
  // An answer as a server writes it: numbered fields carrying their names, rows of values,
  // then the return line.
  if (!ix.CreateStructAs(ToGbk(answer.strName).c_str(), nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB22))
    return false;
  // Field numbers start at 1, so index 0 is written as field 1.
  for (size_t i = 0; i < answer.fields.size(); ++i)
    if (!ix.AddField(static_cast<WORD>(i + 1), ToGbk(answer.fields[i]).c_str(), 0)) return false;
  for (const auto& row : answer.rows) {
    // Counts over the fields, not the row: with three fields, a row of two gets "" as its third
    // value, and a row of four loses its last.
    for (size_t i = 0; i < answer.fields.size(); ++i)
      if (!ix.AddItemValue(i < row.size() ? ToGbk(row[i]).c_str() : "")) return false;
    if (!ix.AddEOL()) return false;
  }
  return ix.SetReturn(answer.nReturn, ToGbk(answer.strMessage).c_str(), static_cast<int>(answer.rows.size()));
}

}  // namespace

std::string IXAnswerBuilder::IX(const IXAnswer& answer) {
  CIXCommon ix(nullptr, nullptr);
  if (!Fill(ix, answer)) return {};
  const BYTE* pText = ix.GetIXBuffer();
  return pText ? std::string(reinterpret_cast<const char*>(pText), ix.GetIXLength()) : std::string();
}

std::string IXAnswerBuilder::JSONMIX(const IXAnswer& answer) {
  CIXCommon ix(nullptr, nullptr);
  if (!Fill(ix, answer)) return {};
  TClibStr strText;
  if (!ix.SaveToJSONMIX(false, nullptr, strText)) return {};
  return std::string(strText.GetString(), static_cast<size_t>(strText.GetLength()));
}

}  // namespace qor::mobile::test
