#include "quoteserver/HostAnswers.h"

#include "foundation/Bytes.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace quoteserver {

namespace {

template <typename T>
void putAt(Bytes& b, std::size_t offset, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        b[offset + i] = static_cast<std::uint8_t>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff);
}

void putText(Bytes& b, std::size_t offset, const std::string& text, std::size_t width) {
    std::memcpy(b.data() + offset, text.data(), std::min(text.size(), width));
}

}  // namespace

Bytes hostBaseBody(std::int32_t date, std::int32_t time, std::int8_t yesterday, std::int16_t szCount,
                   std::int16_t shCount) {
    Bytes body(kHostBaseBodySize, 0);
    putAt(body, 5, static_cast<std::uint32_t>(date));
    putAt(body, 9, static_cast<std::uint32_t>(time));
    putAt(body, 45, static_cast<std::uint8_t>(yesterday));
    putAt(body, 63, static_cast<std::uint16_t>(szCount));
    putAt(body, 65, static_cast<std::uint16_t>(shCount));
    return body;
}

Bytes versionBody(std::int16_t major, std::int16_t minor, std::int8_t quitFlag) {
    Bytes body(5, 0);
    putAt(body, 0, static_cast<std::uint16_t>(major));
    putAt(body, 2, static_cast<std::uint16_t>(minor));
    putAt(body, 4, static_cast<std::uint8_t>(quitFlag));
    return body;
}

Bytes codePageBody(const std::vector<CodeEntry>& entries, std::int16_t count) {
    Bytes body(2 + entries.size() * kCodeRecordSize, 0);
    putAt(body, 0, static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = 2 + i * kCodeRecordSize;
        putAt(body, at, static_cast<std::uint16_t>(entries[i].market));
        putText(body, at + 2, entries[i].code, 6);
        putText(body, at + 10, entries[i].name, 8);
        putText(body, at + 26, entries[i].spell, 4);
    }
    return body;
}

Bytes codePageBody(const std::vector<CodeEntry>& entries) {
    return codePageBody(entries, static_cast<std::int16_t>(entries.size()));
}

void serveStartup(QuoteServer& server, std::int32_t date, std::int32_t time, std::vector<CodeEntry> sz,
                  std::vector<CodeEntry> sh, std::int16_t major, std::int16_t minor) {
    auto host = hostBaseBody(date, time, 0, static_cast<std::int16_t>(sz.size()), static_cast<std::int16_t>(sh.size()));
    auto hostHandler = [host](const QuoteRequest& r) { return QuoteReply::send(answerFor(r, host)); };
    server.setHandler(4200, hostHandler);
    server.setHandler(4600, hostHandler);
    server.setHandler(
        4622, [v = versionBody(major, minor, 0)](const QuoteRequest& r) { return QuoteReply::send(answerFor(r, v)); });
    server.setHandler(4210, [sz = std::move(sz), sh = std::move(sh)](const QuoteRequest& r) {
        // Market, first index and count follow the function code.
        // Fields missing from a short body read as 0.
        platform::ByteReader in(r.body);
        in.skip(2);
        const std::uint16_t market = in.u16le();
        const std::uint16_t first = in.u16le();
        const std::uint16_t count = in.u16le();
        const std::vector<CodeEntry>& table = market == 0 ? sz : sh;
        std::vector<CodeEntry> page;
        for (std::size_t i = first; i < table.size() && page.size() < count; ++i) page.push_back(table[i]);
        return QuoteReply::send(answerFor(r, codePageBody(page), page.size() > 50));
    });
}

}  // namespace quoteserver
