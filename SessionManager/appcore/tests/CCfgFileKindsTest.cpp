/*
 * Checks how the XML, INI and whole-text configuration kinds find, change and save values, and how
 * the core configuration files are picked by path. A test puts text into its own temporary folder,
 * opens a configuration on that path, then compares the getters' answers with the bytes read back
 * from disk. The kinds differ in when a key change reaches the file: XML waits for a flush, INI
 * writes at once, and the whole-text kind takes no keys. The last two constructor arguments are
 * the encipher and no-save flags, and a setter's last argument asks for a flush.
 */
#include "appcore/CCfgINI.h"
#include "appcore/CCfgOther.h"
#include "appcore/CCfgXML.h"
#include "appcore/CoreCfgFiles.h"
#include "testdoubles/CfgTestSupport.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace cfgtest;
using qor::mobile::CfgType_INI;
using qor::mobile::CfgType_Json;
using qor::mobile::CfgType_Other;
using qor::mobile::CfgType_XML;

class CfgFileKindsTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for every test, so file names such as z.xml can be reused
  // between tests without one seeing the other's data.
  platform::test::TempDir dir_{"cfgkinds"};
  std::string PathOf(const std::string& name) const { return (dir_.path() / name).string(); }
  // Empty content writes no file. The object then opens whatever is already at the path, which is
  // how tests reopen a saved file or start from a missing one.
  std::unique_ptr<CCfgXML> Xml(const std::string& content, bool bEncrypt = false, const std::string& name = "z.xml") {
    if (!content.empty()) WriteFile(PathOf(name), content);
    return std::make_unique<CCfgXML>(CfgType_XML, PathOf(name).c_str(), bEncrypt, false);
  }
};

// The document text between the declaration and the end, without line breaks.
std::string TextAfterDeclaration(qor::mobile::ILocalCfg& cfg) {
  // Cuts everything up to the end of the declaration, then drops line breaks and tabs so that a
  // search doesn't depend on the layout. Spaces stay, because they separate attributes. A text
  // without any '<' comes back whole.
  std::string text = cfg.GetCfgString().GetString();
  const size_t nStart = text.find("?>");
  if (nStart != std::string::npos) text = text.substr(nStart + 2);
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n' && c != '\t') out += c;
  const size_t nFirst = out.find('<');
  return nFirst == std::string::npos ? out : out.substr(nFirst);
}

TEST_F(CfgFileKindsTest, XmlPathsAndIndexesCreateWhatIsMissing) {
  auto cfg = Xml("<DUZodava><Cluster ID=\"300\"/></DUZodava>");
  // Indexes count from 0, so writing to Host 2 has to create Host 0 and 1 first, which makes the
  // count below 3.
  cfg->SetString("Cluster/Host", "ID", "7", 2, false);
  EXPECT_EQ(cfg->GetDataCount("Cluster", "Host", false), 3);
  char sz[32];
  EXPECT_STREQ(cfg->GetString("Cluster/Host", "id", sz, sizeof sz, 2, false), "7");
  // Host 1 exists merely as a filler and has no ID, so the answer is empty. Element and attribute
  // names match in any case.
  EXPECT_STREQ(cfg->GetString("cluster/host", "ID", sz, sizeof sz, 1, false), "");

  // DeleteKey appends an empty element named by the key and answers its position.
  EXPECT_EQ(cfg->DeleteKey("A", "B", false), 0);
  EXPECT_EQ(cfg->DeleteKey("A", "B", false), 1);
  EXPECT_EQ(cfg->GetDataCount("A", "b", false), 2);
  // An empty key counts the children of any name, here the same two B elements.
  EXPECT_EQ(cfg->GetDataCount("A", "", false), 2);
  EXPECT_EQ(cfg->GetDataCount("Missing", "B", false), 0);
  EXPECT_EQ(cfg->AddArrayItem("A", "B", false), 0);

  // Getters with defaults create the section but not the attribute.
  EXPECT_EQ(cfg->GetIntDef("New", "N", 9, -1, false), 9);
  // Still 0 and not 9: the default handed out by GetIntDef above was not stored.
  EXPECT_EQ(cfg->GetInt("New", "N", -1, false), 0);
  EXPECT_NE(TextAfterDeclaration(*cfg).find("<New/>"), std::string::npos) << TextAfterDeclaration(*cfg);
  cfg->SetInt("New", "N", 12, -1, false);
  cfg->SetFloat("New", "F", 0.25f, -1, false);
  EXPECT_EQ(cfg->GetIntDef("New", "N", 9, -1, false), 12);
  EXPECT_FLOAT_EQ(cfg->GetFloatDef("New", "F", 1.0f, -1, false), 0.25f);
  // The text "null" reads back as empty, and since the attribute exists the default "d" isn't used
  // either.
  cfg->SetString("New", "S", "null", -1, false);
  EXPECT_STREQ(cfg->GetStringDef("New", "S", "d", sz, sizeof sz, -1, false), "");

  // DeleteData empties the element and keeps it.
  cfg->DeleteData("Cluster", "Host", 2, false);
  // Host 2 has lost its ID, so the default applies, but the element keeps its place and the count
  // stays 3.
  EXPECT_STREQ(cfg->GetStringDef("Cluster/Host", "ID", "gone", sz, sizeof sz, 2, false), "gone");
  EXPECT_EQ(cfg->GetDataCount("Cluster", "Host", false), 3);
}

TEST_F(CfgFileKindsTest, XmlLongSectionIsCutTo45Characters) {
  auto cfg = Xml("<R/>");
  // The value is written under a 49-character name and read under its first 45 characters. Both
  // must reach the same element, so the trailing "cdef" can't matter.
  const std::string section45 = std::string(44, 'a') + "b";
  cfg->SetString((section45 + "cdef").c_str(), "K", "v", -1, false);
  char sz[8];
  EXPECT_STREQ(cfg->GetString(section45.c_str(), "K", sz, sizeof sz, -1, false), "v");
}

TEST_F(CfgFileKindsTest, XmlWritesOnlyOnFlushAndTextsHaveTwoEncodings) {
  const std::string path = PathOf("z.xml");
  {
    // The block destroys the object before the file is read, which proves that the destructor
    // doesn't save an unflushed XML change. The JSON kind does save at that point.
    auto cfg = Xml("<R/>");
    cfg->SetString("Log", "Path", "x", -1, false);
  }
  EXPECT_EQ(ReadFile(path), "<R/>");
  auto cfg = Xml("");
  // 行情 in GBK and in UTF-8.
  cfg->SetString("Log", "Name", "\xd0\xd0\xc7\xe9", -1, true);
  // The bytes go in as GBK and are GBK again in the file and in GetCfgString, while CfgText yields
  // UTF-8. Code that compares the two texts must convert one of them.
  EXPECT_NE(ReadFile(path).find("\xd0\xd0\xc7\xe9"), std::string::npos);
  EXPECT_NE(CfgText(*cfg).find("\xe8\xa1\x8c\xe6\x83\x85"), std::string::npos) << CfgText(*cfg);
  EXPECT_NE(std::string(cfg->GetCfgString().GetString()).find("\xd0\xd0\xc7\xe9"), std::string::npos);
  cfg->ClearCfg();
  EXPECT_EQ(cfg->GetDataCount("", "", false), 0);
}

TEST_F(CfgFileKindsTest, XmlWithoutRootStoresNothing) {
  const std::string contents[] = {"", "</a><"};
  for (const auto& content : contents) {
    SCOPED_TRACE(content);
    // Needed for the empty content, where Xml writes nothing and would otherwise open a file left
    // at this path.
    std::filesystem::remove(PathOf("z.xml"));
    auto cfg = Xml(content);
    RecordingCfgHook hook;
    cfg->AddCfgHook(&hook);
    cfg->SetString("A", "K", "v", -1, true);
    // The hook hears the change although there is no root to hold it, so a hook call doesn't prove
    // that a value was stored.
    EXPECT_EQ(hook.calls.size(), 1u);
    EXPECT_EQ(cfg->GetIntDef("A", "K", 4, -1, false), 4);
    EXPECT_EQ(cfg->ReloadCfg(false), 22);
  }
  // The unparsable file is still as it was.
  EXPECT_EQ(ReadFile(PathOf("z.xml")), "</a><");
  auto cfg = Xml("");
  // A rejected text answers 22. The valid one after it supplies a root, and from then on keys can
  // be read even though the object started from an unparsable file.
  EXPECT_EQ(cfg->SetCfgText("<broken"), 22);
  EXPECT_EQ(cfg->SetCfgText("<DUZodava><Log On=\"1\"/></DUZodava>"), 0);
  EXPECT_EQ(cfg->GetInt("Log", "On", -1, false), 1);
}

TEST_F(CfgFileKindsTest, EncipheredXmlRoundTrips) {
  const std::string path = PathOf("zediv.dax");
  {
    auto cfg = Xml("", true, "zediv.dax");
    EXPECT_EQ(cfg->SetCfgText("<DUZodava><Log Level=\"5\"/></DUZodava>"), 0);
  }
  const std::string stored = ReadFile(path);
  // Enciphered data is a whole number of 8-byte blocks, and the root's name must not be readable
  // in it.
  EXPECT_EQ(stored.size() % 8, 0u);
  EXPECT_EQ(stored.find("DUZodava"), std::string::npos);
  auto cfg = Xml("", true, "zediv.dax");
  EXPECT_EQ(cfg->GetInt("Log", "Level", -1, false), 5);
}

TEST_F(CfgFileKindsTest, IniWritesThroughKeyByKey) {
  const std::string path = PathOf("qscfg.ini");
  WriteFile(path, "[Public]\nLogLevel=3\nEmpty=\nF=1.5\n");
  CCfgINI cfg(CfgType_INI, path.c_str(), false, true);
  EXPECT_EQ(cfg.GetInt("public", "loglevel", -1, false), 3);
  // A key with an empty value counts as missing for GetIntDef, so the default 8 is returned just
  // as for an absent key.
  EXPECT_EQ(cfg.GetIntDef("Public", "Empty", 8, -1, false), 8);
  EXPECT_EQ(cfg.GetIntDef("Public", "Missing", 8, -1, false), 8);
  EXPECT_FLOAT_EQ(cfg.GetFloat("Public", "F", -1, false), 1.5f);
  EXPECT_FLOAT_EQ(cfg.GetFloat("Public", "Missing", -1, false), 0.0f);
  EXPECT_FLOAT_EQ(cfg.GetFloatDef("Public", "Missing", 2.5f, -1, false), 2.5f);
  // Key writes reach the file at once, whatever the no-save flag.
  cfg.SetInt("Public", "MaxLogSize", 1024, -1, false);
  cfg.SetString("New", "Name", "v", -1, false);
  // Deleting an INI key clears its value but leaves "LogLevel=" in the file, as the searches below
  // check.
  EXPECT_EQ(cfg.DeleteKey("Public", "LogLevel", false), 0);
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("MaxLogSize=1024"), std::string::npos) << text;
  EXPECT_NE(text.find("[New]"), std::string::npos);
  EXPECT_NE(text.find("LogLevel="), std::string::npos);
  EXPECT_EQ(text.find("LogLevel=3"), std::string::npos);
  char sz[16] = "keep";
  // Unlike GetIntDef, the string getter takes the emptied key as present: it returns the empty
  // value, not "d".
  EXPECT_STREQ(cfg.GetStringDef("Public", "LogLevel", "d", sz, sizeof sz, -1, false), "");
  EXPECT_EQ(cfg.GetDataCount("Public", "", false), 0);
  EXPECT_EQ(cfg.ReloadCfg(false), 1);
  // The INI kind answers 1 where the JSON and XML kinds answer 0 for success. SetCfgText below
  // answers 1 even when it is refused, so the file has to be compared to notice the refusal.
  EXPECT_EQ(cfg.FlushCfg(false), 1);
  // The whole text is refused under the no-save flag.
  EXPECT_EQ(cfg.SetCfgText("[X]\nY=1\n"), 1);
  EXPECT_EQ(ReadFile(path), text);
}

TEST_F(CfgFileKindsTest, EncipheredIniTextIsDecipheredOnlyByGetCfgText) {
  const std::string path = PathOf("secret.dax");
  CCfgINI cfg(CfgType_INI, path.c_str(), true, false);
  const std::string text = "[A]\nB=1\n";
  EXPECT_EQ(cfg.SetCfgText(text.c_str()), 1);
  const std::string stored = ReadFile(path);
  // The text is exactly 8 bytes long, yet two blocks are stored: a text that fills its block still
  // grows by another one.
  EXPECT_EQ(stored.size(), 16u);
  char buffer[64] = {};
  EXPECT_EQ(cfg.GetCfgText(buffer, sizeof buffer), 1);
  EXPECT_EQ(std::string(buffer), text);
  // Compared by length, because enciphered bytes may contain a zero that would end a C string
  // early.
  EXPECT_EQ(std::string(cfg.GetCfgString().GetString(), cfg.GetCfgString().GetLength()), stored);
  // An empty text empties the file instead of enciphering the stored bytes again.
  EXPECT_EQ(cfg.SetCfgText(""), 1);
  // Even an empty text is stored as one block, so the file is 8 bytes long and not 0.
  EXPECT_EQ(ReadFile(path).size(), 8u);
}

TEST_F(CfgFileKindsTest, WholeTextKindIgnoresKeys) {
  const std::string path = PathOf("notes.txt");
  for (int nKind : {static_cast<int>(CfgType_Other), 7}) {
    SCOPED_TRACE(nKind);
    CCfgOther cfg(nKind, path.c_str(), false, false);
    RecordingCfgHook hook;
    cfg.AddCfgHook(&hook);
    // The defaults are ignored too: the answer is 0, not 9.
    EXPECT_EQ(cfg.GetIntDef("A", "B", 9, -1, false), 0);
    EXPECT_FLOAT_EQ(cfg.GetFloatDef("A", "B", 9.0f, -1, false), 0.0f);
    char sz[8] = "keep";
    EXPECT_STREQ(cfg.GetStringDef("A", "B", "d", sz, sizeof sz, -1, false), "");
    // The empty string is returned without touching the caller's buffer, so callers must use the
    // returned pointer and not sz.
    EXPECT_STREQ(sz, "keep");
    cfg.SetString("A", "B", "x", -1, true);
    EXPECT_EQ(cfg.DeleteKey("A", "B", false), 0);
    // DeleteKey is reported to the hook although nothing can be deleted, while SetString passes in
    // silence.
    EXPECT_EQ(hook.calls, (std::vector<std::string>{"delete:A/B"}));
    EXPECT_EQ(cfg.SetCfgText("free text"), 1);
    EXPECT_EQ(ReadFile(path), "free text");
  }
}

TEST_F(CfgFileKindsTest, CoreFilesChooseJsonOverIniAndDaxOnRequest) {
  // The trailing slash matters, since the expected paths are formed by plain concatenation.
  const std::string home = dir_.path().string() + "/";
  std::filesystem::create_directories(home + "syscfg");
  WriteFile(home + "syscfg/qscfg.ini", "[Public]\nLogLevel=2\nMaxLogSize=500\nMachInfo=9\n");
  auto cfg = CoreCfgFiles::ChooseSystemCfg(home.c_str());
  EXPECT_EQ(cfg.path, home + "syscfg/qscfg.ini");
  EXPECT_EQ(cfg.nKind, CfgType_INI);
  auto early = CoreCfgFiles::ReadEarlySettings(cfg);
  EXPECT_EQ(early.nLogLevel, 2);
  EXPECT_EQ(early.nMaxLogSize, 500);
  // The file says 9, but 3 comes back, the same value that the JSON cases below get when MachInfo
  // is absent.
  EXPECT_EQ(early.nMachInfo, 3);

  struct JsonCase {
    const char* text;
    int nLevel, nMach, nMax;
  };
  // The INI file stays in place throughout, yet the JSON file wins even when it can't be parsed.
  // Nothing is then borrowed from the INI file: the broken text gives level 0 and size 0, not 2
  // and 500.
  const JsonCase cases[] = {
      {R"({"Public": {"LogLevel": 4, "MachInfo": 1, "MaxLogSize": 100}})", 4, 1, 100},
      {R"({"Public": {"LogLevel": null}})", 0, 3, 0},
      {R"({"Public": )", 0, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(home + "syscfg.json", c.text);
    cfg = CoreCfgFiles::ChooseSystemCfg(home.c_str());
    EXPECT_EQ(cfg.path, home + "syscfg.json");
    EXPECT_EQ(cfg.nKind, CfgType_Json);
    early = CoreCfgFiles::ReadEarlySettings(cfg);
    EXPECT_EQ(early.nLogLevel, c.nLevel);
    EXPECT_EQ(early.nMachInfo, c.nMach);
    EXPECT_EQ(early.nMaxLogSize, c.nMax);
  }

  EXPECT_EQ(CoreCfgFiles::ZedivCfgPath(home.c_str(), false), home + "syscfg/zediv.xml");
  EXPECT_EQ(CoreCfgFiles::ZedivCfgPath(home.c_str(), true), home + "syscfg/zediv.dax");
  struct NameCase {
    const char* path;
    bool bEnciphered;
  };
  // The path must end in exactly ".dax" in lower case. A bare "dax", a longer extension or a
  // folder with that ending doesn't count.
  const NameCase names[] = {{"/h/syscfg/zediv.dax", true}, {"/h/syscfg/zediv.DAX", false},
                            {"/h/zediv.xml", false},       {"/h/dax", false},
                            {"/h/a.daxx", false},          {"/h.dax/zediv", false}};
  for (const auto& n : names) EXPECT_EQ(CoreCfgFiles::IsEnciphered(n.path), n.bEnciphered) << n.path;
}

}  // namespace
