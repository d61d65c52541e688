// Seeds of the core network targets: answers and replies as servers and proxies send them.
#include <string>

#include "seedgen/SeedRegistry.h"

namespace seedgen {

void AddNetSeeds(SeedRegistry& registry) {
    registry.Add("corenet_http_answer_fuzz", [](Seeds& s) {
        s.Add(7, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
        s.Add(3, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n3\r\nfgh\r\n0\r\n\r\n");
        s.Add(11, "HTTP/1.1 302 Found\r\nLocation: http://h:81/x\r\nSet-Cookie: a=b; Path=/\r\n\r\n");
        s.Add(0, "HTTP/1.0 404 Not Found\r\n\r\nbody until close");
        s.Add(5, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloXX0\r\n\r\n");
    });
    registry.Add("corenet_proxy_reply_fuzz", [](Seeds& s) {
        s.Add(0, "HTTP/1.1 200 Connection established\r\n\r\n");
        s.Add(1, "HTTP/1.0 200 Connection Established\r\n\r\nIP: 1.2.3.4\r\nPort: 5\r\n\r\n");
        s.Add(2, std::string("\0\x5A\0\0\0\0\0\0", 8));
        s.Add(3, std::string("\5\2", 2));
        s.Add(4, std::string("\5\0\0\1\x7f\0\0\1\0\x50", 10));
        s.Add(9, std::string("\5\0\0\3\4host\0\x50", 11));
        s.Add(14, std::string("\5\0\0\4", 4) + std::string(18, '\0'));
    });
}

}  // namespace seedgen
