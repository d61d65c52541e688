// Seeds of the IX wrapper's target: IX answers written by the data set's own writer (one
// with a packed field), requests written by the wrapper, MOBIX answers in each status form,
// JSON objects and IX text for the JSONMIX rendering.
#include <string>

#include "bridge/util/IXCommon.h"
#include "ix/CIXCommon.h"
#include "ix/IXRecords.h"
#include "seedgen/SeedRegistry.h"

namespace seedgen {

namespace {

std::string BridgeAnswer(bool packed) {
    CIXCommon ix(nullptr, static_cast<CWtCache*>(nullptr));
    ix.CreateStructAs("1001", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xF22);
    const WORD ids[] = {1, 7, packed ? WORD{50} : WORD{2}};
    for (WORD id : ids) {
        IXFieldInfo info = {};
        info.m_wFieldID = id;
        info.m_cType = QOR_DT_STRING;
        info.m_cCache = id == 7;
        IXSetFieldDesc(info, id == 1 ? "code" : "\xd6\xd0\xce\xc4");
        ix.AddField(&info, id == 1 ? "code" : id == 7 ? "name" : "packed", 0);
    }
    for (int row = 0; row < 2; ++row) {
        ix.AddItemValue(row ? "600000" : "a|b\r\nc");
        ix.AddItemValue("\xd6\xd0\xce\xc4");
        ix.AddItemValue(packed ? "17=a#2Cb,7=x#3Dy" : "(null)");
        ix.AddEOL();
    }
    ix.SetReturn(0, "ok|more", 5);
    return std::string(reinterpret_cast<const char*>(ix.GetIXBuffer()), ix.GetIXLength());
}

std::string BridgeRequest() {
    bridge::IXCommon ix;
    ix.WriteInit("0", 1024);
    ix.SetItemValue("GroupName", "zoz|x", false);
    ix.SetItemValue2_AsGBK(17, "a|b", false);
    ix.SetItemValue("pw", "secret", true);
    ix.AddEOL();
    ix.SetEOR();
    const auto text = ix.GetIXStr(bridge::StringEncoding::UTF8);
    return text ? *text : std::string();
}

}  // namespace

void AddBridgeSeeds(SeedRegistry& registry) {
    registry.Add("bridge_ix_fuzz", [](Seeds& s) {
        s.Add(0, BridgeAnswer(false));
        s.Add(4, BridgeAnswer(true));
        s.Add(0, "0|-5|abc|def|\r\n");
        s.Add(1, "0|2|ok|\r\nF1|code|0|F50|packed|1|\r\n600000|7=x#3Dy|\r\n000001||\r\n");
        s.Add(1, "E|5|refused|");
        s.Add(1, "I|0|nothing|");
        s.Add(2, R"({"b":1,"a":"x\r\ny","t":true,"n":null,"o":{"k":[1,2.5e3]},"u":"\u4e2d"})");
        s.Add(2, "[1,2]");
        s.Add(3, BridgeRequest());
    });
}

}  // namespace seedgen
