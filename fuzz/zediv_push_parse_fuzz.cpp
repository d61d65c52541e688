// Feeds arbitrary push messages to the three delivery-path parsers. The first byte picks the
// path and the receiving client (no client, an MC client of type 40, an RPC relay of type 120
// with virtual users and a running call); every text and data value the parser hands out
// must lie inside the message, texts terminated there.
#include "zediv/CPushParse_X7.h"
#include "zediv/CTARpcUserTable.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using qor::zediv::CPushParse;
using qor::zediv::CTARpcUserTable;

namespace {

// The message of the current run as a half-open range, set before any check; both helpers below
// compare against it.
const std::uint8_t* g_begin = nullptr;
const std::uint8_t* g_end = nullptr;

// Null counts as "no text". The start must lie strictly before g_end, because even an empty text
// needs its terminator inside the message; the search for it is bounded the same way.
void CheckText(LPCSTR lpszText) {
    if (lpszText == nullptr) return;
    const auto* p = reinterpret_cast<const std::uint8_t*>(lpszText);
    if (p < g_begin || p >= g_end) std::abort();
    if (std::memchr(p, 0, static_cast<std::size_t>(g_end - p)) == nullptr) std::abort();
}

// The length is compared with the bytes left rather than added to the pointer, so a huge nLength
// cannot wrap around.
void CheckData(const BYTE* pData, DWORD nLength) {
    if (pData == nullptr || nLength == 0) return;
    if (pData < g_begin || pData > g_end || nLength > static_cast<std::size_t>(g_end - pData)) std::abort();
}

// Packs the caller's output pointers into the va_list that _get expects.
bool Get(CPushParse& parser, LPCSTR lpszName, ...) {
    va_list args;
    va_start(args, lpszName);
    const bool known = parser._get(lpszName, args);
    va_end(args);
    return known;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const std::vector<std::uint8_t> message(data + 1, data + size);
    g_begin = message.data();
    g_end = message.data() + message.size();

    CTARpcUserTable table;
    // The ids requested here are the ones the two NewTransID calls and the final removal refer to.
    for (DWORD id : {1u, 26u}) {
        CTARpcUserTable::NewUser params;
        params.dwServerID = 7;
        params.dwRequestedId = id;
        table.CreateRpcUser(params);
    }
    table.NewTransID(700, 26);
    table.NewTransID(601, 1);
    table.SetRelationNotify([](LPCSTR, qor::zediv::CTARpcUserInfo* user) {
        if (user == nullptr) std::abort();
    });

    std::unique_ptr<CPushParse> parser;
    // The remainder picks the parser, the quotient the client: byte 7 gives 7 % 3 = 1 (Roam) and 7
    // / 3 % 3 = 2 (type 120 with the table).
    switch (data[0] % 3) {
    case 0: parser = std::make_unique<qor::zediv::CPushParse_X7Route>(); break;
    case 1: parser = std::make_unique<qor::zediv::CPushParse_X7Roam>(); break;
    default: parser = std::make_unique<qor::zediv::CPushParse_X7Chain>(); break;
    }
    qor::zediv::PushParseContext context;
    switch ((data[0] / 3) % 3) {
    case 0: break;
    case 1: context.clientType = 40; break;
    default:
        context.clientType = 120;
        context.pUsers = &table;
        context.dwServerID = 7;
        break;
    }
    // The context points at table, which is declared before the parser and so is destroyed after
    // it.
    parser->Bind(context);
    parser->Decode(message.data(), static_cast<DWORD>(message.size()));

    // The getters are checked whatever Decode made of the bytes, so they must also hold for a
    // message it could not read.
    for (LPCSTR text :
         {parser->GetPushUID(), parser->GetPushMsg(), parser->GetKickOutAP(), parser->GetFallDownServerName()})
        CheckText(text);
    // The cast yields null for the other two parsers, which skips this check.
    if (auto* route = dynamic_cast<qor::zediv::CPushParse_X7Route*>(parser.get())) CheckText(route->GetPushAP());
    CheckData(parser->GetIXData(), parser->GetIXDataLength());
    CheckData(parser->GetData(), parser->GetDataLength());
    // This text is held to a length, at most 95 characters, not to a place inside the message.
    if (std::strlen(parser->GetKickOutAddressText()) >= 96) std::abort();
    // Starting from null catches a _get that reports the name as known without storing a value.
    LPCSTR desc = nullptr;
    if (!Get(*parser, "PushCmdDesc", &desc) || desc == nullptr) std::abort();

    for (DWORD id : {1u, 26u}) table.RemoveRpcUser(id);
    return 0;
}
