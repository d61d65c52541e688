/*
 * Connects an AsyncTcpClient over TLS to an echo server in the same process and checks that the
 * server's name is verified. TestCert makes a key and a certificate and writes the certificate to
 * a file; the server presents it and the client gets the file's path through startTLS(). The
 * server runs blocking calls on its own thread while the test turns the client's loop. One test
 * expects its bytes back, the other a TLS failure before any connect is reported.
 */
#include "net/AsyncTcpClient.h"

#include "testsupport/TempDir.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// A self-signed certificate for "localhost", made when the test runs.
struct TestCert {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    // Declared before `caPath`, whose initializer uses it.
    test::TempDir folder{"ca"};
    std::string caPath = (folder / "ca.pem").string();

    TestCert() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        // The field counts from zero, so 2 means version 3, the one that allows extensions.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from an hour ago to an hour ahead.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                                   -1, 0);
        // Issuer and subject are the same name, as a self-signed certificate needs.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        // Host name checks go by this entry; the common name is not consulted when a DNS name is
        // present here.
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost");
        X509_add_ext(cert, san, -1);
        // X509_add_ext() added a copy, so this one is still ours to free.
        X509_EXTENSION_free(san);
        // Signed last, since the signature covers the fields set above.
        X509_sign(cert, key, EVP_sha256());
        FILE* f = std::fopen(caPath.c_str(), "w");
        PEM_write_X509(f, cert);
        fclose(f);
    }
    ~TestCert() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// Accepts one TLS connection and echoes what it reads until the client goes.
class TlsEchoServer {
public:
    explicit TlsEchoServer(const TestCert& c) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, c.cert);
        SSL_CTX_use_PrivateKey(ctx_, c.key);
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        // Unbound, listen would pick a port on every interface rather than on loopback.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&sa), len) == 0)
            listen(fd_, 1);
        else
            ADD_FAILURE() << "bind to 127.0.0.1: " << std::generic_category().message(errno);
        // The port was left at 0, so the system picked a free one; this reads it back for the
        // client.
        getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
        // Started last, when the socket and the context that run() uses are ready.
        thread_ = std::thread([this] { run(); });
    }
    ~TlsEchoServer() {
        // Joined before anything is freed, because run() uses both. Its waits for a connection and
        // for data are limited to 3 s each, so a client that stays away cannot hold this up for
        // good.
        thread_.join();
        close(fd_);
        SSL_CTX_free(ctx_);
    }
    std::uint16_t port = 0;

private:
    void run() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 3000) <= 0) return;
        int c = accept(fd_, nullptr, nullptr);
        timeval tv{3, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, c);
        // A handshake that fails, as under the wrong name, goes straight to the cleanup.
        if (SSL_accept(ssl) == 1) {
            char buf[256];
            int n;
            while ((n = SSL_read(ssl, buf, sizeof buf)) > 0) SSL_write(ssl, buf, n);
        }
        SSL_free(ssl);
        // SSL_set_fd() leaves the descriptor with the caller, so SSL_free() does not close it.
        close(c);
    }
    SSL_CTX* ctx_ = nullptr;
    int fd_ = -1;
    std::thread thread_;
};

struct Rec : AsyncTcpClientDelegate {
    bool connected = false;
    std::string data;
    int disconnects = 0;
    SocketError error;
    void socket(AsyncTcpClient&, const std::string&, std::uint16_t) override { connected = true; }
    void socket(AsyncTcpClient&, const std::vector<std::uint8_t>& d, long) override { data.append(d.begin(), d.end()); }
    void socketDidDisconnect(AsyncTcpClient&, const SocketError& e) override {
        ++disconnects;
        error = e;
    }
    using AsyncTcpClientDelegate::socket;
};

// Returns void because ASSERT_TRUE requires it. A failure leaves this helper only; the calling
// test goes on.
void connectTo(AsyncTcpClient& c, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(c.connectToAddress(reinterpret_cast<sockaddr*>(&sa), sizeof sa, 6s));
}

}  // namespace

TEST(AsyncTcpClientTls, VerifiedEcho) {
    TestCert cert;
    TlsEchoServer server(cert);
    MainLoop loop;
    Rec rec;
    auto c = AsyncTcpClient::create(loop, &rec);
    c->startTLS({true, "localhost", true, cert.caPath});
    connectTo(*c, server.port);
    c->writeData({'h', 'e', 'l', 'l', 'o'}, AsyncTcpClient::kNoTimeout, 0);
    c->readData(AsyncTcpClient::kNoTimeout, 0);
    // A disconnect ends the wait too, so a failed handshake shows at once and not after 3 s.
    ASSERT_TRUE(loop.runUntil([&] { return rec.data.size() >= 5 || rec.disconnects; }, 3s));
    EXPECT_TRUE(rec.connected);
    EXPECT_EQ(rec.data, "hello");
    // Ends the server's read loop, which its destructor waits for.
    c->disconnect();
}

TEST(AsyncTcpClientTls, WrongNameIsRefused) {
    TestCert cert;
    TlsEchoServer server(cert);
    MainLoop loop;
    Rec rec;
    auto c = AsyncTcpClient::create(loop, &rec);
    // Same server and same certificate file as above. Only the name differs from the certificate's
    // "localhost", so the name is what the refusal rests on.
    c->startTLS({true, "quotes.example", true, cert.caPath});
    connectTo(*c, server.port);
    ASSERT_TRUE(loop.runUntil([&] { return rec.disconnects == 1; }, 3s));
    EXPECT_FALSE(rec.connected);
    EXPECT_EQ(rec.error.kind, SocketError::TlsFailed);
}
