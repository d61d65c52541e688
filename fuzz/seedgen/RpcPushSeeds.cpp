// Seeds of the push parser and remote-file targets: pushes of every path and payload type as
// the parser tests build them, resume records and file-store answers as the codec writes
// and reads them.
#include <string>

#include "seedgen/SeedRegistry.h"
#include "zediv/RemoteFileCodec.h"
#include "zediv/ResumeRecord.h"
#include "zediv/tests/PushBytes.h"

namespace seedgen {

namespace {

using namespace pushbytes;

// Type 105 has no case here, so in the loop below it takes the default and carries the "rows"
// message; so would a type added to the loop but not to this switch.
Seed Payload(uint32_t type) {
    switch (type) {
    case 102: return KickOut("00070000001A", IPv4Address(10, 1, 2, 3));
    case 103: return Message("hello");
    case 104: return IX(4, 0x1234, 9, "ixdata");
    case 107: return FallDown(31, 2, "srv");
    case 601: return UserRecord("dev", "uid", 7, 26);
    case 605: return SSManage(0x10, 0xFF, 7, 8);
    default: return Message("rows");
    }
}

}  // namespace

void AddRpcPushSeeds(SeedRegistry& registry) {
    registry.Add("zediv_push_parse_fuzz", [](Seeds& s) {
        // Each type gives eight seeds, so seven types make 56.
        for (uint32_t type : {102u, 103u, 104u, 105u, 107u, 601u, 605u}) {
            const Seed payload = Payload(type);
            // Choice byte: path (0 route, 1 roam, 2 chain) + 3 x client (1 MC, 2 RPC relay).
            s.Add(3, Join(Head(type, 0), payload));
            // Choice byte 4 is roam for client 1 (1 + 3 x 1), while 7 below is roam for client 2
            // (1 + 3 x 2). The two clients also differ in the bytes: client 1 passes 0 to the head
            // and has no path header, client 2 passes 1 and puts one before the payload.
            s.Add(4, Join(Head(type, 0), payload));
            s.Add(5, Join(ChainHead(700, type, 0), payload));
            s.Add(6, Join(Join(Head(type, 1), RouteHeader("00070000001A", {}, "desc")), payload));
            // Same route as the seed before, but with a user record in the place that was left
            // empty there.
            s.Add(6,
                  Join(Join(Head(type, 1), RouteHeader("00070000001A", UserRecord("d", "u", 7, 26), "desc")), payload));
            s.Add(7, Join(Join(Head(type, 1), RoamHeader(7, 26, "desc")), payload));
            s.Add(8, Join(Join(ChainHead(700, type, 1), ChainHeader(0, "desc")), payload));
            s.Add(8, Join(Join(ChainHead(700, type, 1), ChainHeader(1, "")), payload));
        }
    });
    registry.Add("zediv_remote_file_fuzz", [](Seeds& s) {
        qor::zediv::ResumeRecord record;
        record.SetMD5Text("0123456789ABCDEF0123456789ABCDEF");
        record.nFileSize = 8192;
        // Agrees with the two fields below: 2 blocks of 2046 bytes are 4092 bytes, so block 2
        // comes next.
        record.nReceived = 4092;
        record.nBlocks = 4;
        record.nNextBlock = 2;
        record.nBlockSize = 2046;
        s.Add(record.Write());
        // The braces make a vector of one zero byte; parentheses would make an empty one, and the
        // MD5 text would then start at offset 0 instead of 1.
        Seed header{0};
        const std::string md5 = "0123456789ABCDEF0123456789ABCDEF";
        header.insert(header.end(), md5.begin(), md5.end());
        platform::ByteWriter writer(header);
        writer.u64le(5000);
        // Three blocks cover the 5000 bytes: two full ones hold 4092 and the third the last 908.
        writer.u16le(3);
        writer.u16le(2046);
        writer.u16le(0);
        s.Add(header);
        Seed block;
        platform::ByteWriter(block).u32le(2);
        // The 4 is the length of the data appended next and has to change with it.
        platform::ByteWriter(block).u32le(4);
        block.insert(block.end(), {'d', 'a', 't', 'a'});
        s.Add(block);
        Seed head(397, 0);
        head[1] = 0x42;
        head[9] = 0xA0;
        head[10] = 0x0F;
        s.Add(head);
        s.Add(Seed{0});
    });
}

}  // namespace seedgen
