// Seeds of the core network targets: answers and replies as servers and proxies send them.
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "net/CSkepSecurity.h"
#include "net/NetFileUtil.h"
#include "seedgen/SeedRegistry.h"
#include "testsupport/TempDir.h"

namespace seedgen {

namespace {

// A body packed as a peer packs it, with the keys of the unpacking target; the head byte is
// the target's choice of compression byte, cipher type and room.
Seed PackedBody(const std::string& text, WORD flags, BYTE cipherWanted, int room) {
    // Both keys are set before packing, whichever cipher is wanted, so a new cipher value needs no
    // change here.
    CSkepSecurity security;
    security.SetCipherKeyText("fuzz exchange text");
    security.SetSessionCipherKey("fuzz des key", 3);
    std::vector<BYTE> body(text.begin(), text.end());
    // PackBody works in place and its output may outgrow the text, so 4096 spare bytes follow it.
    // The call gets both the text size and the full capacity.
    body.resize(text.size() + 4096, 0);
    BYTE compress = 0;
    BYTE cipher = cipherWanted;
    int out = 0;
    security.PackBody(body.data(), static_cast<int>(text.size()), static_cast<int>(body.size()), flags, 0, 0, &compress,
                      &cipher, &out);
    const BYTE compressCode = compress == SKEP_COMPRESS_ZLIB ? 2 : 0;
    // Compression sits in the low two bits, the cipher from bit 2 and the room from bit 5. Zlib
    // with cipher 2 and room 2 gives 2 | 8 | 64 = 74. Both compression and cipher are read after
    // PackBody, so the head records what it reported.
    Seed seed{static_cast<uint8_t>(compressCode | (cipher << 2) | (room << 5))};
    seed.insert(seed.end(), body.begin(), body.begin() + out);
    return seed;
}

// A key file as a peer saves it, for key type 0 and size code 2 (head byte 10).
Seed KeyFile() {
    CSkepSecurity security;
    const platform::test::TempDir folder("skepkey");
    const std::string path = (folder / "key").string();
    Seed seed{10};
    // If no key file can be made or loaded, the seed is the head byte 10 alone. The loaded buffer
    // is copied into the seed before it is released.
    if (security.SetSecurity(0, 2, 10, 3, 1, 0, 1, path.c_str())) {
        int size = 0;
        BYTE* bytes = LoadFile(path.c_str(), &size);
        if (bytes != nullptr) seed.insert(seed.end(), bytes, bytes + size);
        FreeFileBuffer(bytes);
    }
    return seed;
}

}  // namespace

void AddNetSeeds(SeedRegistry& registry) {
    registry.Add("corenet_skep_unpack_fuzz", [](Seeds& s) {
        const std::string text = "IX text body: quote list page 1, 20 rows, fields 1 2 3 4 5 6 7 8 9 10";
        s.Add(PackedBody(text, 0, 0, 0));
        s.Add(PackedBody(text, 0x04, 0, 1));
        s.Add(PackedBody(text, 0, 2, 0));
        s.Add(PackedBody(text, 0x04, 2, 2));
        s.Add(PackedBody(text, 0, 3, 0));
        s.Add(PackedBody(text + text + text, 0x04, 3, 1));
        // By the layout in PackedBody, head 4 means no compression, cipher 1 and room 0, here over
        // plain text that was not packed.
        s.Add(4, "short body for the session cipher");
    });
    registry.Add("corenet_skep_keyfile_fuzz", [](Seeds& s) {
        s.Add(KeyFile());
        s.Add(10, std::string("PKI\0", 4) + std::string(16, '\0'));
        s.Add(0, "not a key file");
    });
    registry.Add("corenet_http_answer_fuzz", [](Seeds& s) {
        s.Add(7, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
        s.Add(3, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n3\r\nfgh\r\n0\r\n\r\n");
        s.Add(11, "HTTP/1.1 302 Found\r\nLocation: http://h:81/x\r\nSet-Cookie: a=b; Path=/\r\n\r\n");
        s.Add(0, "HTTP/1.0 404 Not Found\r\n\r\nbody until close");
        // The chunk announces 5 bytes, but XX stands where its closing line end belongs.
        s.Add(5, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloXX0\r\n\r\n");
    });
    registry.Add("corenet_proxy_reply_fuzz", [](Seeds& s) {
        s.Add(0, "HTTP/1.1 200 Connection established\r\n\r\n");
        s.Add(1, "HTTP/1.0 200 Connection Established\r\n\r\nIP: 1.2.3.4\r\nPort: 5\r\n\r\n");
        // Explicit lengths here and below keep the zero bytes, at which a plain literal would
        // stop.
        s.Add(2, std::string("\0\x5A\0\0\0\0\0\0", 8));
        s.Add(3, std::string("\5\2", 2));
        s.Add(4, std::string("\5\0\0\1\x7f\0\0\1\0\x50", 10));
        // A SOCKS5 reply with a host name: type 3, length 4, "host", then port 0x0050, which is
        // 80; 11 bytes in all.
        s.Add(9, std::string("\5\0\0\3\4host\0\x50", 11));
        s.Add(14, std::string("\5\0\0\4", 4) + std::string(18, '\0'));
    });
}

}  // namespace seedgen
