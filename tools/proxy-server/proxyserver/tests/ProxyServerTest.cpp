// The loopback proxy's reading of a CONNECT head with credentials: the field as HTTP allows
// it to be written is accepted, wrong or missing credentials are refused with 407.
#include "proxyserver/ProxyServer.h"

#include "testsupport/ClosedPort.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// The proxy's answer to `head`: its status line.
std::string statusLineFor(const ProxyServer& proxy, const std::string& head) {
    // Each call opens its own connection, so the proxy meets every head as a new handshake. The
    // texts "no connection" and "no answer" match no expected status line, so a transport failure
    // shows up as a readable mismatch.
    const int fd = loopback::connectTo("127.0.0.1", proxy.port());
    if (fd < 0) return "no connection";
    std::string reply;
    const bool answered = loopback::writeAll(fd, head) && loopback::readUntil(fd, "\r\n", &reply);
    close(fd);
    // Cut at the first CR LF, so that only the status line is compared, whatever else was read
    // with it.
    return answered ? reply.substr(0, reply.find("\r\n")) : "no answer";
}

TEST(ProxyServer, ReadsTheCredentialsFieldAsHttpDoes) {
    ProxyServer::Options options;
    options.user = "user";
    options.password = "pass";
    // A user that is not empty is what makes the proxy ask for credentials. One proxy serves all
    // the cases below.
    ProxyServer proxy(options);
    // The tunnel's far end refuses: only the proxy's own answer is looked at.
    const platform::test::ClosedPort target;
    const std::string requestLine = "CONNECT 127.0.0.1:" + std::to_string(target.port()) + " HTTP/1.1\r\n";
    // The default of Options::statusLine, which this test leaves alone; a change to that default
    // has to be made here too.
    const std::string accepted = "HTTP/1.1 200 Connection established";
    const std::string refused = "HTTP/1.1 407 Proxy Authentication Required";
    struct Case {
        const char* name;
        std::string fields;
        std::string status;
    };
    // The accepted rows vary blanks, letter case and the field's place in the head. The row
    // starting with "X:" carries the whole credentials text inside another field's value, so a
    // plain search of the head for the name would pass it wrongly.
    const Case cases[] = {
        {"common form", "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n", accepted},
        {"no space after the colon", "Proxy-Authorization:Basic dXNlcjpwYXNz\r\n", accepted},
        {"extra spaces and tabs", "Proxy-Authorization: \t Basic   dXNlcjpwYXNz \t\r\n", accepted},
        {"lower-case name", "proxy-authorization: Basic dXNlcjpwYXNz\r\n", accepted},
        {"upper-case name and scheme", "PROXY-AUTHORIZATION: BASIC dXNlcjpwYXNz\r\n", accepted},
        {"among other fields", "User-Agent: x\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\nHost: y\r\n", accepted},
        {"wrong password", "Proxy-Authorization: Basic dXNlcjp3cm9uZw==\r\n", refused},
        {"no field", "User-Agent: x\r\n", refused},
        {"field name only as a prefix", "Proxy-Authorization-X: Basic dXNlcjpwYXNz\r\n", refused},
        {"another scheme", "Proxy-Authorization: Bearer dXNlcjpwYXNz\r\n", refused},
        {"scheme glued to the credentials", "Proxy-Authorization: BasicdXNlcjpwYXNz\r\n", refused},
        {"credentials in the request line only", "X: CONNECT Proxy-Authorization: Basic dXNlcjpwYXNz\r\n", refused},
        {"credentials with a tail", "Proxy-Authorization: Basic dXNlcjpwYXNzAA\r\n", refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row's fields end in their own CR LF, so the one added here makes the empty line
        // that ends the head.
        EXPECT_EQ(statusLineFor(proxy, requestLine + c.fields + "\r\n"), c.status);
    }
}

}  // namespace
