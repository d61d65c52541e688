// Peers the model makes: they check what a server signs against the model's root
// certificates, under the client's QSID or the server's OEM tag, and answer their client's
// lookups in the server's third table.

#include "tcapi/CTcCliModel.h"

#include "tcapi/CTcClient.h"
#include "tcapi/CTcPeer.h"
#include "tcserver/ServerInfoBody.h"
#include "TcRootKey.h"
#include "TcTestHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using tcserver::ServerInfoBody;

namespace {

// One root is filed under 21, the QSID the client carries, and one under OEMQS, the tag Body can
// send. m_stranger is not filed, so nothing it signs has a root to match.
class ModelPeersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_model = std::make_unique<CTcCliModel>(nullptr, nullptr, nullptr, nullptr, 0, 14, 1, m_home.Host());
    m_model->KeyStore().AppendRootCert("21", 0, 7, m_numbered.pub.data());
    m_model->KeyStore().AppendRootCert("OEMQS", 0, 7, m_named.pub.data());
    m_pClient = m_model->CreateClient(0);
    m_pClient->SetQsid(21, "qs");
  }
  // The client goes before the model's cleanup, and a test has to Drop its peers before this runs,
  // because they hold the client.
  void TearDown() override {
    m_model->DestroyClient(m_pClient);
    m_model->Cleanup();
  }
  // The server information of a server that sends its key data and, when given, a signature.
  static std::string Body(const std::string& oem, const std::vector<BYTE>& signature, bool bSigned = true) {
    // An empty signature with bSigned true still writes item 29, while bSigned false leaves the
    // item out, so a blank signature and a missing one can be tested apart.
    ServerInfoBody info;
    info.oemTag = oem;
    info.items[6] = kKeyData;
    if (bSigned) info.items[29] = std::string(signature.begin(), signature.end());
    return info.build();
  }
  bool Apply(CTcPeer* pPeer, const std::string& body) {
    return pPeer->UpdateServerInfo(nullptr, reinterpret_cast<const BYTE*>(body.data()),
                                   static_cast<DWORD>(body.size())) != FALSE;
  }
  // The peer comes with a reference that belongs to the caller, so each call needs a matching
  // Drop.
  CTcPeer* NewPeer() {
    CTcPeer* pPeer = m_model->CreatePeer(1);
    pPeer->SetDestination("tc.host", 7708);
    pPeer->SetClient(m_pClient);
    return pPeer;
  }
  void Drop(CTcPeer* pPeer) {
    // The client is unlinked while the reference is still held; after DelRefCaller the peer may be
    // gone.
    pPeer->SetClient(nullptr);
    pPeer->DelRefCaller();
  }

  static inline const std::string kKeyData = "the server's public key data";
  TcTestHome m_home;
  std::unique_ptr<CTcCliModel> m_model;
  CTcClient* m_pClient = nullptr;
  const TcRootKey m_numbered, m_named, m_stranger;
};

TEST_F(ModelPeersTest, SignatureIsCheckedOnlyWhenTheModelOrTheClientAsks) {
  const std::string unsignedBody = Body("OEMQS", {}, false);
  CTcPeer* pPeer = NewPeer();
  EXPECT_TRUE(Apply(pPeer, unsignedBody));  // off by default
  Drop(pPeer);

  m_model->m_bVerifyServerSign = 1;  // peers made from now on check
  pPeer = NewPeer();
  EXPECT_FALSE(Apply(pPeer, unsignedBody));
  // The peer that has just refused this body now takes it, so the option is read at the check, not
  // when the client was set.
  m_pClient->SetConnOption(0);  // the client's option wins over the model's switch
  EXPECT_TRUE(Apply(pPeer, unsignedBody));
  Drop(pPeer);
}

TEST_F(ModelPeersTest, SignedKeyDataPassesUnderEitherRootAndNothingElseDoes) {
  m_pClient->SetConnOption(1);
  // OTHER has no root, so in the first case 21 alone can vouch. In the second the root under 21
  // does not match the signer, and the tag decides.
  struct Case {
    const char* what;
    std::string body;
    bool expected;
  } cases[] = {
      {"QSID root", Body("OTHER", m_numbered.Sign(kKeyData)), true},
      {"OEM root", Body("OEMQS", m_named.Sign(kKeyData)), true},
      {"unknown signer", Body("OEMQS", m_stranger.Sign(kKeyData)), false},
      {"other data signed", Body("OEMQS", m_named.Sign(kKeyData + "!")), false},
      {"empty signature", Body("OEMQS", {}), false},
  };
  for (const Case& c : cases) {
    CTcPeer* pPeer = NewPeer();
    EXPECT_EQ(Apply(pPeer, c.body), c.expected) << c.what;
    Drop(pPeer);
  }
}

TEST_F(ModelPeersTest, ClientLooksEntriesUpInItsPeersThirdTable) {
  BYTE bKind = 9;
  WORD wValue = 9;
  EXPECT_FALSE(m_pClient->FindServerEntry("600", &bKind, &wValue, nullptr, nullptr));  // no peer

  // The lookup reads the kind at byte 0, the key at 18, a word at 26 (low byte first, so 22) and
  // two bytes at 38 and 39. The stored key 600 answers for the longer 6001 but not for 7.
  std::string record(48, '\0');
  record[0] = 2;
  record.replace(18, 3, "600");
  record[26] = 22;
  record[38] = 3;
  record[39] = 4;
  ServerInfoBody info;
  info.items[7] = record;
  CTcPeer* pPeer = NewPeer();
  m_pClient->AttachPeer(pPeer, nullptr);
  ASSERT_TRUE(Apply(pPeer, info.build()));
  BYTE b38 = 0, b39 = 0;
  ASSERT_TRUE(m_pClient->FindServerEntry("6001", &bKind, &wValue, &b38, &b39));
  EXPECT_EQ(bKind, 2);
  EXPECT_EQ(wValue, 22);
  EXPECT_EQ(b38, 3);
  EXPECT_EQ(b39, 4);
  EXPECT_FALSE(m_pClient->FindServerEntry("7", &bKind, &wValue, &b38, &b39));
  // The client lets go of the peer before Drop gives up the reference, so it is not left with a
  // pointer to a released peer.
  m_pClient->DetachPeer();
  Drop(pPeer);
}

}  // namespace
