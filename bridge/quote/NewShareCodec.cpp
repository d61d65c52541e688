/*
 * Asks for the subscription table with a body that holds nothing but the request number, and
 * decodes the answer: a record count, a date, then records of 76 bytes from offset 10. Decode
 * reads market, code and name itself and leaves the remaining fields to the offset table.
 */
#include "bridge/quote/NewShareCodec.h"

#include "bridge/quote/QuoteBody.h"

namespace bridge::quote {
namespace {

using T = QuoteField::Type;

constexpr std::uint64_t kNewShareFirst = 10, kNewShareSize = 76;

// Offsets count from the start of a record, so "SGPrice" of the third record lies at 10 + 2 * 76 +
// 28 = 190. Bytes 68 to 75 are not read.
constexpr QuoteField kNewShareFields[] = {
    {"SGDate", 24, T::I32},      {"SGPrice", 28, T::F32},        {"PE_Issue", 32, T::F32},
    {"PublicDate", 36, T::I32},  {"SuccessRate", 40, T::F32},    {"SGCode", 44, T::I32},
    {"MaxSG", 48, T::F32},       {"SuccessDate", 52, T::I32},    {"SGPrice_Maybe", 56, T::F32},
    {"MaxSG_Maybe", 60, T::F32}, {"PE_Issue_Maybe", 64, T::F32},
};

}  // namespace

Value::Bytes NewShareCodec::Build() {
    QuoteBody body(16);
    body.u16(0, kReq);
    return body.take();
}

Value NewShareCodec::Decode(std::span<const std::uint8_t> data) {
    const QuoteAnswer answer(data);
    ValueMap out;
    out.set("lCurDate", ReadField(answer, 2, T::I32));
    Value::Array records;
    const std::size_t count = answer.whole(kNewShareFirst, kNewShareSize, answer.at<std::int16_t>(0));
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = kNewShareFirst + i * kNewShareSize;
        ValueMap record;
        record.set("setcode", ReadField(answer, at, T::I16));
        // An empty code or name leaves its key out, but the record itself stays in the list.
        if (std::string code = answer.text(at + 2, 11); !code.empty()) record.set("code", std::move(code));
        if (std::string name = answer.text(at + 13, 11); !name.empty()) record.set("name", std::move(name));
        ReadFields(answer, at, kNewShareFields, record);
        records.emplace_back(std::move(record));
    }
    if (!records.empty()) out.set("XGSG_Cfg", Value(std::move(records)));
    return Value(std::move(out));
}

}  // namespace bridge::quote
