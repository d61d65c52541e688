/*
 * Builds the inputs of the upgrade tests and reads back what a run left behind. The free functions
 * make signatures, archives, MD5 texts and chunk answers in memory, so no test needs prepared
 * files. The fixture wires the service to a fake core and session, answers its jobs, and reads
 * notices from the session's queue and records from the cache file. One shared signer provides
 * both the public key put into the configuration and the package signatures, so the two match.
 */
#include "services/tests/UpgradeFixture.h"

#include "appcore/ILocalCfg.h"
#include "appcore/JsonMembers.h"
#include "clib/ClibMD5.h"
#include "docs/CJson.h"
#include "docs/CJsonRef.h"

#include <openssl/bio.h>

#include <array>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace upgradetest {

namespace {

// Bitwise CRC-32 as used in ZIP files. The term 0 - (crc & 1) is all ones when the low bit is set
// and zero otherwise, so the polynomial is applied without a branch. Empty input gives 0.
std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Writes the lowest bytes first, so 0x04034b50 in 4 bytes gives 50 4b 03 04. At most 4 bytes may
// be asked for; a shift by 32 would be undefined. Higher bytes that do not fit are dropped.
void Put(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// Makes a fresh Ed25519 key pair. Keygen allocates the key when pKey_ is null on entry.
TestSigner::TestSigner() {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY_keygen_init(ctx);
  EVP_PKEY_keygen(ctx, &pKey_);
  EVP_PKEY_CTX_free(ctx);
}

TestSigner::~TestSigner() { EVP_PKEY_free(pKey_); }

std::string TestSigner::PublicPem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, pKey_);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  // The data still belongs to the BIO, so it is copied before the BIO is freed.
  std::string pem(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return pem;
}

std::string TestSigner::Sign(const std::string& content) const {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Ed25519 hashes internally, so no digest is named and the content must be signed in one call.
  EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pKey_);
  std::size_t n = 0;
  // A null output asks for the size only, which is 64 for Ed25519.
  EVP_DigestSign(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(content.data()), content.size());
  std::vector<unsigned char> sig(n);
  EVP_DigestSign(ctx, sig.data(), &n, reinterpret_cast<const unsigned char*>(content.data()), content.size());
  EVP_MD_CTX_free(ctx);
  // Base64 turns 64 bytes into 4 * 22 = 88 characters, plus one for the terminator that
  // EVP_EncodeBlock writes. Its return value leaves the terminator out.
  std::vector<unsigned char> b64(4 * ((n + 2) / 3) + 1);
  const int m = EVP_EncodeBlock(b64.data(), sig.data(), static_cast<int>(n));
  return std::string(reinterpret_cast<char*>(b64.data()), static_cast<std::size_t>(m));
}

const TestSigner& Signer() {
  static const TestSigner signer;
  return signer;
}

std::string Md5Hex(const std::string& bytes) {
  char hex[33] = {};
  clibMD5ToHex(bytes.data(), static_cast<int>(bytes.size()), hex);
  return hex;
}

// Writes each entry's local header, name and bytes, and collects the central directory alongside
// to append it at the end. Entry names go in unchecked, which lets tests build entries such as
// "../escaped.txt".
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string zip;
  std::string central;
  for (const auto& entry : entries) {
    // Named copies: a lambda may not capture a structured binding before C++20's later rules.
    const std::string& name = entry.first;
    const std::string& bytes = entry.second;
    // Taken before the local header is written, because the central directory must point at that
    // header's start.
    const auto offset = static_cast<std::uint32_t>(zip.size());
    const std::uint32_t crc = Crc32(bytes);
    // The 26 bytes that both header kinds share. Stored data has equal packed and unpacked sizes,
    // so the size is written twice.
    auto common = [&](std::string& out) {
      Put(out, 20, 2);  // version needed
      Put(out, 0, 2);  // flags
      Put(out, 0, 2);  // stored
      Put(out, 0, 4);  // time and date
      Put(out, crc, 4);
      Put(out, static_cast<std::uint32_t>(bytes.size()), 4);
      Put(out, static_cast<std::uint32_t>(bytes.size()), 4);
      Put(out, static_cast<std::uint32_t>(name.size()), 2);
      Put(out, 0, 2);  // extra
    };
    Put(zip, 0x04034b50, 4);
    common(zip);
    zip += name + bytes;
    Put(central, 0x02014b50, 4);
    Put(central, 20, 2);  // made by
    common(central);
    Put(central, 0, 2);  // comment
    Put(central, 0, 2);  // disk
    Put(central, 0, 2);  // internal attributes
    Put(central, 0, 4);  // external attributes
    Put(central, offset, 4);
    central += name;
  }
  const auto at = static_cast<std::uint32_t>(zip.size());
  zip += central;
  Put(zip, 0x06054b50, 4);
  // Covers two 2-byte disk numbers, both zero. The entry count follows twice, for this disk and in
  // total.
  Put(zip, 0, 4);
  Put(zip, static_cast<std::uint32_t>(entries.size()), 2);
  Put(zip, static_cast<std::uint32_t>(entries.size()), 2);
  Put(zip, static_cast<std::uint32_t>(central.size()), 4);
  Put(zip, at, 4);
  Put(zip, 0, 2);
  return zip;
}

// The size and MD5 describe the whole file, not the chunk. An offset at or past the end gives an
// empty chunk, and a chunk near the end is cut to what is left. The length field has 2 bytes, so
// chunks must stay below 65536.
std::string ChunkAnswer(const std::string& whole, std::size_t nFrom, std::size_t nLength) {
  std::string answer;
  Put(answer, static_cast<std::uint32_t>(whole.size()), 4);
  std::array<unsigned char, 16> md5{};
  const std::string hex = Md5Hex(whole);
  for (std::size_t i = 0; i < 16; ++i)
    md5[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  answer.append(reinterpret_cast<const char*>(md5.data()), 16);
  const std::string chunk = nFrom < whole.size() ? whole.substr(nFrom, nLength) : std::string();
  Put(answer, static_cast<std::uint32_t>(chunk.size()), 2);
  return answer + chunk;
}

UpgradeTest::UpgradeTest() {
  client_ = core_.CreateMBClient(16, "UpgradeSession");
  session_ = core_.sessionManager.Session("UpgradeSession");
  core_.appInfo.machineInfo = "f1;f2;f3;f4;f5;13800000000;MACHINE-7;f8";
}

// The service holds pointers to the client and the core, so it goes before the members and bases
// it uses.
UpgradeTest::~UpgradeTest() { svc_.reset(); }

void UpgradeTest::MakeService(bool bPinKey, const std::string& extraPublic) {
  std::string pem = Signer().PublicPem();
  std::string escaped;
  // A JSON string may not contain raw line breaks, so each one of the PEM text becomes a backslash
  // and an n.
  for (char c : pem) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  std::string json = R"({"Public": {)";
  if (bPinKey) json += R"("UpgradePubKey": ")" + escaped + "\"";
  if (!extraPublic.empty()) json += std::string(bPinKey ? ", " : "") + extraPublic;
  json += "}}";
  core_.SetSystem(json);
  // The configuration is in place before the service is built. On a repeated call the new service
  // is constructed while the previous one still exists.
  svc_ = std::make_unique<CUpgradeService>(client_, &core_);
  svc_->SetIXAnswer(false);
  // The clock reads now_ at each call, so a later change of now_ takes effect without rebuilding
  // the service.
  svc_->SetClock([this] { return now_; });
}

void UpgradeTest::WriteCache(const std::string& json) {
  qor::mobile::ILocalCfg* pCfg =
      core_.CreateLocalCfg("datacache.json", qor::mobile::CfgType_Json, core_.GetTmpPath(), false);
  ASSERT_NE(pCfg, nullptr);
  pCfg->SetCfgText(json.c_str());
}

std::string UpgradeTest::CacheText() {
  qor::mobile::ILocalCfg* pCfg =
      core_.CreateLocalCfg("datacache.json", qor::mobile::CfgType_Json, core_.GetTmpPath(), false);
  return pCfg ? std::string(pCfg->GetCfgString().GetString()) : std::string();
}

// A missing key and an empty value both read as "", since the buffer starts zeroed.
std::string UpgradeTest::Record(const std::string& pkg, const std::string& key) {
  qor::mobile::ILocalCfg* pCfg =
      core_.CreateLocalCfg("datacache.json", qor::mobile::CfgType_Json, core_.GetTmpPath(), false);
  char text[256] = {};
  pCfg->GetString(("Upgrade/" + pkg).c_str(), key.c_str(), text, sizeof text, -1, false);
  return text;
}

std::vector<Notice> UpgradeTest::Notices(std::size_t from) {
  std::vector<Notice> out;
  // The start index counts all queued jobs, not just notices, so a caller passes an earlier queue
  // size.
  for (std::size_t i = from; i < session_->queued.size(); ++i) {
    const auto* pJob = static_cast<FakeJob*>(session_->queued[i].pIJob);
    if (pJob->name.rfind("Local:", 0) != 0) continue;
    Notice notice;
    notice.name = pJob->name.substr(6);
    CJsonRef root(CJson::ParseText(pJob->body.c_str(), 936, 936));
    notice.nCode = CJsonVariant::AsInteger(jsonmember::Member(root.get(), "ErrorCode").get());
    notice.errInfo = CJsonVariant::AsStr(jsonmember::Member(root.get(), "ErrorInfo").get(), TRUE).GetString();
    TClibStr content;
    CJsonVariant::Render(jsonmember::Member(root.get(), "Content").get(), TRUE, content);
    notice.content = content.GetString();
    // Compact as the tests write it: no space after a member's colon.
    for (std::size_t at = 0; (at = notice.content.find("\": ", at)) != std::string::npos;)
      notice.content.erase(at + 2, 1);
    out.push_back(notice);
  }
  return out;
}

std::vector<std::string> UpgradeTest::NoticeNames(std::size_t from) {
  std::vector<std::string> names;
  for (const Notice& notice : Notices(from)) names.push_back(notice.name);
  return names;
}

void UpgradeTest::AnswerLast(const std::string& body, int nErrType) {
  ASSERT_NE(LastExecuted(), nullptr);
  session_->Answer(LastExecuted(), nErrType, body);
}

void UpgradeTest::ServeChunk(const std::string& whole, std::size_t nLength) {
  FakeJob* pJob = LastExecuted();
  ASSERT_NE(pJob, nullptr);
  ASSERT_EQ(pJob->className, "CTAJob_RAW");
  ASSERT_EQ(pJob->body.size(), 74u);
  // Kept before answering, since the answer can make the service execute its next request.
  requests_.push_back(pJob->body);
  std::uint32_t offset = 0;
  // Reads the little-endian offset from byte 51 down to 48: 00 f0 00 00 gives 61440. The cast
  // keeps bytes above 127 from being sign-extended.
  for (int i = 3; i >= 0; --i) offset = (offset << 8) | static_cast<unsigned char>(pJob->body[48 + i]);
  session_->Answer(pJob, 0, ChunkAnswer(whole, offset, nLength));
}

const std::vector<std::string>& UpgradeTest::QueryFields() {
  static const std::vector<std::string> fields = {"PKGType",   "PKGName", "PKGFileName", "PKGMD5",
                                                  "UnZipPath", "PKGSize", "UpType",      "VersionST",
                                                  "URLType",   "UNZip",   "PKGSign"};
  return fields;
}

std::string UpgradeTest::QueryAnswer(const std::vector<std::vector<std::string>>& rows, int nReturn,
                                     const std::string& message) {
  return qor::mobile::test::IXAnswerBuilder::IX(
      qor::mobile::test::IXAnswer{"VersionAdm2:QueryUpgradeInfo", QueryFields(), rows, nReturn, message});
}

// A file that cannot be opened reads as empty text.
std::string UpgradeTest::FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace upgradetest
