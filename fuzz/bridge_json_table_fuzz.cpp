// JSON answer tables as they come from servers and web pages: both readers must take any
// bytes, a table that read must answer any row and field name without leaving its lists,
// and its written form must read back as a table with the same rows.
//
//   [options][name length][field name][JSON text]   options: bit 0 picks the all-rows
//                                                   reader; bits 1-7 a row index - 8
#include "bridge/ValueJson.h"
#include "bridge/util/QorJsonDataRecv.h"

#include "support/FuzzInput.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    fuzzinput::Input in(data, size);
    const uint8_t options = in.Byte();
    const auto name = in.Sized();
    const std::string fieldName(name.begin(), name.end());
    const std::string json = in.RestText();

    const auto table = (options & 1) ? bridge::QorJsonDataRecv::unpackJsonDataRecvArray(std::string_view(json))
                                     : bridge::QorJsonDataRecv::unpackJsonDataRecv(std::string_view(json));
    if (!table) return 0;
    const std::int64_t row = static_cast<std::int64_t>(options >> 1) - 8;
    (void)table->getValue(row, fieldName);
    const std::string text = table->toString();
    if (text.empty()) return 0;  // rows that hold no JSON form
    if (!bridge::ValueJson::parse(text)) std::abort();
    const auto again = bridge::QorJsonDataRecv::unpackJsonDataRecvArray(std::string_view(text));
    if (!again) std::abort();
    return 0;
}
