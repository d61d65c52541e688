/*
 * Plays the server's side of a secured session with keys made afresh for each object. The
 * constructor creates a root pair, whose public half goes into the engine's key store, and a
 * server pair, whose public half the touch answer offers. Each scripting method prepares the
 * answer to one command, and ScriptAll prepares all three.
 */
#pragma once
// Scripts the loopback engine server as a host that secures INET sessions: a load answer, a
// touch answer carrying key data signed by a root key the engine trusts (or left unsigned, so
// the touch fails), and a key exchange that seals a session key for the engine's client keys.

#include "crypto/TPKI.h"
#include "engineserver/EngineServer.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAJob_InetSSLShake.h"
#include "zediv/CTAJob_InetTouch.h"

#include <array>
#include <cstring>
#include <string>

namespace zedivtest {

class SecuredServer {
 public:
  static constexpr int kLoadCommand = 9900;
  static constexpr int kServerNow = 0x76543210;

  // Neither the engine nor the server is owned; both have to outlive this object.
  SecuredServer(qor::zediv::CDUZodava* pEngine, engineserver::EngineServer& server)
      : m_pEngine(pEngine), m_server(server) {
    std::array<BYTE, 1024> rootPublic{};
    TPKI::GenerateKeyPair(rootPublic.data(), m_rootPrivate.data(), kRsa, kSizeCode, 0, 0);
    // Signature passes the same 7 as given here, so change both together.
    m_pEngine->KeyStore().AppendRootCert("QOR", kRsa, 7, rootPublic.data());
    // The private half is dropped at the end of the constructor: the key exchange seals with the
    // client's public key and does not need it.
    std::array<BYTE, 3072> serverPrivate{};
    TPKI::GenerateKeyPair(m_serverPublic.data(), serverPrivate.data(), kRsa, kSizeCode, 0, 0);
    m_nServerPublic = TPKI::KeyBufferSize(kRsa, kSizeCode, 1);
  }

  // Maximum load 100, current load 1.
  void ScriptLoad() {
    engineserver::Reply reply;
    reply.body = std::string("\0\x64\0\0\0\x01\0\0\0", 9) + std::string(16, '\0');
    m_server.script(kLoadCommand, reply);
  }

  void ScriptTouch(bool bSigned) {
    std::string body(12, '\0');
    body += std::string("\xcb\x00\x71\x09", 4);
    body += std::string(20, 'x');
    // This is kServerNow, low byte first; the two have to stay equal.
    body += std::string("\x10\x32\x54\x76", 4);
    // The signature covers just the key bytes, without their length word.
    const std::string key = Of(m_serverPublic.data(), m_nServerPublic);
    const std::string security = std::string("\x00\x00\x0a\x03\x01\x01\x02", 7) + Block(key) +
        Block(bSigned ? Signature(key) : std::string(64, 'z')) + std::string("\x01h,1\0\x41\x1f", 7);
    engineserver::Reply reply;
    reply.body = body + Block(security);
    m_server.script(qor::zediv::CTAJob_InetTouch::kCommand, reply);
  }

  void ScriptKeyExchange() {
    std::array<BYTE, 1024> clientPublic{};
    std::array<BYTE, 3072> clientPrivate{};
    // Without a client key pair from the engine's store no answer is scripted, and the caller is
    // not told.
    if (!m_pEngine->KeyStore().LoadPkiKeys(kRsa, kSizeCode, clientPublic.data(), clientPrivate.data())) return;
    static const std::string kSessionKey = "fedcba9876543210";
    BYTE sealed[256] = {};
    std::memcpy(sealed, kSessionKey.data(), kSessionKey.size());
    // Encrypts in place: the buffer holds the 16 key bytes before the call and n sealed bytes
    // after it.
    const int n =
        TPKI::PublicEncrypt(kRsa, sealed, static_cast<int>(kSessionKey.size()), sizeof(sealed), clientPublic.data());
    engineserver::Reply reply;
    reply.body = std::string(1, '\0') + Block(Block(Of(sealed, n)));
    m_server.script(qor::zediv::CTAJob_InetSSLShake::kCommand, reply);
  }

  // Load, signed touch and key exchange.
  void ScriptAll() {
    ScriptLoad();
    ScriptTouch(true);
    ScriptKeyExchange();
  }

 private:
  static constexpr unsigned kRsa = 0;
  static constexpr int kSizeCode = 0;

  // Puts a 16-bit length, low byte first, before the content: 300 bytes give 2C 01. The content
  // has to stay below 65536 bytes, as higher bits of the length are lost.
  static std::string Block(const std::string& content) {
    return std::string{static_cast<char>(content.size() & 0xFF), static_cast<char>(content.size() >> 8)} + content;
  }
  static std::string Of(const BYTE* p, int n) {
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
  }
  std::string Signature(const std::string& data) {
    BYTE sign[512] = {};
    const int n = TPKI::PrivateSign(reinterpret_cast<const BYTE*>(data.data()), static_cast<int>(data.size()), sign,
                                    sizeof(sign), kRsa, m_rootPrivate.data(), 7, true);
    return Of(sign, n);
  }

  qor::zediv::CDUZodava* m_pEngine;
  engineserver::EngineServer& m_server;
  std::array<BYTE, 3072> m_rootPrivate{};
  std::array<BYTE, 1024> m_serverPublic{};
  int m_nServerPublic = 0;
};

}  // namespace zedivtest
