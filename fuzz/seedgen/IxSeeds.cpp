// Seeds of the IX targets: binary dictionaries and mappers written by the dictionary's own
// exporter in each format, tagged containers and byte sequences built by their writers, and
// dictionary and mapper XML (the dictionary written by its own XML exporter).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ix/CIXCommon.h"
#include "ix/CIXDict.h"
#include "ix/CPolymer.h"
#include "ix/ixfunc.h"
#include "ix/CSequence.h"
#include "seedgen/SeedRegistry.h"
#include "testsupport/TempDir.h"

namespace seedgen {

namespace {

// The record starts zeroed, so a member not set here, such as m_cCache, stays 0 until a caller
// changes it, as IxAnswer does for its second field.
IXFieldInfo Field(WORD id, WORD scope, const char* desc) {
    IXFieldInfo info = {};
    info.m_wFieldID = id;
    info.m_wStructID = scope;
    info.m_cType = QOR_DT_STRING;
    info.m_cAlign = QOR_DISP_RIGHT;
    info.m_wWidth = 12;
    IXSetFieldDesc(info, desc);
    return info;
}

// A small dictionary with a scoped field, a request/answer pair and a mapper.
void Fill(CIXDict& dict) {
    // Field 12 alone is registered under scope 1001; the other three use scope 0. The refs below
    // must repeat those scopes to reach the same fields.
    const IXFieldInfo fields[] = {Field(10, 0, "code"), Field(11, 0, "name"), Field(12, 1001, "price"),
                                  Field(13, 0, "qty")};
    // Arrays go in as pointer and count, so the literal count has to follow any change to the
    // array, here and in the calls below.
    dict.RegisterFieldInfos(fields, 4, false);
    const WORD request[] = {10, 13};
    dict.RegisterStruct(1000, request, 2, false);
    // The first number of each ref matches the scope its field was registered with: 0 for fields
    // 10 and 11, 1001 for field 12.
    const IXFieldRef answer[] = {{0, 10, 0}, {0, 11, 0}, {1001, 12, 0}};
    dict.RegisterStructAndFields(1001, answer, 3, false);
    // The derived field is registered before the mapped struct that lists its ID 501.
    dict.AddMappedFieldInfo(Field(501, 1001, "derived"));
    // Two parallel arrays under one count: ID 501 pairs with position 1 and ID 10 with position 0.
    const WORD ids[] = {501, 10};
    const WORD positions[] = {1, 0};
    dict.AddMappedStruct(1001, ids, positions, 2);
}

// Writes into a 65536-byte buffer and then cuts it to the size the exporter reports in used. A
// failed export gives an empty seed, which AddIxSeeds still hands to the registry.
Seed Exported(const CIXDict& dict, WORD format) {
    Seed out(1 << 16);
    DWORD used = 0;
    if (!dict.ExportToBuf(out.data(), static_cast<DWORD>(out.size()), format, &used)) return {};
    out.resize(used);
    return out;
}

// Works like Exported with 4096 bytes of room, but the mapper bytes do not travel alone: the
// format number goes in front of them as one byte.
Seed MapperOf(const CIXDict& dict, WORD format) {
    Seed out(1 << 12);
    DWORD used = 0;
    if (!dict.ExportMapperAndGetUsed(out.data(), static_cast<DWORD>(out.size()), format, &used)) return {};
    out.resize(used);
    // The insert comes after the resize, so the result is used + 1 bytes long: a mapper of 100
    // bytes in format 3 becomes 101 bytes starting with 3. The cast keeps only the low byte,
    // enough for the formats 0, 3 and 4 asked for.
    out.insert(out.begin(), static_cast<uint8_t>(format));
    return out;
}

// The polymer works directly in the vector's memory, so the vector may only be resized once the
// last item is set.
Seed Container() {
    Seed buffer(128);
    CPolymer polymer;
    polymer.Create(buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    // The last argument rises with the key up to 6, which is exactly the size of the literal with
    // its terminating zero. A higher bound would pass a number larger than the literal.
    for (BYTE key = 1; key <= 6; ++key) polymer.SetItem(key, "value", key);
    polymer.SetString(9, -1, "text", -1);
    // Drops the unused tail of the 128 bytes, so the seed ends where the container's data ends.
    buffer.resize(polymer.GetDataLen());
    return buffer;
}

Seed Sequence() {
    Seed buffer(128);
    CSequence seq(buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    // The length is passed explicitly because the byte written is itself zero, which would end a C
    // string at once.
    seq.WriteByteBlock("\x00", 1);
    // The value BeginBlock returns has to reach EndBlock; the byte and the string written between
    // the two calls form the nested block.
    const DWORD outer = seq.BeginBlock();
    seq.WriteByteBlock("\x01", 1);
    seq.WriteString("inner text");
    seq.EndBlock(outer);
    seq.WriteByteBlock("\x03", 1);
    seq.WriteBlock("block", 5);
    buffer.resize(seq.GetLength());
    return buffer;
}

// Holds both mapper layouts in one text, Compatible with its names and orders and Extensible with
// its fields inside the struct. The ID lists differ on purpose in form: "501, 3" has a space after
// the comma, "3,1" has none.
const char kMapperXml[] =
    "<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
    "<IXMapper>\n"
    "  <Compatible>\n"
    "    <NamesMapper>\n"
    "      <Mapper StructID=\"1001\" ID=\"501\" DeriveFromID=\"1\" Name=\"derived\" Hidden=\"0\"/>\n"
    "      <Mapper ID=\"3\" Name=\"renamed\"/>\n"
    "    </NamesMapper>\n"
    "    <OrdersMapper>\n"
    "      <Mapper ID=\"1001\" Seq=\"501, 3\" HideOther=\"0\"/>\n"
    "    </OrdersMapper>\n"
    "  </Compatible>\n"
    "  <Extensible>\n"
    "    <Struct ID=\"1001\" Seq=\"3,1\" HideOther=\"1\">\n"
    "      <Field ID=\"3\" Desc=\"shown\" Type=\"10\" Align=\"2\" Width=\"16\" Hidden=\"0\" Cache=\"1\"/>\n"
    "    </Struct>\n"
    "  </Extensible>\n"
    "</IXMapper>\n";

// Takes the exporter's output through a real file and reads it back while the temporary folder
// object is still alive. If the file cannot be opened, the result is an empty string.
std::string DictionaryXml() {
    const platform::test::TempDir folder("seedgen-ix");
    const std::filesystem::path file = folder / "dict.xml";
    CIXDict dict{WORD{0x0403}, WORD{27}};
    // The second name contains an ampersand and angle brackets, characters that XML text cannot
    // carry unescaped, so the exporter has to deal with them.
    const IXFieldInfo fields[] = {Field(10, 0, "code"), Field(11, 0, "a&b<c>"), Field(13, 0, "qty")};
    dict.RegisterFieldInfos(fields, 3, false);
    const WORD request[] = {10, 13};
    dict.RegisterStruct(1000, request, 2, false);
    const WORD answer[] = {10, 11};
    dict.RegisterStruct(1001, answer, 2, false);
    dict.ExportToXML(file.string().c_str());
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Copies by explicit length, so zero bytes inside the text survive and the result no longer
// depends on the local object that built it.
std::string TextOf(const CIXCommon& ix) {
    return std::string(reinterpret_cast<const char*>(ix.GetIXBuffer()), ix.GetIXLength());
}

// A headed answer with field infos and keys, secure and binary values, a return line with
// cookies and a next page, and an attachment; lineEnd picks the line end.
std::string IxAnswer(DWORD lineEnd) {
    CIXCommon ix(nullptr, nullptr);
    // No buffer is passed, unlike in Request, so the text goes into memory the object grows
    // itself. A lineEnd of 0 leaves the options at 0xF22.
    ix.CreateStructAs("1001", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xF22 | lineEnd);
    for (WORD id = 1; id <= 3; ++id) {
        IXFieldInfo info = Field(id, 0, "caption");
        info.m_cCache = id == 2;
        ix.AddField(&info, id == 1 ? "code" : id == 2 ? "name" : "secret", 0);
    }
    for (int row = 0; row < 2; ++row) {
        // The first row's value contains the column separator and a backslash, the second row's is
        // plain. Each row adds three values, one for each field added above.
        ix.AddItemValue(row ? "600000" : "a|b\\c");
        ix.AddItemValue("\xd6\xd0\xce\xc4");
        ix.AddItemValue("pw", true);
        ix.AddEOL();
    }
    // The lengths count the bytes without a terminator: "2=v&3=w" is 7 and "ATT" is 3.
    ix.SetAttachAndReturn(0, "ok", 2, reinterpret_cast<const BYTE*>("2=v&3=w"), 7, "next", "ATT", 3);
    return TextOf(ix);
}

// A compound answer: one row carrying a nested record set in fields 1240-1242.
std::string Compound() {
    CIXCommon outer(nullptr, nullptr);
    outer.CreateStructAs("1", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB22);
    for (WORD id : {WORD{1240}, WORD{1241}, WORD{1242}}) outer.AddField(id, nullptr, 0);
    CIXCommon nested(nullptr, nullptr);
    std::vector<BYTE> inner(512);
    // The nested set writes into a fixed 512-byte vector, not a growing buffer, and is given the
    // outer object it will be placed in.
    nested.CreateStructToRSWrite("77", inner.data(), static_cast<DWORD>(inner.size()), true, &outer);
    nested.AddField(WORD{5}, "five", 0);
    nested.AddItemValue("x|y");
    nested.AddEOL();
    nested.SetReturn(1, "inner", 1);
    // The nested set is finished, return line included, before it is added. This one call is the
    // row's only value, so it accounts for all three outer fields.
    outer.AddItemIXCommonValue(&nested, false);
    outer.AddEOL();
    outer.SetReturn(0, "", 1);
    return TextOf(outer);
}

// Builds a request of named items: there is no AddField call, since SetItemValue gives each value
// its key. TextOf copies the text out before the local buffer goes.
std::string Request() {
    CIXCommon ix(nullptr, nullptr);
    std::vector<BYTE> buffer(1024);
    ix.CreateStructToNodeWrite("ZOZ:QueryVer", buffer.data(), static_cast<DWORD>(buffer.size()));
    ix.ModifyPkgOpt(IXPKGOPT_KEYS, 0);
    ix.InitBuffer();
    ix.SetItemValue("GroupName", "zoz");
    ix.SetItemValue("Version", "3");
    ix.AddEOL();
    ix.SetEOR();
    return TextOf(ix);
}

}  // namespace

void AddIxSeeds(SeedRegistry& registry) {
    registry.Add("ix_dict_fuzz", [](Seeds& seeds) {
        CIXDict dict{WORD{0x0403}, WORD{27}};
        Fill(dict);
        seeds.Add(0, Exported(dict, 0));
        for (uint8_t format : {2, 3, 4}) seeds.Add(1, Exported(dict, format));
        // These seeds carry two leading numbers: the head 2 given here, then the format byte that
        // MapperOf put in front.
        for (uint8_t format : {0, 3, 4}) seeds.Add(2, MapperOf(dict, format));
        seeds.Add(3, Container());
        seeds.Add(3, Sequence());
    });
    registry.Add("ix_text_fuzz", [](Seeds& seeds) {
        seeds.Add(0, Request());
        seeds.Add(1, IxAnswer(0));
        // Heads 5 and 9 are 1 plus 4 and 1 plus 8, so the three calls share their low two bits and
        // differ above them, along with the line end.
        seeds.Add(5, IxAnswer(IXPKGOPT_LF));
        seeds.Add(9, IxAnswer(IXPKGOPT_CR));
        seeds.Add(1, Compound());
        seeds.Add(3, std::string("0|msg|1|5=a&7=b||\r\nrow|\r\n"));
        seeds.Add(2, std::string("IX," IX_OPTIONS_KEY "=3890,STRUCT=Q\r\n0|\r\n5,k,desc,10,2,8,0,1|\r\nv|\r\n"));
        seeds.Add(0x90, std::string("0|1|ok|\r\nF1|code|0|FsKHH|x|1|\r\n600000|a\\sb|\r\n"));
        seeds.Add(0x90, std::string("E|5|failed|P"));
        seeds.Add(0xA0, std::string("F12 = a%20b &F13=x%26y\r\nF12=2\r\n"));
        seeds.Add(0xB0,
                  std::string("[[0,\"\",1,\"\",\"\"],[\"code\"],[[1,\"code\",\"Code\",10,0,8,0,0]],[\"600000\"]]"));
        seeds.Add(0xC0, std::string("[{\"@PRONAME\": \"P\",\"a\": \"1\",\"@FIELDSEQ\": [\"a\"]}]"));
        seeds.Add(0xD0,
                  std::string("<Root><Header ErrNo=\"0\" RecNum=\"1\"/><FieldSeqs><FieldSeq Key=\"a\"/></FieldSeqs>"
                              "<Rows><Row><FieldValues><FieldValue Value=\"v\"/></FieldValues></Row></Rows></Root>"));
        seeds.Add(0xE0,
                  std::string("<Root><Struct ID=\"S\"/><Rows><Row><Fields><Field Name=\"a\" Value=\"1\"/></Fields>"
                              "</Row></Rows></Root>"));
        seeds.Add(0xF0, Request());
    });
    registry.Add("ix_codec_fuzz", [](Seeds& seeds) {
        CIXCommon ix(nullptr, nullptr);
        const char value[] = "a|b\\c\r\n\xd6\xd0";
        // The three values give the encoder's two switches as off/off for 0, on/on for 1 and
        // off/on for 2.
        for (uint8_t flags : {0, 1, 2}) {
            char encoded[128];
            DWORD length = 0;
            // The size leaves out the literal's terminating zero, so nine bytes are encoded.
            ix.IXTryEncode(reinterpret_cast<const BYTE*>(value), sizeof value - 1, flags & 1, flags != 0, false,
                           encoded, sizeof encoded, &length, nullptr, nullptr);
            // Length starts at 0, so if the encoder reports nothing the seed is just the leading
            // 0x20 byte, and the uninitialised array is not read.
            seeds.Add(flags, std::string(1, '\x20') + std::string(encoded, length));
        }
        // Already escaped text: the six characters are a, two backslashes, b, a backslash and n.
        seeds.Add(4, std::string(1, '\x20') + "a\\\\b\\n");
        seeds.Add(2, std::string(1, '\x20') + "Zm8=Zg==Zm9v");  // padded chunks one after another
    });
    registry.Add("ix_xml_fuzz", [](Seeds& seeds) {
        // Exported once and used under heads 0 and 1, so both get identical bytes.
        const std::string dictionary = DictionaryXml();
        seeds.Add(0, dictionary);
        seeds.Add(1, dictionary);
        seeds.Add(1,
                  "<root><fields><field id='1' name='code' type='QOR_DT_STRING'/></fields>"
                  "<sessions><session><request id='100'><code/></request></session></sessions></root>");
        seeds.Add(2, std::string(kMapperXml));
        seeds.Add(0, "<r a='1' b=\"2\"><t>text &amp; more</t><e/></r>");
    });
}

}  // namespace seedgen
