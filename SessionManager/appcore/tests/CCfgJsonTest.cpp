/*
 * Checks the JSON configuration kind: how section, key and index address a value, what the getters
 * make of each type, when hooks are called, and when the file is written. Most tests seed a file
 * in a temporary folder, open it, act on the object and compare its compact rendering or the
 * file's bytes. Changes live in memory until a flush, and the destructor saves what is still
 * pending, so the scope in which an object ends is part of several tests. The cipher key is shared
 * by all objects and must be restored by a test that changes it.
 */
#include "appcore/CCfgJson.h"
#include "appcore/LocalCfgKeySettings.h"
#include "testdoubles/CfgTestSupport.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace cfgtest;
using qor::mobile::CfgType_Json;
using qor::mobile::CfgType_MemCache;

class CCfgJsonTest : public ::testing::Test {
 protected:
  platform::test::TempDir dir_{"cfgjson"};
  std::string PathOf(const std::string& name) const { return (dir_.path() / name).string(); }
  // Null content leaves the path alone, which reopens an existing file or starts from a missing
  // one. An empty string does write a file, of zero length, so the two cases can be told apart.
  std::unique_ptr<CCfgJson> Open(const std::string& name, const std::string* content = nullptr, bool bEncrypt = false,
                                 int nType = CfgType_Json) {
    if (content) WriteFile(PathOf(name), *content);
    return std::make_unique<CCfgJson>(nType, PathOf(name).c_str(), bEncrypt, false);
  }
};

TEST_F(CCfgJsonTest, MissingEmptyAndNullFilesLoadAsEmptyObjects) {
  const std::string contents[] = {"", "null"};
  for (const auto& content : contents) {
    auto cfg = Open("a.json", &content);
    EXPECT_EQ(CfgText(*cfg), "{}");
  }
  auto missing = Open("missing.json");
  EXPECT_EQ(CfgText(*missing), "{}");
  // The name is the file name without folder and extension.
  EXPECT_STREQ(missing->GetCfgName(), "missing");
}

struct AddressCase {
  const char* name;
  const char* initial;
  // Runs on a configuration freshly loaded from the initial text. Setters have no result to check,
  // so their lambdas return 0.
  std::function<int(qor::mobile::ILocalCfg&)> op;
  const char* expected;
  // For DeleteKey this is the number of members in the section afterwards, 2 for X and Y, because
  // the deleted one stays as an empty object. For AddArrayItem it is the position of the new row:
  // 1 after one existing row, 0 in a new table.
  int nResult;
};

TEST_F(CCfgJsonTest, AddressingTable) {
  const AddressCase cases[] = {
      {"table cell with null padding", "{}",
       [](auto& c) {
         // With an index the section is a table: index 3 is the row and key "4" the column. Rows 0
         // to 2 and cells 0 to 3 are filled with null to reach it.
         c.SetInt("BestHost", "4", 7, 3, false);
         return 0;
       },
       R"({"BestHost": [null,null,null,[null,null,null,null,7]]})", 0},
      {"nested section", "{}",
       [](auto& c) {
         // A numeric component such as "300" in a section path names an object member and not an
         // array position.
         c.SetString("ZedivSet/HostSet/300", "DefHost", "12", -1, false);
         return 0;
       },
       R"({"ZedivSet": {"HostSet": {"300": {"DefHost": "12"}}}})", 0},
      {"root section", R"({"A": 1})",
       [](auto& c) {
         // A lone slash means the root itself, whereas the empty section in the next case names a
         // member with an empty key.
         c.SetString("/", "K", "v", -1, false);
         return 0;
       },
       R"({"A": 1,"K": "v"})", 0},
      {"empty section names the empty key", "{}",
       [](auto& c) {
         c.SetInt("", "K", 1, -1, false);
         return 0;
       },
       R"({"": {"K": 1}})", 0},
      {"components trimmed, doubled slash", "{}",
       [](auto& c) {
         // Splitting gives " A ", "" and "\tB ". Trimming leaves A, the empty name and B, so the
         // doubled slash adds a level instead of being skipped.
         c.SetInt(" A //\tB ", "K", 1, -1, false);
         return 0;
       },
       R"({"A": {"": {"B": {"K": 1}}}})", 0},
      {"more than ten components fall back to the root", "{}",
       [](auto& c) {
         // There are eleven components here. None of them is created and K lands directly in the
         // root.
         c.SetInt("a/b/c/d/e/f/g/h/i/j/k", "K", 1, -1, false);
         return 0;
       },
       R"({"K": 1})", 0},
      {"existing row of a table", R"({"T": [[1,2],[3]]})",
       [](auto& c) {
         // Row 1 holds just [3], so cell 1 is padded with null before 9 goes into cell 2. Row 0
         // keeps its length.
         c.SetInt("T", "2", 9, 1, false);
         return 0;
       },
       R"({"T": [[1,2],[3,null,9]]})", 0},
      {"DeleteKey empties the member and counts the section", R"({"Public": {"X": [1,2], "Y": 3}})",
       [](auto& c) { return c.DeleteKey("Public", "X", false); }, R"({"Public": {"X": {},"Y": 3}})", 2},
      {"AddArrayItem appends a row", R"({"Rows": [[1]]})", [](auto& c) { return c.AddArrayItem("Rows", "", false); },
       R"({"Rows": [[1],[]]})", 1},
      {"AddArrayItem on an object", R"({"Rows": {}})", [](auto& c) { return c.AddArrayItem("Rows", "", false); },
       R"({"Rows": {"": [[]]}})", 0},
      {"DeleteData of a cell", R"({"T": [[1,2]]})",
       [](auto& c) {
         // A deleted cell becomes an empty array, so the cells around it keep their positions. A
         // key deleted without an index, as in the next case, becomes an empty object.
         c.DeleteData("T", "1", 0, false);
         return 0;
       },
       R"({"T": [[1,[]]]})", 0},
      {"DeleteData of a key", R"({"S": {"K": [1]}})",
       [](auto& c) {
         c.DeleteData("S", "K", -1, false);
         return 0;
       },
       R"({"S": {"K": {}}})", 0},
      {"SetFloat writes six decimals", "{}",
       [](auto& c) {
         c.SetFloat("S", "F", 1.5f, -1, false);
         return 0;
       },
       R"({"S": {"F": 1.500000}})", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string initial = c.initial;
    // All cases share t.json. The previous object has ended by now, so its pending change is saved
    // before this text replaces the file and can't overwrite it later.
    auto cfg = Open("t.json", &initial);
    EXPECT_EQ(c.op(*cfg), c.nResult);
    EXPECT_EQ(CfgText(*cfg), c.expected);
  }
}

TEST_F(CCfgJsonTest, GettersAndDefaults) {
  const std::string text =
      R"({"Public": {"MaxLogSize": 9, "Null": null, "Obj": {"a": [1,2]}, "S": "null", "N": "12abc", "B": true,)"
      R"( "F": "2.25"}, "NullSection": null, "T": [[1,"x"]], "O": {"r": {"c0": 5, "c1": 6}}})";
  auto cfg = Open("g.json", &text);
  struct IntCase {
    const char* section;
    const char* key;
    int nIndex;
    int nExpected;
  };
  // The default is 5 in every row. It applies when the value is absent or null, but a value of an
  // unsuitable type, such as true or an object, gives 0. "12abc" is read up to its first non-digit
  // as 12. With an index, objects are addressed by position: row 0 of O is "r" and its column 1 is
  // c1, hence 6.
  const IntCase defaults[] = {
      {"Absent", "MaxLogSize", -1, 5},
      {"Public", "Absent", -1, 5},
      {"Public", "Null", -1, 5},
      {"Public", "MaxLogSize", -1, 9},
      {"Public", "N", -1, 12},
      {"Public", "B", -1, 0},
      {"Public", "Obj", -1, 0},
      {"NullSection", "X", -1, 5},
      {"T", "0", 0, 1},
      {"T", "5", 0, 5},
      {"O", "1", 0, 6},
      {"T", "0", 3, 5},
  };
  for (const auto& c : defaults) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(cfg->GetIntDef(c.section, c.key, 5, c.nIndex, false), c.nExpected);
  }
  EXPECT_EQ(cfg->GetInt("Public", "Absent", -1, false), 0);
  char sz[64];
  EXPECT_STREQ(cfg->GetString("Public", "Obj", sz, sizeof sz, -1, false), R"({"a": [1,2]})");
  // The string "null" reads as empty, like a real null.
  EXPECT_STREQ(cfg->GetString("Public", "S", sz, sizeof sz, -1, false), "");
  EXPECT_STREQ(cfg->GetString("Public", "Null", sz, sizeof sz, -1, false), "");
  EXPECT_STREQ(cfg->GetStringDef("Public", "Null", "def", sz, sizeof sz, -1, false), "def");
  EXPECT_STREQ(cfg->GetStringDef("T", "1", "def", sz, sizeof sz, 0, false), "x");
  // A size of 3 leaves room for two characters and the terminator, so "12abc" is cut to "12".
  EXPECT_STREQ(cfg->GetString("Public", "N", sz, 3, -1, false), "12");
  EXPECT_FLOAT_EQ(cfg->GetFloat("Public", "F", -1, false), 2.25f);
  EXPECT_FLOAT_EQ(cfg->GetFloatDef("Public", "Absent", 1.5f, -1, false), 1.5f);
  EXPECT_EQ(cfg->GetDataCount("Public", "Obj", false), 1);
  // A plain number has no members and counts as 0, while an object counts its members and a table
  // its rows.
  EXPECT_EQ(cfg->GetDataCount("Public", "MaxLogSize", false), 0);
  EXPECT_EQ(cfg->GetDataCount("/", "T", false), 1);
  // Lookups create nothing.
  EXPECT_EQ(CfgText(*cfg).find("Absent"), std::string::npos);
}

TEST_F(CCfgJsonTest, HooksHearEveryChangeBeforeItHappens) {
  const std::string text = R"({"S": {"K": "old"}})";
  auto cfg = Open("h.json", &text);
  RecordingCfgHook hook;
  hook.readBack = true;
  cfg->AddCfgHook(&hook);
  // Adding the same hook twice must not double its calls, as the list below shows.
  cfg->AddCfgHook(&hook);
  cfg->SetString("S", "K", "new", -1, false);
  // Writing an unchanged value is reported as well, so a hook can't take a call as proof of a
  // difference.
  cfg->SetString("S", "K", "new", -1, false);
  cfg->SetInt("S", "I", 3, -1, false);
  cfg->DeleteKey("S", "K", false);
  cfg->SetCfgText("{}");
  EXPECT_EQ(hook.calls,
            (std::vector<std::string>{"change:S/K=new", "change:S/K=new", "change:S/I=3", "delete:S/K", "reset"}));
  // What the hook read during the three changes: "old" before the first, "new" before the second,
  // and nothing for I, which didn't exist yet.
  EXPECT_EQ(hook.seenBefore, (std::vector<std::string>{"old", "new", ""}));
  cfg->RemoveCfgHook(&hook);
  cfg->SetInt("S", "I", 4, -1, false);
  EXPECT_EQ(hook.calls.size(), 5u);
}

TEST_F(CCfgJsonTest, EncipheredFilesRoundTripInBlocks) {
  struct Case {
    std::string text;
    size_t nFileSize;
  };
  // The stored text is the compact rendering: 2, 8 and 14 characters.
  const Case cases[] = {{"{}", 8}, {R"({"a": 1})", 16}, {R"({"k": "xyzwv"})", 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = PathOf("c.dax");
    std::filesystem::remove(path);
    {
      // The object has to end before the file is read and opened again, so that nothing is still
      // pending.
      auto cfg = Open("c.dax", nullptr, true);
      EXPECT_EQ(cfg->SetCfgText(c.text.c_str()), 0);
    }
    const std::string stored = ReadFile(path);
    EXPECT_EQ(stored.size(), c.nFileSize);
    EXPECT_EQ(stored.find(c.text), std::string::npos);
    auto reopened = Open("c.dax", nullptr, true);
    EXPECT_EQ(CfgText(*reopened), c.text);
  }
  // Another key does not open the file.
  LocalCfgKeySettings::SetKey("another-key-text");
  auto wrongKey = Open("c.dax", nullptr, true);
  // The last case's file was written with the default key. Under the new key it yields no usable
  // JSON, which shows as "null" and not as an empty object.
  EXPECT_EQ(CfgText(*wrongKey), "null");
  // The key outlives the test, so without this reset later tests in the same process would use the
  // wrong one.
  LocalCfgKeySettings::Reset();
  EXPECT_EQ(LocalCfgKeySettings::Key(), "qmvlk@harbortug@window@lamp@yak@");
}

TEST_F(CCfgJsonTest, InMemoryKindNeverWrites) {
  const std::string path = PathOf("memcache.json");
  {
    // The block makes the destructor run before the check for the file, since that is also a
    // moment at which the JSON kind saves.
    CCfgJson cfg(CfgType_MemCache, path.c_str(), false, false);
    EXPECT_EQ(CfgText(cfg), "{}");
    cfg.SetString("Network", "WeakNetwork", "1", -1, true);
    EXPECT_EQ(cfg.FlushCfg(false), 0);
    EXPECT_EQ(cfg.SetCfgText(R"({"a": 1})"), 0);
    // A reload succeeds and keeps the content, as there is no file to read it from: "a" is still
    // 1.
    EXPECT_EQ(cfg.ReloadCfg(false), 0);
    EXPECT_EQ(cfg.GetInt("/", "a", -1, false), 1);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

// NOLINTBEGIN(concurrency-mt-unsafe): the test switches the locale while it runs alone
TEST_F(CCfgJsonTest, NumbersIgnoreTheLocale) {
  const char* pOld = setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that the pointer refers to.
  const std::string old = pOld ? pOld : "C";
  // A failed call leaves the locale unchanged, so skipping here needs no restore.
  if (!setlocale(LC_NUMERIC, "de_DE.utf8")) GTEST_SKIP() << "no German locale";
  auto cfg = Open("n.json");
  cfg->SetFloat("S", "F", 2.5f, -1, false);
  const std::string text = CfgText(*cfg);
  const float fRead = cfg->GetFloat("S", "F", -1, false);
  // Writing, rendering and reading are done while the decimal separator is a comma. The old locale
  // returns before the comparisons, so the rest of the process isn't affected.
  setlocale(LC_NUMERIC, old.c_str());
  EXPECT_EQ(text, R"({"S": {"F": 2.500000}})");
  EXPECT_FLOAT_EQ(fRead, 2.5f);
}
// NOLINTEND(concurrency-mt-unsafe)

TEST_F(CCfgJsonTest, SavesAreWholeAndAtomicAndFailuresKeepTheChange) {
  const std::string path = PathOf("sub/s.json");
  auto cfg = std::make_unique<CCfgJson>(CfgType_Json, path.c_str(), false, false);
  cfg->SetInt("S", "K", 1, -1, false);
  EXPECT_TRUE(cfg->IsChanged());
  // The folder is missing: the save fails, says so and keeps the change.
  EXPECT_EQ(cfg->FlushCfg(false), CLocalCfgBase::kCfgSaveFailed);
  EXPECT_TRUE(cfg->IsChanged());
  std::filesystem::create_directories(PathOf("sub"));
  EXPECT_EQ(cfg->FlushCfg(false), 0);
  EXPECT_FALSE(cfg->IsChanged());
  EXPECT_EQ(ReadFile(path), R"({"S": {"K": 1}})");
  // Changes without a flush are written when the object goes.
  cfg->SetInt("S", "K", 2, -1, false);
  // Destroys the object, which saves the pending 2.
  cfg.reset();
  EXPECT_EQ(ReadFile(path), R"({"S": {"K": 2}})");
  // The no-save flag keeps the file as it is.
  CCfgJson noSave(CfgType_Json, path.c_str(), false, true);
  // Asks for a flush, yet the no-save flag wins and the file keeps 2.
  noSave.SetInt("S", "K", 3, -1, true);
  EXPECT_EQ(ReadFile(path), R"({"S": {"K": 2}})");
}

TEST_F(CCfgJsonTest, UnparsableFileIsNeverOverwritten) {
  const std::string broken = R"({"S": {"K": 1)";
  {
    // The block includes the destructor, so the final comparison also covers the save at the end
    // of the object's life.
    auto cfg = Open("b.json", &broken);
    EXPECT_EQ(CfgText(*cfg), "null");
    EXPECT_EQ(cfg->GetIntDef("S", "K", 7, -1, false), 7);
    cfg->SetInt("S", "K", 2, -1, true);
    EXPECT_EQ(cfg->FlushCfg(false), CLocalCfgBase::kCfgSaveFailed);
    EXPECT_EQ(cfg->ReloadCfg(false), 22);
  }
  EXPECT_EQ(ReadFile(PathOf("b.json")), broken);
  // An explicit whole text replaces it.
  auto cfg = Open("b.json");
  // Replacing the whole text lifts the block on saving and writes at once: the file is compared
  // while the object is still alive.
  EXPECT_EQ(cfg->SetCfgText(R"({"S": {"K": 3}})"), 0);
  EXPECT_EQ(ReadFile(PathOf("b.json")), R"({"S": {"K": 3}})");
}

TEST_F(CCfgJsonTest, ReloadSetCfgTextAndClear) {
  const std::string text = R"({"S": {"K": 1}})";
  auto cfg = Open("r.json", &text);
  WriteFile(PathOf("r.json"), R"({"S": {"K": 2}})");
  EXPECT_EQ(cfg->GetInt("S", "K", -1, false), 1);
  // The last argument of a getter reloads the file first. The call before it passes false and
  // still sees the 1 in memory.
  EXPECT_EQ(cfg->GetInt("S", "K", -1, true), 2);
  WriteFile(PathOf("r.json"), "{oops");
  EXPECT_EQ(cfg->ReloadCfg(false), 22);
  // A failed reload leaves the previous document in place, so the 2 survives.
  EXPECT_EQ(cfg->GetInt("S", "K", -1, false), 2);
  RecordingCfgHook hook;
  cfg->AddCfgHook(&hook);
  EXPECT_EQ(cfg->SetCfgText("[broken"), 22);
  // The hook is told of the reset before the text proves unparsable, so it hears one even though
  // the content stays.
  EXPECT_EQ(hook.calls, std::vector<std::string>{"reset"});
  EXPECT_EQ(cfg->GetInt("S", "K", -1, false), 2);
  cfg->ClearCfg();
  EXPECT_EQ(CfgText(*cfg), "null");
  // After ClearCfg the rendered text is "null", but the key lookup still answers the earlier 2.
  EXPECT_EQ(cfg->GetInt("S", "K", -1, false), 2);
  char sz[4];
  // "null" needs five bytes with its terminator and the buffer has four; the call answers 0.
  EXPECT_EQ(cfg->GetCfgText(sz, sizeof sz), 0);
}

}  // namespace
