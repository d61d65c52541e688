// Feeds arbitrary answer frames to the TC peer: the first byte picks what reads them. The
// answer unpacker (through the header codec, the peer's buffers and zlib), the server's own
// messages as the peer delivers them to a client, the message readers alone and the site
// finders' probe-answer readers must each stay inside what they were given, and an unpacked
// body must never claim more bytes than its buffer holds.
#include "tcapi/CTcClient.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcPeer.h"
#include "tcapi/CTcSiteFinder.h"
#include "tcapi/TcConnectDecision.h"
#include "tcapi/TcServerMessage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace {

struct Harness {
    CTcCliModel model{nullptr, nullptr, nullptr, nullptr, 0, 14, 1};
    CTcPeer* pPeer = new CTcPeer(&model, 1);
    CTcClient* pClient = model.CreateClient(0);
    Harness() {
        pPeer->SetClient(pClient);
        pClient->AttachPeer(pPeer, nullptr);
    }
};

Harness& Get() {
    static Harness* pHarness = new Harness();
    return *pHarness;
}

SKEP_TRANSACTION* Frame(CTcCliModel& model, DWORD dwKind, std::span<const uint8_t> bytes) {
    SKEP_TRANSACTION* pTrans = model.AllocTransaction(1, dwKind, 0);
    if (pTrans == nullptr) return nullptr;
    SKEP_MSG* pAns = pTrans->m_pAnsMsg;
    if (!model.AllocMsgBuffer(pAns, static_cast<DWORD>(bytes.size()))) {
        model.ReleaseTransaction(pTrans);
        return nullptr;
    }
    if (!bytes.empty()) std::memcpy(pAns->m_pBuf, bytes.data(), bytes.size());
    pAns->m_dwLength = static_cast<DWORD>(bytes.size());
    pAns->m_sAnsCode = bytes.size() >= 12 ? static_cast<short>(bytes[10] | (bytes[11] << 8)) : 0;
    return pTrans;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 70000) return 0;
    Harness& h = Get();
    const std::vector<std::uint8_t> frame(data + 1, data + size);
    const std::span<const std::uint8_t> bytes(frame);
    switch (data[0] & 3) {
    case 0: {
        SKEP_TRANSACTION* pTrans = Frame(h.model, SKEP_KIND_UNSOLICITED, bytes);
        if (pTrans == nullptr) return 0;
        SKEP_MSG* pAns = pTrans->m_pAnsMsg;
        (void)h.pPeer->GetPacketLength(pAns->m_dwCapacity, pAns->m_pBuf, pAns->m_dwLength);
        if (h.pPeer->UnpackAnswer(pTrans, pAns) && 16 + pAns->m_dwLength > pAns->m_dwCapacity) std::abort();
        h.model.ReleaseTransaction(pTrans);
        break;
    }
    case 1: {
        SKEP_TRANSACTION* pTrans = Frame(h.model, SKEP_KIND_UNSOLICITED, bytes);
        if (pTrans == nullptr) return 0;
        h.pPeer->OnTransaction(nullptr, h.pPeer, pTrans);
        h.model.ReleaseTransaction(pTrans);
        break;
    }
    case 2: {
        TC_MESSAGE_RECORD record;
        TC_MESSAGE_ERROR error;
        (void)ReadTcTextMessage(bytes, &record, &error);
        TC_PUSHED_ANSWER answer;
        if (ReadTcPushedAnswer(bytes, &answer, &error) &&
            (answer.data.data() < frame.data() ||
             answer.data.data() + answer.data.size() > frame.data() + frame.size()))
            std::abort();
        break;
    }
    default: {
        CTcSiteFinder finder;
        finder.m_bNewerProbe = data[0] >> 7;
        SITE_FIND_INFO info;
        (void)finder.ReadProbeAnswer(frame.data(), static_cast<int>(frame.size()), info);
        break;
    }
    }
    return 0;
}
