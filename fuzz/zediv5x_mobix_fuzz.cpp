// Feeds arbitrary MOBIX texts to the TC calls' conversions with a small dictionary: by the
// first byte, a caller's request record turned into parameters (only when it is a record of
// the function), or an answer read and written back as MOBIX (never longer than its room).
#include "ix/CIXCommon.h"
#include "tcapi/CTcDict.h"
#include "tcapi/CTcParameterSet.h"
#include "zediv5x/TcMobixCodec.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

namespace mobix = qor::zediv::mobix;

CTcDict* MakeDict() {
    CTcDict* dict = new CTcDict();
    IXFieldInfo infos[3] = {};
    const WORD ids[3] = {20, 21, 134};
    for (int i = 0; i < 3; ++i) {
        infos[i].m_wFieldID = ids[i];
        infos[i].m_cType = QOR_DT_STRING;
        infos[i].m_wWidth = 16;
        IXSetFieldDesc(infos[i], i == 0 ? "A" : i == 1 ? "B" : "C");
    }
    dict->GetDict().RegisterFieldInfos(infos, 3, false);
    const WORD request[] = {20, 134};
    const WORD answer[] = {20, 21};
    dict->GetDict().RegisterStruct(500, request, 2, false);
    dict->GetDict().RegisterStruct(501, answer, 2, false);
    return dict;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 70000) return 0;
    static CTcDict* dict = MakeDict();
    const std::span<const BYTE> body(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        CTcParameterSet params;
        const WORD funcId = (data[0] & 2) != 0 ? 501 : 500;
        if (mobix::ReadRequest(*dict, funcId, body, params) &&
            params.GetUsedLength() > CTcParameterSet::kMaxUsedLength) {
            std::abort();
        }
        return 0;
    }
    CIXCommon answer(&dict->GetDict(), &dict->GetCache());
    if (!answer.LoadFromMOBIX(false, "501", reinterpret_cast<const char*>(body.data()),
                              static_cast<DWORD>(body.size()))) {
        return 0;
    }
    std::string out;
    DWORD room = 0;
    // A small largest room keeps runs quick; the doubling is the same.
    if (mobix::WriteAnswer(answer, out, mobix::kFirstRoom * 4, &room) && out.size() >= room) std::abort();
    return 0;
}
