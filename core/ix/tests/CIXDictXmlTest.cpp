/*
 * Exercises CIXDict through its two XML formats: the dictionary, which carries fields and
 * sessions, and the mapper, which renames, derives, hides and reorders fields on top of a
 * dictionary. The tests write small files to a temporary directory, load them and compare ids,
 * positions and counts with exact lists. DictXml supplies the file helpers, and Mapper adds a
 * dictionary filled in SetUp. Refused loads are also checked for what they leave behind, because a
 * load can stop with part of its work kept.
 */
#include "ix/CIXDict.h"

#include "IXDictFixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class DictXml : public ::testing::Test {
 protected:
  // The temporary stream closes at the end of its statement, so the text is written out before the
  // path is returned.
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Wraps both fragments in a fixed frame with version 1.02 and build 5. Each call overwrites the
  // same dict.xml, so import one before building the next.
  std::string Dictionary(const std::string& fields, const std::string& sessions) {
    return Write("dict.xml",
                 "<root><version>1.02</version><buildno>5</buildno><types>"
                 "<type id='3' name='QOR_DT_LONG'/><type id='10' name='QOR_DT_STRING'/></types>"
                 "<aligns><align id='2' name='QOR_DISP_RIGHT'/></aligns><fields>" +
                     fields + "</fields><sessions>" + sessions + "</sessions></root>");
  }
  platform::test::TempDir dir{"ixdict"};
};

TEST_F(DictXml, ExportAndImportKeepFieldsStructsAndStamp) {
  // The low byte of the version is the major number, the high byte the minor: 0x0403 is written as
  // 3.04. Import reverses this, so the 1.02 of Dictionary() comes in as 0x0201.
  CIXDict dict{WORD{0x0403}, WORD{27}};
  IXFieldInfo price = MakeField(10, 0, "Price", QOR_DT_DOUBLE);
  price.m_cHidden = 1;
  price.m_cCache = 1;
  ASSERT_TRUE(Register(dict, {price, MakeField(11), MakeField(12)}));
  ASSERT_TRUE(RegisterIds(dict, 1001, {10, 11}));
  ASSERT_TRUE(RegisterIds(dict, 1000, {12}));
  ASSERT_TRUE(dict.RegisterStructAndFields(2003, nullptr, 0, false, true));
  const std::string path = (dir / "out.xml").string();
  ASSERT_TRUE(dict.ExportToXML(path.c_str()));
  const std::string text = Read(path);
  EXPECT_NE(text.find("<version>3.04</version>"), std::string::npos) << text;
  EXPECT_NE(text.find("<buildno>27</buildno>"), std::string::npos);
  EXPECT_NE(text.find("name=\"QOR_DT_PASSWORD\""), std::string::npos);
  EXPECT_NE(text.find("name=\"QOR_DISP_VCENTER\""), std::string::npos);
  // The request comes first in its session, whatever the registration order.
  EXPECT_LT(text.find("<request id=\"1000\""), text.find("<response id=\"1001\""));

  CIXDict back;
  ASSERT_TRUE(back.ImportFromXML(path.c_str())) << text;
  EXPECT_EQ(back.GetVersion(), 0x0403);
  EXPECT_EQ(back.GetBuild(), 27);
  EXPECT_EQ(FieldIds(back), (std::vector<WORD>{10, 11, 12}));
  const IXFieldInfo* info = back.GetFieldInfo(0, 10);
  ASSERT_NE(info, nullptr);
  // Compares the whole record, so the hidden and cache values set above must survive the trip too.
  EXPECT_EQ(0, std::memcmp(info, &price, sizeof price));
  EXPECT_EQ(StructIds(back), (std::vector<WORD>{1000, 1001, 2003}));
  EXPECT_EQ(RefIds(back.GetStructInfo(1001)), (std::vector<WORD>{10, 11}));
  EXPECT_EQ(back.GetStructInfo(2003)->m_wFieldNum, 0);

  // What came back writes out the same file.
  const std::string again = (dir / "again.xml").string();
  ASSERT_TRUE(back.ExportToXML(again.c_str()));
  EXPECT_EQ(Read(again), text);
}

TEST_F(DictXml, CaptionsComeBackAsWrittenCutTo20Bytes) {
  CIXDict dict;
  IXFieldInfo odd = MakeField(1);
  IXSetFieldDesc(odd, "a&b<c>\"d\x01");
  ASSERT_TRUE(Register(dict, {odd}));
  const std::string path = (dir / "odd.xml").string();
  ASSERT_TRUE(dict.ExportToXML(path.c_str()));
  const std::string text = Read(path);
  EXPECT_NE(text.find("desc=\"a&#38;b&#60;c&#62;&#34;d&#1;\""), std::string::npos) << text;
  CIXDict back;
  ASSERT_TRUE(back.ImportFromXML(path.c_str()));
  // The reader decodes nothing: the references come back as text.
  EXPECT_EQ(IXFieldDesc(*back.GetFieldInfo(0, 1)), "a&#38;b&#60;c&#62;&#");
}

TEST_F(DictXml, ImportReadsNamesReferencesAndOnlyEmptyFieldElements) {
  const std::string path =
      Dictionary("<field id='1' name='code' desc='Code' type='QOR_DT_STRING' align='qor_disp_right' width='8'/>"
                 "<field id='2' name='qty' type='3' structid='0'/>"
                 "<field id='3' type='NO_SUCH_TYPE'></field>"
                 "<field id='4' type='nope'/>",
                 "<session><request id='100'><item id='1'/>qty</request>"
                 "<response id='101'><item id='2'/><code/></response></session>");
  CIXDict dict;
  ASSERT_TRUE(dict.ImportFromXML(path.c_str()));
  EXPECT_EQ(dict.GetVersion(), 0x0201);
  EXPECT_EQ(dict.GetBuild(), 5);
  // Field 3 is missing because it has a separate end tag: only elements closed by their own slash
  // are taken, even if nothing stands between the tags.
  EXPECT_EQ(FieldIds(dict), (std::vector<WORD>{1, 2, 4}));
  EXPECT_EQ(BYTE{dict.GetFieldInfo(0, 1)->m_cType}, QOR_DT_STRING);
  EXPECT_EQ(BYTE{dict.GetFieldInfo(0, 1)->m_cAlign}, QOR_DISP_RIGHT);
  EXPECT_EQ(WORD{dict.GetFieldInfo(0, 1)->m_wWidth}, 8);
  EXPECT_EQ(BYTE{dict.GetFieldInfo(0, 2)->m_cType}, QOR_DT_LONG);
  // An unknown type name gives type 0 and does not fail the import.
  EXPECT_EQ(BYTE{dict.GetFieldInfo(0, 4)->m_cType}, 0);
  // A struct can refer to a field by an item with an id, by bare text or by an element bearing the
  // field's name. The text qty resolves to 2 here, and the element code to 1 in struct 101.
  EXPECT_EQ(RefIds(dict.GetStructInfo(100)), (std::vector<WORD>{1, 2}));
  EXPECT_EQ(RefIds(dict.GetStructInfo(101)), (std::vector<WORD>{2, 1}));
}

TEST_F(DictXml, ImportRefusesBrokenFiles) {
  std::string items;
  for (int i = 0; i < 1025; ++i) items += "<item id='1'/>";
  struct Case {
    const char* what;
    std::string fields;
    std::string sessions;
  };
  // An item must name a field registered without a struct: field 1 scoped to struct 100 cannot be
  // referenced even from struct 100 itself.
  const Case cases[] = {
      {"unknown reference", "<field id='1'/>", "<session><request id='100'><item id='9'/></request></session>"},
      {"unnamed reference", "<field id='1'/>", "<session><request id='100'><nobody/></request></session>"},
      {"reference without id", "<field id='1'/>", "<session><request id='100'><item/></request></session>"},
      {"struct id 0", "<field id='1'/>", "<session><request><item id='1'/></request></session>"},
      {"struct id 2", "<field id='1'/>", "<session><request id='2'><item id='1'/></request></session>"},
      {"repeated field", "<field id='1'/><field id='1'/>", ""},
      {"scoped field referenced", "<field id='1' structid='100'/>",
       "<session><request id='100'><item id='1'/></request></session>"},
      {"too many items", "<field id='1'/>", "<session><request id='100'>" + items + "</request></session>"},
  };
  for (const Case& c : cases) {
    // Each case gets a new dictionary, because a refused import can leave fields registered.
    CIXDict dict;
    EXPECT_FALSE(dict.ImportFromXML(Dictionary(c.fields, c.sessions).c_str())) << c.what;
  }
  CIXDict dict;
  EXPECT_FALSE(dict.ImportFromXML(Write("bad.xml", "<root><!-- no --></root>").c_str()));
  EXPECT_FALSE(dict.ImportFromXML((dir / "missing.xml").string().c_str()));
  EXPECT_FALSE(dict.ExportToXML((dir / "no" / "such" / "dir.xml").string().c_str()));
  // Fields registered before a failing session stay.
  ASSERT_FALSE(dict.ImportFromXML(Dictionary(cases[0].fields, cases[0].sessions).c_str()));
  EXPECT_EQ(dict.GetFieldCount(), 1);
  // No sessions at all is a dictionary of fields.
  ASSERT_TRUE(dict.ImportFromXML(Dictionary("<field id='7'/>", "").c_str()));
  EXPECT_EQ(FieldIds(dict), (std::vector<WORD>{7}));
}

class Mapper : public DictXml {
 protected:
  // A failed assertion here keeps the test body from running, so the tests can rely on both
  // structs. Field 13 exists twice, once without a struct and once scoped to 1003.
  void SetUp() override {
    ASSERT_TRUE(Register(dict,
                         {MakeField(11, 0, "Eleven"), MakeField(12), MakeField(13), MakeField(1), MakeField(3),
                          MakeField(5), MakeField(13, 1003, "scoped")}));
    ASSERT_TRUE(RegisterIds(dict, 1001, {11, 12, 13}));
    ASSERT_TRUE(RegisterIds(dict, 2001, {1, 3, 5}));
  }
  std::string MapperFile(const std::string& compatible, const std::string& extensible = "") {
    return Write("mapper.xml",
                 "<?xml version='1.0'?>\n<IXMapper><Compatible>" + compatible + "</Compatible><Extensible>" +
                     extensible + "</Extensible></IXMapper>");
  }
  // Returns the field ids of a struct's mapped view, or an empty list if the call fails. For each
  // id, where receives the index the field had in the registered order; it is appended to, so pass
  // an empty vector.
  std::vector<WORD> Mapped(WORD id, std::vector<WORD>* where = nullptr) {
    IXFieldRef refs[128];
    WORD positions[128];
    int count = 0;
    if (!dict.GetStructInfoWithMap(id, 128, refs, positions, &count, true)) return {};
    std::vector<WORD> ids;
    for (int i = 0; i < count; ++i) {
      ids.push_back(WORD{refs[i].m_wFieldID});
      if (where) where->push_back(positions[i]);
    }
    return ids;
  }
  CIXDict dict;
};

TEST_F(Mapper, DerivedNamesAndNewOrders) {
  const std::string path =
      MapperFile("<NamesMapper><Mapper StructID='1001' ID='501' DeriveFromID='11' Name='Derived'/>"
                 "<Mapper ID='12' Name='Twelve' Hidden='1'/><Mapper ID='99'/></NamesMapper>"
                 "<OrdersMapper><Mapper ID='1001' Seq='501, 12'/><Mapper ID='7777' Seq='1'/></OrdersMapper>");
  ASSERT_TRUE(dict.LoadMapperFromFile(path.c_str(), true));
  EXPECT_TRUE(dict.IsMappingEnabled());
  const IXFieldInfo* derived = dict.GetMappedFieldInfo(1001, 501);
  ASSERT_NE(derived, nullptr);
  EXPECT_EQ(IXFieldDesc(*derived), "Derived");
  EXPECT_EQ(WORD{derived->m_wWidth}, 12);
  const IXFieldInfo* renamed = dict.GetFieldInfo(0, 12, true);
  EXPECT_EQ(IXFieldDesc(*renamed), "Twelve");
  EXPECT_EQ(BYTE{renamed->m_cHidden}, 1);
  EXPECT_EQ(dict.GetMappedFieldCount(), 2);  // field 99 has no base
  std::vector<WORD> where;
  // Field 501 stands in for its base 11 and so reports position 0. Field 13 is not in the sequence
  // but stays, after the named ones, because HideOther is not set.
  EXPECT_EQ(Mapped(1001, &where), (std::vector<WORD>{501, 12, 13}));
  EXPECT_EQ(where, (std::vector<WORD>{0, 1, 2}));
  // Struct 7777 is not registered, so its order is passed over without failing the load.
  EXPECT_EQ(dict.GetMappedStructCount(), 1);

  // Loaded with mapping off, the same mapper is kept but not used.
  ASSERT_TRUE(dict.LoadMapperFromFile(path.c_str(), false));
  EXPECT_FALSE(dict.IsMappingEnabled());
  EXPECT_EQ(Mapped(1001), (std::vector<WORD>{11, 12, 13}));
  EXPECT_EQ(dict.GetMappedStructCount(), 1);
  // A null path drops the mapper and counts as success.
  ASSERT_TRUE(dict.LoadMapperFromFile(nullptr, true));
  EXPECT_EQ(dict.GetMappedStructCount(), 0);
  EXPECT_FALSE(dict.LoadMapperFromFile((dir / "missing.xml").string().c_str(), true));
}

TEST_F(Mapper, HideOtherKeepsOnlyNamedAndHiddenScopedFields) {
  // A hidden definition scoped to struct 1001 exempts field 12 from HideOther. Field 11 has none
  // and is dropped.
  IXFieldInfo hidden = MakeField(12, 1001);
  hidden.m_cHidden = 1;
  ASSERT_TRUE(Register(dict, {hidden}));
  const std::string path = MapperFile("<OrdersMapper><Mapper ID='1001' Seq='13' HideOther='1'/></OrdersMapper>");
  ASSERT_TRUE(dict.LoadMapperFromFile(path.c_str(), true));
  std::vector<WORD> where;
  EXPECT_EQ(Mapped(1001, &where), (std::vector<WORD>{13, 12}));
  // Fields 11, 12 and 13 were registered at 0, 1 and 2, so the order 13, 12 gives 2 and 1.
  EXPECT_EQ(where, (std::vector<WORD>{2, 1}));
}

TEST_F(Mapper, ExtensibleStructsReorderForDisplay) {
  const std::string extensible = "<Struct ID='2001' Seq='5,3,42' HideOther='0'><Field ID='3' Desc='Three'/></Struct>"
                                 "<Struct ID='2003' Seq='5' HideOther='1'/>"
                                 "<Struct ID='2005' Seq='5,3' HideOther='1'/>";
  const std::string path = MapperFile("", extensible);
  ASSERT_TRUE(dict.LoadMapperFromFile(path.c_str(), true));
  // Extensible records need no registered struct: 2003 and 2005 count although the dictionary
  // holds only 1001 and 2001.
  ASSERT_EQ(dict.GetExtStructCount(), 3);
  {
    IXFieldRef hide[128] = {{0, 1, 0}, {0, 3, 0}, {0, 5, 0}};
    WORD hideAt[128] = {0, 1, 2};
    // The count goes in as the number of entries and comes out as the number kept: fields 1, 3, 5
    // against Seq 5,3 with HideOther lose field 1.
    int n = 3;
    ASSERT_TRUE(dict.RemapMappedStructInfo(2005, 128, hide, hideAt, nullptr, &n));
    EXPECT_EQ(n, 2);
    EXPECT_EQ((std::vector<WORD>{hide[0].m_wFieldID, hide[1].m_wFieldID}), (std::vector<WORD>{5, 3}));
  }
  IXFieldRef refs[128] = {{0, 1, 0}, {0, 3, 0}, {0, 5, 0}};
  WORD positions[128] = {0, 1, 2};
  IXFieldInfo infos[128] = {MakeField(1), MakeField(3), MakeField(5)};
  int count = 3;
  // References, positions and infos are parallel arrays and move together. Field 42 is not among
  // the inputs and is skipped; field 1 is not in the sequence and goes last, since HideOther is 0.
  ASSERT_TRUE(dict.RemapMappedStructInfo(2001, 128, refs, positions, infos, &count));
  ASSERT_EQ(count, 3);
  EXPECT_EQ((std::vector<WORD>{refs[0].m_wFieldID, refs[1].m_wFieldID, refs[2].m_wFieldID}),
            (std::vector<WORD>{5, 3, 1}));
  EXPECT_EQ((std::vector<WORD>{positions[0], positions[1], positions[2]}), (std::vector<WORD>{2, 1, 0}));
  EXPECT_EQ(IXFieldDesc(infos[0]), "F5");
  EXPECT_EQ(IXFieldDesc(infos[1]), "Three");
  EXPECT_EQ(IXFieldDesc(infos[2]), "F1");
  EXPECT_EQ(BYTE{infos[1].m_cType}, QOR_DT_STRING);
  EXPECT_EQ(WORD{infos[1].m_wWidth}, 32);

  // A limit below the result fails; a struct without a record is left alone.
  IXFieldRef two[128] = {{0, 1, 0}, {0, 5, 0}};
  WORD at[128] = {0, 1};
  count = 2;
  // Fields 5 and 1 would both stay, which is two entries against a limit of 1.
  EXPECT_FALSE(dict.RemapMappedStructInfo(2001, 1, two, at, nullptr, &count));
  count = 2;
  ASSERT_TRUE(dict.RemapMappedStructInfo(4001, 128, two, at, nullptr, &count));
  EXPECT_EQ(count, 2);
  // Hide-others drops what the sequence does not name; nothing left is a failure.
  count = 2;
  ASSERT_TRUE(dict.RemapMappedStructInfo(2003, 128, two, at, nullptr, &count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(WORD{two[0].m_wFieldID}, 5);
  EXPECT_EQ(at[0], 1);
  IXFieldRef none[128] = {{0, 1, 0}};
  count = 1;
  EXPECT_FALSE(dict.RemapMappedStructInfo(2003, 128, none, at, nullptr, &count));
  EXPECT_EQ(count, 0);

  // Loading again appends: every record twice, the first one used.
  ASSERT_TRUE(dict.LoadMapperFromFile(path.c_str(), true));
  EXPECT_EQ(dict.GetExtStructCount(), 6);
  // One load adds 3 + 1 + 2 ids to a list shared by all records, so two loads give 12.
  EXPECT_EQ(dict.GetExtSequence().size(), 12u);
  // With mapping off nothing is reordered.
  ASSERT_TRUE(dict.LoadMapperFromFile(path.c_str(), false));
  count = 2;
  ASSERT_TRUE(dict.RemapMappedStructInfo(2003, 128, two, at, nullptr, &count));
  EXPECT_EQ(count, 2);
}

TEST_F(Mapper, ExtensibleRecordsRoundTripThroughTheBinaryMapper) {
  ASSERT_TRUE(dict.LoadMapperFromFile(
      MapperFile("", "<Struct ID='2001' Seq='5,3'><Field ID='3' Desc='T'/></Struct>").c_str(), true));
  std::vector<BYTE> buffer(4096);
  DWORD used = 0;
  ASSERT_TRUE(dict.ExportMapperAndGetUsed(buffer.data(), 4096, 3, &used));
  // The sum is 74 bytes. The format 2 export below takes 4, so the extensible sections account for
  // the other 70.
  EXPECT_EQ(used, 2u + 2 + 4 + 19 + 4 + 4 + 4 + 35);
  CIXDict other;
  DWORD read = 0;
  // The reader gets only the bytes written, not the whole buffer, and must consume exactly those.
  ASSERT_TRUE(other.ImportMapperAndGetUsed(buffer.data(), used, 3, &read));
  EXPECT_EQ(read, used);
  EXPECT_EQ(other.GetExtSequence(), (std::vector<WORD>{5, 3}));
  ASSERT_EQ(other.GetExtFieldInfos().size(), 1u);
  EXPECT_EQ(IXFieldDesc(other.GetExtFieldInfos()[0]), "T");
  // Without the extensible sections (format below 3) only the compatible part is written.
  ASSERT_TRUE(dict.ExportMapperAndGetUsed(buffer.data(), 4096, 2, &used));
  EXPECT_EQ(used, 4u);
}

TEST_F(Mapper, BrokenMappersFailAndKeepWhatWasAdded) {
  std::string many = "<Struct ID='2001' Seq='";
  for (int i = 1; i <= 129; ++i) many += std::to_string(i) + ",";
  many += "'/>";
  const std::string cases[] = {
      "<Struct ID='0' Seq='1'/>",
      "<Struct ID='2001' Seq='0, 0'/>",
      "<Struct ID='2001'/>",
      "<Struct ID='2001' Seq='1'><Field Desc='no id'/></Struct>",
      many,
  };
  for (const std::string& extensible : cases) {
    // The dictionary can stay empty, since extensible records load without a registered struct.
    // What is refused is the record itself.
    CIXDict fresh;
    EXPECT_FALSE(fresh.LoadMapperFromFile(MapperFile("", extensible).c_str(), true)) << extensible;
    EXPECT_FALSE(fresh.IsMappingEnabled());
  }
  // The compatible part is applied before the extensible part is rejected, so the new name of
  // field 12 stays while mapping remains off. A failed load is not a rollback.
  ASSERT_FALSE(dict.LoadMapperFromFile(
      MapperFile("<NamesMapper><Mapper ID='12' Name='Kept'/></NamesMapper>", "<Struct ID='0'/>").c_str(), true));
  EXPECT_EQ(dict.GetMappedFieldCount(), 1);
  EXPECT_FALSE(dict.IsMappingEnabled());

  std::vector<WORD> wide;
  std::vector<IXFieldInfo> fields;
  // Struct 3001 gets 128 fields, ids 100 to 227. Its order record fails the load although it names
  // a single registered id.
  for (WORD id = 100; id < 228; ++id) {
    wide.push_back(id);
    fields.push_back(MakeField(id));
  }
  ASSERT_TRUE(Register(dict, fields));
  ASSERT_TRUE(RegisterIds(dict, 3001, wide));
  EXPECT_FALSE(
      dict.LoadMapperFromFile(MapperFile("<OrdersMapper><Mapper ID='3001' Seq='100'/></OrdersMapper>").c_str(), true));
}

}  // namespace
