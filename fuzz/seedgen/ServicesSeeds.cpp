// Seeds of the utility-service targets: quote redirect bodies of the checked request numbers,
// one head byte picking the target as the target reads it; package chunk and list answers.
#include "seedgen/SeedRegistry.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace seedgen {

namespace {

// Builds a 48-byte body with the request number first, low byte first: 4650 is 0x122A, stored as
// 2A 12. The market normally sits at byte 2 and the code at byte 4; for 4651 the flag takes byte
// 22 and they move to 24 and 26. The code is copied unchecked, so it may have at most 44
// characters, or 22 for 4651.
Seed RedirectBody(int reqNo, int market, const std::string& code, bool flagged) {
    Seed body(48, 0);
    body[0] = static_cast<uint8_t>(reqNo & 0xFF);
    body[1] = static_cast<uint8_t>(reqNo >> 8);
    std::size_t at = 2;
    if (reqNo == 4651) {
        body[22] = flagged ? 1 : 0;
        at = 24;
    }
    body[at] = static_cast<uint8_t>(market);
    for (std::size_t i = 0; i < code.size(); ++i) body[at + 2 + i] = static_cast<uint8_t>(code[i]);
    return body;
}

void HQRightSeeds(Seeds& s) {
    s.Add(1, RedirectBody(4650, 1, "600000", false));
    s.Add(1, RedirectBody(4650, 3, "600001", false));
    // An empty code leaves the bytes after the market zero.
    s.Add(2, RedirectBody(4652, 7, "", false));
    s.Add(1, RedirectBody(4651, 2, "000001", true));
    s.Add(3, RedirectBody(4652, 9, "", false));
    s.Add(2, RedirectBody(4670, 0, "", false));
}

void TPMLoginAnswerSeeds(Seeds& s) {
    Seed login(74, 0);
    // Counts down in equal steps, 88 77 66 to 11 in hex, so that each of the eight bytes differs
    // and a wrong byte order would show.
    for (std::size_t i = 0; i < 8; ++i) login[i] = static_cast<uint8_t>(0x88 - i * 0x11);
    login[73] = 1;
    s.Add(0, login);
    // Only the 16 new bytes, 74 to 89, become 0x5A; the first 74 stay as they were, and byte 73 is
    // then cleared.
    login.resize(90, 0x5A);
    login[73] = 0;
    s.Add(0, login);
    // One byte shorter than the first login body, so byte 73, set above, is missing.
    s.Add(0, Seed(73, 0));
    s.Add(1, std::string_view("0||1|\r\nQORID|ZH|\r\nqor-1|zh-1|\r\n"));
    s.Add(1, std::string_view("0||1|\r\nToken|\r\nsso-token|\r\n"));
    s.Add(3, std::string_view("-3|refused|0|\r\n"));
}

// A raw 9911 answer: total size, MD5, then a chunk of the given length (the bytes it claims,
// or fewer when cut).
Seed ChunkAnswer(uint32_t total, uint16_t claimed, std::size_t present) {
    // The filler stays only in the chunk, since the 22 bytes before it are overwritten below: 4
    // for the total, 16 for the MD5 and 2 for the claimed length.
    Seed body(22 + present, 0x41);
    for (std::size_t i = 0; i < 4; ++i) body[i] = static_cast<uint8_t>(total >> (8 * i));
    // Gives 00 11 22 up to FF; the last, 15 x 17 = 255, just fits a byte.
    for (std::size_t i = 0; i < 16; ++i) body[4 + i] = static_cast<uint8_t>(i * 17);
    body[20] = static_cast<uint8_t>(claimed & 0xFF);
    body[21] = static_cast<uint8_t>(claimed >> 8);
    return body;
}

void UpgradeChunkSeeds(Seeds& s) {
    s.Add(ChunkAnswer(100, 10, 10));
    s.Add(ChunkAnswer(100, 0, 0));
    // Claims 12 bytes but holds 10, the cut case.
    s.Add(ChunkAnswer(100, 12, 10));
    // One byte short of the 22 that come before the chunk.
    s.Add(Seed(21, 0));
}

void UpgradeQuerySeeds(Seeds& s) {
    // Two rows of eleven fields. The second leaves the path, size, unzip and sign columns empty,
    // so the separators alone hold the later fields in place.
    s.Add(std::string_view("0||2|\r\nPKGType|PKGName|PKGFileName|PKGMD5|UnZipPath|PKGSize|UpType|VersionST|URLType|"
                           "UNZip|PKGSign|\r\n1|a.zip|a.zip|0cc175b9c0f1b6a831c399e269772661|web|1|1|0|0|2|c2ln|\r\n"
                           "0|fw|http://h/p/fw.bin|e1|||2|2|2|||\r\n"));
    s.Add(std::string_view("-7|refused|0|\r\n"));
    s.Add(std::string_view("[[\"PKGName\",\"PKGFileName\"],[\"b\",\"b.bin\"]]"));
}

}  // namespace

void AddServicesSeeds(SeedRegistry& registry) {
    registry.Add("hq_right_fuzz", HQRightSeeds);
    registry.Add("tpm_login_answer_fuzz", TPMLoginAnswerSeeds);
    registry.Add("upgrade_chunk_answer_fuzz", UpgradeChunkSeeds);
    registry.Add("upgrade_query_answer_fuzz", UpgradeQuerySeeds);
}

}  // namespace seedgen
