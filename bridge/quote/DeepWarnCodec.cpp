/*
 * Builds the request for warning records and decodes the answer into a list of maps. Decoding goes
 * through each 32-byte record, has DeepWarnRules::Explain turn its raw numbers into a description,
 * value and color, and writes one of two sets of keys. The security names are not in the records
 * but in one comma-separated text behind them, so they are added in a second pass, by position.
 * Where that text starts depends on how many records were accepted.
 */
#include "bridge/quote/DeepWarnCodec.h"

#include "bridge/quote/DeepWarnRules.h"
#include "bridge/quote/QuoteBody.h"

#include "foundation/TextCodec.h"

#include <cstdio>
#include <cstring>

namespace bridge::quote {
namespace {

constexpr std::size_t kWarnFirst = 2, kWarnSize = 32;

DeepWarnRecord ReadWarnRecord(const QuoteAnswer& answer, std::uint64_t at) {
    DeepWarnRecord r;
    r.market = answer.at<std::int16_t>(at);
    r.type = answer.at<std::int16_t>(at + 9);
    r.variant = answer.at<std::uint8_t>(at + 15);
    r.a = answer.at<float>(at + 16);
    r.b = answer.at<float>(at + 20);
    r.c = answer.at<float>(at + 24);
    // The bytes from 16 on are laid out by type, so the same bytes are read more than once. For
    // type 1, byte 20 is a count followed by two integers at 21 and 25, and b and c, read above
    // from the same area, are then not meaningful floats. Type 20 has a one-byte kind at 16, which
    // moves its floats to 17 and 21.
    if (r.type == 1) {
        r.count = answer.at<std::uint8_t>(at + 20);
        r.firstVolume = answer.at<std::int32_t>(at + 21);
        r.volumeStep = answer.at<std::int32_t>(at + 25);
    } else if (r.type == 20) {
        r.kind = answer.at<std::uint8_t>(at + 16);
        r.x = answer.at<float>(at + 17);
        r.y = answer.at<float>(at + 21);
    }
    return r;
}

std::string Clock(int hour, int minute, const int* second) {
    // Large enough for any three ints: 3 * 11 characters, two colons and the terminator make 36.
    char text[40];
    if (second) {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, *second);
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    }
    return text;
}

// The names text after the records, split at ",".
std::vector<std::string> Names(std::span<const std::uint8_t> rest) {
    std::vector<std::string> names;
    const std::string_view raw(reinterpret_cast<const char*>(rest.data()), rest.size());
    platform::TextResult text = platform::TextCodec::toUtf8(raw, platform::Charset::Gb18030);
    if (!text.ok) return names;
    std::string_view all = text.text;
    // Empty pieces are kept, so "A,,B" gives three names and the later ones stay lined up with
    // their records. The last piece has no comma after it, so it is added before the loop ends.
    while (true) {
        const std::size_t comma = all.find(',');
        names.emplace_back(all.substr(0, comma));
        if (comma == std::string_view::npos) break;
        all.remove_prefix(comma + 1);
    }
    return names;
}

}  // namespace

std::optional<Value::Bytes> DeepWarnCodec::Build(const Value& request) {
    const QuoteArgs args(request);
    const Value::Array* secu = args.array("Secu");
    const std::size_t n = secu ? secu->size() : 0;
    if (n > kMaxSecurities) return std::nullopt;
    // With securities the body is a 23-byte head and 24 bytes for each, so two take 71 bytes.
    // Without any it is 24 bytes, one more than the head.
    QuoteBody body(n == 0 ? 24 : 23 + 24 * n);
    body.u16(0, kReq);
    body.u16(2, static_cast<std::uint16_t>(args.integer("ZQSETCODE")));
    const std::int64_t position = args.integer("POSTION");
    // A missing, zero or negative position is sent as -1, which is FFFFFFFF in the unsigned field.
    body.u32(4, static_cast<std::uint32_t>(position > 0 ? static_cast<std::int32_t>(position) : -1));
    body.u32(8, static_cast<std::uint32_t>(args.integer("WANTNUM")));
    body.u8(12, 1);
    body.text(13, 8, args.text("FILTERCODE"));
    body.u16(21, static_cast<std::uint16_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const QuoteArgs item((*secu)[i]);
        body.u16(23 + 24 * i, static_cast<std::uint16_t>(item.integer("ZQSETCODE")));
        body.text(25 + 24 * i, 22, item.text("ZQCODE"));
    }
    return body.take();
}

Value DeepWarnCodec::Decode(std::span<const std::uint8_t> data, std::int64_t xsFlag, bool shortForm) {
    const QuoteAnswer answer(data);
    Value::Array records;
    const std::size_t whole = answer.whole(kWarnFirst, kWarnSize, answer.at<std::int16_t>(0));
    std::size_t taken = 0;
    for (; taken < whole; ++taken) {
        const std::uint64_t at = kWarnFirst + taken * kWarnSize;
        const std::string code = platform::FixedField::read(answer.fits(at + 2, 7) ? data.subspan(at + 2, 7)
                                                                                   : std::span<const std::uint8_t>());
        // The first code that is not valid UTF-8 ends the records, even if the declared count is
        // higher. It must stop the loop rather than skip one record, because taken also fixes
        // where the names begin.
        if (!platform::TextCodec::isValidUtf8(code)) break;
        const DeepWarnRecord r = ReadWarnRecord(answer, at);
        const DeepWarnMeaning meaning = DeepWarnRules::Explain(r, xsFlag);
        const int hourByte = answer.at<std::uint8_t>(at + 29);  // a signed byte
        // Values from 128 up are mapped to negative ones, so 255 becomes -1.
        const int hour = hourByte < 128 ? hourByte : hourByte - 256;
        const int clock = answer.at<std::int16_t>(at + 30);
        // Minutes and seconds share one number: 3015 is minute 30, second 15. With hour 9 that
        // gives "09:30:15".
        const int minute = clock / 100, second = clock % 100;

        ValueMap m;
        // The same key means different things in the two forms: "Time" has seconds in the short
        // form but not in the long one, which puts them in "DetailTime".
        if (shortForm) {
            m.set("Time", Clock(hour, minute, &second));
            m.set("Code", code);
            m.set("SetCode", Value(static_cast<int>(r.market)));
            m.set("Color", Value(meaning.color));
            m.set("WarnDes", meaning.description);
            m.set("Value", meaning.value);
        } else {
            m.set("Time", Clock(hour, minute, nullptr));
            m.set("DetailTime", Clock(hour, minute, &second));
            m.set("WarnType", Value(static_cast<int>(r.type)));
            m.set("Code", code);
            m.set("SetCode", Value(static_cast<int>(r.market)));
            m.set("WarnID", Value(static_cast<int>(answer.at<std::int16_t>(at + 11))));
            m.set("Color", Value(meaning.color));
            m.set("Description", meaning.description);
            m.set("BigVolDescription", meaning.value);
            // The key is absent, not null, when the explanation gives no further type.
            if (meaning.moreType) m.set("WarnMoreType", Value(*meaning.moreType));
        }
        records.emplace_back(std::move(m));
    }
    // With three records accepted the names start at 2 + 3 * 32 = 98.
    const std::size_t namesAt = kWarnFirst + taken * kWarnSize;
    if (!records.empty() && namesAt < data.size()) {
        const std::vector<std::string> names = Names(data.subspan(namesAt));
        // With fewer names than records none is assigned, since a short list could not be matched
        // by position with certainty. Surplus names are ignored.
        if (names.size() >= records.size()) {
            for (std::size_t i = 0; i < records.size(); ++i) records[i].map()->set("Name", names[i]);
        }
    }
    return Value(std::move(records));
}

}  // namespace bridge::quote
