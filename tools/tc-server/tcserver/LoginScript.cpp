/*
 * Turns the fields of a login description into responders on a TcServer, one per request code.
 * install() builds the bodies with ServerInfoBody, le32() and callAnswer() and registers them; the
 * server then runs the responders as requests arrive. What they need is copied in, so later
 * changes to the fields take effect only through another install(), which also starts the table
 * pages over. The page positions are the only state the responders here change, and all
 * connections share them.
 */
#include "tcserver/LoginScript.h"

#include "foundation/Bytes.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace tcserver {

namespace {

// A tagged value area with the given items.
std::string Extension(const std::map<int, std::string>& items) {
    ServerInfoBody holder;
    holder.items = items;
    return holder.extension();
}

// Bytes 2 and 3 of the extension hold the id. An extension too short for them gives -1, which the
// caller looks up like any other id.
int FunctionOf(const Request& request) {
    // The fixed block of a function call: zero, function type, function id.
    if (request.extension.size() < 4) return -1;
    return platform::ByteReader(request.extension).at<std::uint16_t>(2);
}

}  // namespace

std::string LoginScript::le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

std::string LoginScript::refusal(const std::string& text) {
    return std::string(16, '\0') + le32(1) + "  " + text + '\0';
}

// The head line carries the row count of the whole table, not of the page. With 5 rows and a page
// size of 2, a start at 4 yields just the last row; a table without rows yields the head line
// alone.
std::string LoginScript::callAnswer(const CallTable& table, int from) {
    const int total = static_cast<int>(table.rows.size());
    const int count = table.pageSize > 0 ? table.pageSize : total;
    std::string ix = std::to_string(table.returnCode) + "|" + table.message + "|" + std::to_string(total) + "|||\r\n";
    for (int i = from; i < std::min(total, from + count); ++i) ix += table.rows[static_cast<std::size_t>(i)] + "\r\n";
    // The length counts the closing zero: the head line "0|ok|0|||" with its line end is 11
    // characters, so 12 is written.
    return le32(0) + le32(static_cast<std::uint32_t>(ix.size() + 1)) + ix + '\0';
}

void LoginScript::install(TcServer& server) const {
    const auto sealed = [this](std::string body) {
        if (encipher) encipher(body);
        return body;
    };
    // 3002 body: option word, table digests at 4 and 20, key digest at 36, table digest at 72.
    const std::string infoBody = sealed(serverInfo.build());
    const std::array<std::string, 3> digests = tableDigests;
    const std::string key = keyDigest;
    server.respond(3002, [infoBody, digests, key](const Request& request) {
        Reply reply;
        const std::pair<std::size_t, const std::string*> checks[] = {
            {4, &digests[0]}, {20, &digests[1]}, {72, &digests[2]}, {36, &key}};
        for (const auto& [at, expected] : checks) {
            if (expected->empty()) continue;
            // A request too short to hold the digest counts as a mismatch. An expected digest must
            // be exactly 16 bytes, since a string of another length never equals the 16 compared.
            if (request.body.size() < at + 16 || request.body.compare(at, 16, *expected) != 0) {
                reply.answerCode = 4200;
                reply.body = refusal("digest");
                return reply;
            }
        }
        reply.body = infoBody;
        return reply;
    });

    // 3005 body after the two extension bytes: key flag at 16, its length at 20, block at 22.
    const std::string ext = Extension({{15, commonDict0}, {18, commonDict1}});
    const auto seal = sealSessionKey;
    const auto cipher = encipher;
    server.respond(3005, [ext, seal, cipher](const Request& request) {
        Reply reply;
        // 518 bytes: a two-byte length and a 516-byte key block, all left zero when no seal is
        // set.
        std::string keyBody(534 - 16, '\0');
        if (seal) {
            const std::string& body = request.body;
            // The explicit length 6 keeps the zero bytes of the literal: flag 1 in four bytes,
            // then 04 02, which is 516 with the low byte first.
            if (body.size() < 22 + 516 || body.compare(16, 6, std::string("\1\0\0\0\x04\x02", 6)) != 0) {
                reply.answerCode = 4200;
                reply.body = refusal("no key block");
                return reply;
            }
            // Cut to 516 so that the replace below overwrites without growing the string. A
            // shorter key is followed by zeros, and the extension length stays at offset 518.
            const std::string sealedKey = seal(body.substr(22, 516)).substr(0, 516);
            keyBody[0] = static_cast<char>(sealedKey.size() & 0xFF);
            keyBody[1] = static_cast<char>(sealedKey.size() >> 8);
            keyBody.replace(2, sealedKey.size(), sealedKey);
        }
        keyBody += le32(static_cast<std::uint32_t>(ext.size())) + ext;
        // Applied last, so the cipher gets the key block, the extension length and the
        // dictionaries as one body.
        if (cipher) cipher(keyBody);
        reply.body = keyBody;
        return reply;
    });

    Reply check;
    check.body = le32(0) + le32(0) + le32(0) + le32(static_cast<std::uint32_t>(loginIx.size() + 1)) + loginIx + '\0';
    server.script(checkCode, check);

    Reply dicts;
    std::map<int, std::string> items;
    if (download) {
        items[39] = std::string(1, '\1');
    } else {
        // An empty dictionary is left out rather than sent as an empty item.
        for (int t = 0; t < 4; ++t)
            if (!funcDicts[t].empty()) items[17 + t] = funcDicts[t];
    }
    const std::string dictExt = Extension(items);
    dicts.body = std::string(8, '\0') + le32(static_cast<std::uint32_t>(dictExt.size())) + dictExt;
    server.script(3007, dicts);

    // A piece from the type and the bytes received that the request names (body offsets 4
    // and 25); dictionaries without bytes answer with an empty piece.
    const std::vector<std::string> pieces(funcDicts, funcDicts + 4);
    const int pieceBytes = pieceSize;
    const bool lying = lyingSecondPiece;
    server.respond(3014, [pieces, pieceBytes, lying](const Request& request) {
        Reply reply;
        const std::string& body = request.body;
        // Bytes missing from a short request read as zero, so an empty body asks for the start of
        // dictionary 0.
        const std::size_t type = body.size() > 4 ? static_cast<unsigned char>(body[4]) : 0;
        std::uint32_t from = 0;
        for (int i = 0; i < 4 && 25 + static_cast<std::size_t>(i) < body.size(); ++i)
            from |= static_cast<std::uint32_t>(static_cast<unsigned char>(body[25 + static_cast<std::size_t>(i)]))
                << (8 * i);
        const std::string dict = type < pieces.size() ? pieces[type] : std::string();
        // With 10000 bytes and pieces of 4000, offsets 0, 4000 and 8000 give 4000, 4000 and 2000
        // bytes. From 10000 on the piece is empty; the check also keeps substr from throwing past
        // the end.
        const std::string piece =
            from < dict.size() ? dict.substr(from, static_cast<std::size_t>(pieceBytes)) : std::string();
        // Type 1 marks its pieces with "B"; when lying, those at an offset above 0 get "L"
        // instead, so the marks within one dictionary disagree.
        const char mark = static_cast<char>('A' + type + (lying && from > 0 ? 10 : 0));
        reply.body = std::string(16, mark) + le32(static_cast<std::uint32_t>(dict.size())) + le32(from) +
            le32(static_cast<std::uint32_t>(piece.size())) + piece;
        return reply;
    });

    // Each table is sent page after page; after its last page the next call starts over.
    struct Paging {
        std::mutex mutex;
        std::map<int, int> next;
    };
    // Held by pointer because TcServer copies a responder before running it, and the copies must
    // advance the same positions.
    const auto paging = std::make_shared<Paging>();
    const std::map<int, CallTable> tables = calls;
    server.respond(callCode, [tables, paging](const Request& request) {
        Reply reply;
        const int function = FunctionOf(request);
        const auto it = tables.find(function);
        if (it == tables.end()) {
            reply.answerCode = 4200;
            reply.body = std::string(16, '\0') + le32(1) + "  " + "no such function" + '\0';
            return reply;
        }
        const CallTable& table = it->second;
        // Locked from reading the position until it has moved, so two calls at once get successive
        // pages.
        std::lock_guard<std::mutex> lock(paging->mutex);
        int& from = paging->next[function];
        reply.body = callAnswer(table, from);
        const int size = static_cast<int>(table.rows.size());
        // 5 rows in pages of 2 start at 0, 2, 4 and then 0 again, as 4 + 2 is not below 5.
        from = table.pageSize > 0 && from + table.pageSize < size ? from + table.pageSize : 0;
        return reply;
    });
}

}  // namespace tcserver
