/*
 * Checks the key store against a registry kept in files under a temporary home folder. The tests
 * go through the store and then open the same registry key themselves, to see what was written or
 * to plant bad values. A store also remembers key pairs it has loaded, so a test that wants a
 * value read from the registry again starts with a new store. Further tests cover root
 * certificates read from a folder, signatures checked against them, enciphered external data, and
 * the model's loading of binary files.
 */
#include "TestSkepModel.h"
#include "clib/CGlobalDirInitilizer.h"
#include "clib/CRegistry.h"
#include "crypto/TPKI.h"
#include "net/CSkepKeyStore.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// Shared by the stores and by the tests' own CRegistry objects, so that both sides see the same
// entries.
constexpr char kKeyPath[] = "TestCo/SkepKeys";

// The emulated registry lives in a temporary folder for one test.
class SkepKeyStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null home is kept as an empty string, and TearDown turns an empty string back into null.
    m_strOldHome = clibGetHomeDir() != nullptr ? clibGetHomeDir() : "";
    // The home folder must be set before a test touches the store, or the keys would land in the
    // real home of whoever runs the tests.
    clibSetHomeDir((m_dir.path().string() + "/").c_str());
    m_store.m_strLocalKeyPath = kKeyPath;
  }
  void TearDown() override { clibSetHomeDir(m_strOldHome.empty() ? nullptr : m_strOldHome.c_str()); }

  // The name is copied into a string because the registry object that supplies it ends with this
  // function.
  std::string RegistryFile() {
    CRegistry registry;
    registry.SetRegistryKey(kKeyPath);
    return std::string(registry.GetProfileFileName());
  }

  void WriteFile(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed before the function returns.
    // Binary mode keeps the bytes as given.
    std::ofstream(m_dir.path() / name, std::ios::binary) << bytes;
  }

  platform::test::TempDir m_dir;
  std::string m_strOldHome;
  CSkepKeyStore m_store;
  std::array<BYTE, CSkepKeyStore::kPublicSize> m_abPublic{};
  std::array<BYTE, CSkepKeyStore::kPrivateSize> m_abPrivate{};
};

TEST_F(SkepKeyStoreTest, KeyPairsAreMadeOnceAndKept) {
  ASSERT_TRUE(m_store.LoadPkiKeys(0, 2, m_abPublic.data(), m_abPrivate.data()));
  EXPECT_TRUE(TPKI::CheckKeyPair(0, m_abPublic.data(), m_abPrivate.data()));
  // Copied because the next load writes into the same array.
  const auto first = m_abPublic;
  struct stat st {};
  ASSERT_EQ(::stat(RegistryFile().c_str(), &st), 0);
  // The file holds private keys, so only its owner may read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The second call answers from the slot without the registry.
  std::filesystem::remove(RegistryFile());
  ASSERT_TRUE(m_store.LoadPkiKeys(0, 2, m_abPublic.data(), m_abPrivate.data()));
  EXPECT_EQ(m_abPublic, first);
  // The file removed above has not come back, so the second load neither read nor wrote the
  // registry.
  EXPECT_FALSE(std::filesystem::exists(RegistryFile()));
  // A fresh store (a new run) reads the value back.
  ASSERT_TRUE(m_store.LoadPkiKeys(1, 2, m_abPublic.data(), m_abPrivate.data()));
  const auto second = m_abPublic;
  CSkepKeyStore again;
  again.m_strLocalKeyPath = kKeyPath;
  // This store has nothing in memory. If it made a new pair instead of reading the stored one, the
  // public key would differ from the one kept in second.
  ASSERT_TRUE(again.LoadPkiKeys(1, 2, m_abPublic.data(), m_abPrivate.data()));
  EXPECT_EQ(m_abPublic, second);
  // A type or a size of 5 is out of range and is refused.
  EXPECT_FALSE(m_store.LoadPkiKeys(5, 0, m_abPublic.data(), m_abPrivate.data()));
  EXPECT_FALSE(m_store.LoadPkiKeys(0, 5, m_abPublic.data(), m_abPrivate.data()));
}

TEST_F(SkepKeyStoreTest, BadSlotsAreReplaced) {
  // A value made for another type, and one that is not a slot at all.
  ASSERT_TRUE(m_store.LoadPkiKeys(0, 2, m_abPublic.data(), m_abPrivate.data()));
  CRegistry registry;
  registry.SetRegistryKey(kKeyPath);
  std::array<BYTE, CSkepKeyStore::kSlotSize> stored{};
  // Entries are named SKEY-type-size in the section PKI, so this is the pair just made for type 0
  // and size 2.
  ASSERT_TRUE(registry.GetProfileBinary("PKI", "SKEY-0-2", stored.data(), CSkepKeyStore::kSlotSize, nullptr));
  // A whole slot under the wrong name: its length is right, but it was made for type 0 and is now
  // found under type 1.
  ASSERT_TRUE(registry.WriteProfileBinary("PKI", "SKEY-1-2", stored.data(), CSkepKeyStore::kSlotSize));
  // Only the first 40 bytes of a slot, so this entry fails by its length.
  ASSERT_TRUE(registry.WriteProfileBinary("PKI", "SKEY-0-1", stored.data(), 40));
  for (auto [type, size] : {std::pair<DWORD, BYTE>{1, 2}, std::pair<DWORD, BYTE>{0, 1}}) {
    SCOPED_TRACE(testing::Message() << type << "-" << int(size));
    // A new store for each case, so that the planted entry is really read and not answered from
    // memory.
    CSkepKeyStore fresh;
    fresh.m_strLocalKeyPath = kKeyPath;
    ASSERT_TRUE(fresh.LoadPkiKeys(type, size, m_abPublic.data(), m_abPrivate.data()));
    EXPECT_TRUE(TPKI::CheckKeyPair(type, m_abPublic.data(), m_abPrivate.data()));
    std::array<BYTE, CSkepKeyStore::kSlotSize> now{};
    const std::string entry = "SKEY-" + std::to_string(type) + "-" + std::to_string(size);
    ASSERT_TRUE(registry.GetProfileBinary("PKI", entry.c_str(), now.data(), CSkepKeyStore::kSlotSize, nullptr));
    // The planted value must have been overwritten in the registry, not just passed over for this
    // one call.
    EXPECT_NE(now, stored);
  }
}

TEST_F(SkepKeyStoreTest, RootCertificatesAndServerSignatures) {
  std::array<BYTE, CSkepKeyStore::kPublicSize> abRootPublic{};
  std::array<BYTE, CSkepKeyStore::kPrivateSize> abRootPrivate{};
  TPKI::GenerateKeyPair(abRootPublic.data(), abRootPrivate.data(), 0, 2, 0, 0);
  ASSERT_TRUE(TPKI::CheckKeyPair(0, abRootPublic.data(), abRootPrivate.data()));
  // The certificate files hold just the bytes of the public key, cut to the length in use for this
  // type and size.
  const int nKey = TPKI::KeyBufferSize(0, 2, 1);
  const std::string key(reinterpret_cast<const char*>(abRootPublic.data()), static_cast<std::size_t>(nKey));
  std::filesystem::create_directory(m_dir.path() / "certs");
  WriteFile("certs/a.pfx", key);
  WriteFile("certs/b.der", key);
  WriteFile("certs/c.x.pfx", key);
  WriteFile("certs/empty.pfx", "");
  WriteFile("certs/.pfx", key);
  WriteFile("certs/big.pfx", std::string(1025, 'k'));
  // Two of the six files count, a.pfx and c.x.pfx. The others fall out for a wrong extension, no
  // content, no name before the dot, or a length of 1025 bytes.
  EXPECT_EQ(m_store.AppendRootCertFromDir((m_dir.path() / "certs").string().c_str()), 2);
  // Names are found without regard to case, and a file name counts up to its first dot, so c.x.pfx
  // is found as c.
  EXPECT_NE(m_store.FindRootCert("A"), nullptr);
  EXPECT_NE(m_store.FindRootCert("c"), nullptr);
  EXPECT_EQ(m_store.FindRootCert("b"), nullptr);
  EXPECT_EQ(m_store.FindRootCert("empty"), nullptr);
  EXPECT_EQ(m_store.FindRootCert("big"), nullptr);

  const std::string data = "site list 2026-12-12";
  const auto* pData = reinterpret_cast<const BYTE*>(data.data());
  BYTE abSign[512] = {};
  const int nSign =
      TPKI::PrivateSign(pData, static_cast<int>(data.size()), abSign, sizeof(abSign), 0, abRootPrivate.data(), 7, true);
  ASSERT_GT(nSign, 0);
  EXPECT_TRUE(m_store.VerifyServerSign("a", pData, static_cast<int>(data.size()), abSign, nSign));
  std::string forged = data;
  // One changed letter, s to S, is enough to make the signature fail.
  forged[0] = 'S';
  EXPECT_FALSE(m_store.VerifyServerSign("a", reinterpret_cast<const BYTE*>(forged.data()),
                                        static_cast<int>(forged.size()), abSign, nSign));
  // A missing signature is refused as long as a root certificate exists under that name.
  EXPECT_FALSE(m_store.VerifyServerSign("a", pData, static_cast<int>(data.size()), abSign, 0));
  // Without a root certificate nothing passes, unless unsigned data are allowed.
  EXPECT_FALSE(m_store.VerifyServerSign("nobody", pData, static_cast<int>(data.size()), abSign, 0));
  EXPECT_FALSE(m_store.VerifyServerSign("nobody", pData, static_cast<int>(data.size()), abSign, nSign));
  // The switch lets data through when there is neither a certificate nor a signature. A signature
  // that cannot be checked is still refused, as the last line shows.
  m_store.m_bAllowUnsigned = TRUE;
  EXPECT_TRUE(m_store.VerifyServerSign("nobody", pData, static_cast<int>(data.size()), abSign, 0));
  EXPECT_FALSE(m_store.VerifyServerSign("nobody", pData, static_cast<int>(data.size()), abSign, nSign));
}

TEST_F(SkepKeyStoreTest, ExternalDataRoundTrips) {
  // The sizes lie below, at and between multiples of 8. 13, for example, is one whole block and 5
  // bytes over.
  for (std::size_t n : {1u, 7u, 8u, 13u, 64u}) {
    SCOPED_TRACE(n);
    std::vector<BYTE> data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<BYTE>('a' + i % 26);
    const std::string entry = "blob" + std::to_string(n);
    ASSERT_TRUE(m_store.StoreExternalData(entry.c_str(), data));
    // Whole blocks are stored enciphered.
    CRegistry registry;
    registry.SetRegistryKey(kKeyPath);
    std::vector<BYTE> raw(n);
    // The entry is exactly as long as the data, so enciphering adds neither header nor padding.
    ASSERT_EQ(registry.GetProfileBinary("External", entry.c_str(), raw.data(), static_cast<UINT>(n)), n);
    // Data under 8 bytes hold no whole block, so for sizes 1 and 7 nothing is claimed about the
    // stored form.
    if (n >= 8) {
      EXPECT_NE(raw, data);
    }
    // Starts with other content to show that loading replaces the vector and does not append to
    // it.
    std::vector<BYTE> back{1, 2, 3};
    ASSERT_TRUE(m_store.LoadExternalData(entry.c_str(), &back));
    EXPECT_EQ(back, data);
  }
  std::vector<BYTE> missing{1};
  EXPECT_FALSE(m_store.LoadExternalData("none", &missing));
  // A failed load must also clear what the caller's vector held before.
  EXPECT_TRUE(missing.empty());
}

TEST_F(SkepKeyStoreTest, ModelReadsBinFilesFromItsResourceFolder) {
  skeptest::TestSkepModel model;
  model.m_strResourceDir = m_dir.path().string() + "/";
  // The length 4 is given because the third byte is zero and would otherwise end the string.
  WriteFile("sites.bin", std::string("\x01\x02\x00\x03", 4));
  std::vector<BYTE> data;
  // The model puts folder, name and the ending .bin together itself, so the folder has to end in a
  // slash.
  ASSERT_TRUE(model.LoadBinFile("sites", &data));
  EXPECT_EQ(data, (std::vector<BYTE>{1, 2, 0, 3}));
  EXPECT_FALSE(model.LoadBinFile("absent", &data));
  EXPECT_TRUE(data.empty());
}

}  // namespace
