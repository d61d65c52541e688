// Feeds arbitrary call answers (client check, simple or function call, by the first byte) to
// the field reader and then to the IX reading and page merge with a small dictionary: the IX
// text handed on always lies inside the answer, and the merge never fails hard.
#include "ix/CIXCommon.h"
#include "tcapi/CTcDict.h"
#include "tcapi/CTcResultSet.h"
#include "tcapi/TcCallAnswerReader.h"

#include <cstdint>
#include <cstdlib>

namespace {

CTcDict* MakeDict() {
    CTcDict* dict = new CTcDict();
    IXFieldInfo infos[2] = {};
    for (int i = 0; i < 2; ++i) {
        infos[i].m_wFieldID = static_cast<WORD>(20 + i);
        infos[i].m_cType = QOR_DT_STRING;
        infos[i].m_wWidth = 8;
        IXSetFieldDesc(infos[i], i == 0 ? "A" : "B");
    }
    dict->GetDict().RegisterFieldInfos(infos, 2, false);
    const WORD request[] = {20};
    const WORD answer[] = {20, 21};
    dict->GetDict().RegisterStruct(500, request, 1, false);
    dict->GetDict().RegisterStruct(501, answer, 2, false);
    return dict;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 70000) return 0;
    static CTcDict* dict = MakeDict();
    const TcCallAnswerKind kind = static_cast<TcCallAnswerKind>(data[0] % 3);
    const std::span<const BYTE> bytes(data + 1, size - 1);
    const TcAnswer answer(bytes);
    TC_CALL_ANSWER fields;
    TC_ANSWER_ERROR error;
    if (TcReadCallAnswer(answer, kind, &fields, &error)) {
        if (fields.ix.data() < bytes.data() || fields.ix.data() + fields.ix.size() > bytes.data() + bytes.size()) {
            std::abort();
        }
    }
    TC_CALL_PAGE page;
    page.eKind = kind;
    page.wFuncId = 500;
    page.pDict = dict;
    page.bReport = (data[0] & 0x80) != 0;
    CTcResultSet result;
    result.Reset(18, 0, 500, nullptr);
    int sent = 0;
    TcCallAnswerReader::ReadPage(
        answer, page, result, true, [&sent] { return ++sent < 2; }, &error);
    return 0;
}
