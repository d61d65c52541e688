/*
 * Runs DataCacheStore against a real SQLite file in a temporary folder and checks both what its
 * lookups return and what lies in the tables, which a second connection counts or inspects. The
 * tests move a shared clock by hand, because stored times decide which of several matching rows a
 * lookup returns. A builder makes multi-stock answers of a chosen count and length, so that the
 * splitting of such an answer into one row per stock can be tried with whole, short and
 * contradictory input.
 */
#include "appcore/DataCacheStore.h"

#include "appcore/CppSQLite3DB.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct CacheStoreFixture : ::testing::Test {
  // The apostrophe in the folder must not keep the cache from making its tables.
  platform::test::TempDir dir{"cache'it"};
  // Built from dir, so it must stay declared after it. The store appends its file name straight to
  // this text, hence the closing slash.
  std::string tmp = dir.path().string() + "/";
  int64_t nNow = 1700000000000;
  DataCacheStore::Clock clock = [this] { return nNow; };

  // Opens a connection of its own for each call, so it sees only what the store has committed;
  // rows of a transaction that is still open or rolled back do not count.
  int Count(const char* lpszSQL) {
    CppSQLite3DB db;
    db.Open((tmp + "CacheData.db").c_str());
    return db.ExecScalar(lpszSQL);
  }
};

// A multi-stock answer: masks, count and |nCount| items of 68 + 20 bytes (five mask bits).
std::vector<uint8_t> MultiAnswer(int nCount, size_t nLen) {
  // Bytes that are not set below stay zero. An answer shorter than the 26-byte header is returned
  // as zeros only.
  std::vector<uint8_t> ans(nLen, 0);
  if (nLen < 26) return ans;
  ans[0] = 0x1F;  // five fields of four bytes
  ans[24] = static_cast<uint8_t>(nCount);
  // The count is stored low byte first and keeps its sign bits: 3 gives 03 00, and -3 gives FD FF.
  ans[25] = static_cast<uint8_t>(static_cast<uint16_t>(nCount) >> 8);
  for (int i = 0; i < nCount; ++i) {
    const size_t nAt = 26 + static_cast<size_t>(i) * 88;
    // Guards the builder's own writes, the last of which is at offset 29 of an item. An item cut
    // off after that is still filled in: with 289 bytes the third item, at 202, gets its code
    // although its last byte is missing.
    if (nAt + 30 > nLen) break;
    ans[nAt] = 1;  // market 1, then the code text
    const std::string code = "60000" + std::to_string(i);
    std::memcpy(&ans[nAt + 2], code.data(), code.size());
    // Marks each item with its own value (0x40, 0x41, ...), so a test can tell whose data landed
    // in a row.
    ans[nAt + 29] = static_cast<uint8_t>(0x40 + i);
  }
  return ans;
}

TEST_F(CacheStoreFixture, MakesTheTablesWithTheirTextsOnce) {
  {
    // The block ends this store's life, so the reopening at the end of the test is a real second
    // start on the same file.
    DataCacheStore store(tmp, true, clock);
    ASSERT_TRUE(store.IsOpen());
    ASSERT_TRUE(store.SetKeyData("k", "1", "kept"));
  }
  CppSQLite3DB db;
  db.Open((tmp + "CacheData.db").c_str());
  CppSQLite3Query q = db.ExecQuery("select sql from sqlite_master where name='index_md5_reqnoEx'");
  // The texts are compared to the letter, tabs and missing blanks included; reformatting a create
  // statement in the store fails here.
  EXPECT_STREQ(q.GetStringField(0),
               "CREATE INDEX \"index_md5_reqnoEx\"\t\tON \"t_defcacheNewEx\"(\"MD5\" ASC, \"ReqNo\" ASC)");
  q = db.ExecQuery("select sql from sqlite_master where name='t_key_cache'");
  EXPECT_STREQ(
      q.GetStringField(0),
      "CREATE TABLE t_key_cache (Key TEXT NOT NULL,Type TEXT DEFAULT '1',Data BLOB,PRIMARY KEY (\"Key\",\"Type\") )");
  q = db.ExecQuery("select sql from sqlite_master where name='index_md5_reqno'");
  EXPECT_STREQ(q.GetStringField(0),
               "CREATE INDEX \"index_md5_reqno\"ON \"t_defcacheNew\" (\"MD5\" ASC, \"ReqNo\" ASC)");
  EXPECT_TRUE(db.ColumnExists("t_defcacheNewEx", "AnsLen INTEGER DEFAULT 0"));
  EXPECT_TRUE(db.TableExists("index_CodeKey_reqnoEx") == false);
  // Three tables, four indexes and the three indexes of the primary keys.
  EXPECT_EQ(db.ExecScalar("select count(*) from sqlite_master"), 10);
  // SQLite does not close a connection that still has an open statement, so the query goes first.
  q.Finalize();
  db.Close();
  // Reopening keeps what is there.
  DataCacheStore again(tmp, true, clock);
  char buf[8] = {};
  EXPECT_TRUE(again.GetKeyData("k", "1", buf, sizeof buf));
  EXPECT_STREQ(buf, "kept");
}

TEST_F(CacheStoreFixture, KeyDataAndStoredAnswers) {
  DataCacheStore store(tmp, true, clock);
  EXPECT_TRUE(store.SetKeyData("user", "2", "first"));
  // The same key and type replace the earlier value. The quote and the SQL in the text must come
  // back as plain data, and the count of 1 shows that the table survived.
  EXPECT_TRUE(store.SetKeyData("user", "2", "second'); drop table t_key_cache; --"));
  EXPECT_EQ(Count("select count(*) from t_key_cache"), 1);
  char buf[64] = {};
  EXPECT_TRUE(store.GetKeyData("user", "2", buf, sizeof buf));
  EXPECT_STREQ(buf, "second'); drop table t_key_cache; --");
  char small[4] = {'z', 'z', 'z', 'z'};
  // A buffer that is too small still succeeds: three characters are copied without a terminator,
  // and the fourth byte keeps its 'z'.
  EXPECT_TRUE(store.GetKeyData("user", "2", small, 3));
  EXPECT_EQ(std::string(small, 4), "secz");
  EXPECT_FALSE(store.GetKeyData("user", "1", small, 3));

  CacheRecord rec;
  const std::vector<uint8_t> req = {1, 2, 3};
  ASSERT_TRUE(store.InsertFull(rec, "k1", "600000,1,0", "4651", req, std::vector<uint8_t>(11, 7)));
  // Both rows share the code key and request number, so only the 5 ms between them makes k2 the
  // newer one.
  nNow += 5;
  ASSERT_TRUE(store.InsertFull(rec, "k2", "600000,1,0", "4651", req, std::vector<uint8_t>(11, 9)));
  char ans[16] = {};
  // One byte less than the stored 11: the lookup answers 1 and leaves the length alone, so the
  // caller does not learn the size needed.
  uint32_t nLen = 10;
  EXPECT_EQ(store.GetHQCacheData(4651, "600000,1,0", ans, &nLen), 1);
  EXPECT_EQ(nLen, 10u);
  nLen = 11;
  EXPECT_EQ(store.GetHQCacheData(4651, "600000,1,0", ans, &nLen), 0);
  EXPECT_EQ(nLen, 11u);
  EXPECT_EQ(ans[0], 9);  // the newer row
  EXPECT_EQ(store.GetHQCacheData(4652, "600000,1,0", ans, &nLen), 1);

  CacheRecord loaded;
  ASSERT_TRUE(store.LoadByKey(loaded, "k1", "4651"));
  EXPECT_EQ(loaded.ReqData, req);
  EXPECT_EQ(loaded.UpdateTime, 1700000000000);
  loaded.AnsData = {5};
  nNow += 100;
  // The update takes its time from the clock, 1700000000105 here, and leaves FullUpdateTime at the
  // moment of the insert.
  EXPECT_TRUE(store.UpdateAnswer(loaded));
  CacheRecord reread;
  ASSERT_TRUE(store.LoadByKey(reread, "k1", "4651"));
  EXPECT_EQ(reread.AnsData, std::vector<uint8_t>{5});
  EXPECT_EQ(reread.UpdateTime, nNow);
  EXPECT_EQ(reread.FullUpdateTime, 1700000000000);
  CacheRecord missing;
  missing.MD5 = "none";
  missing.ReqNo = "4651";
  // No row has this key, and an update does not create one.
  EXPECT_FALSE(store.UpdateAnswer(missing));
  EXPECT_TRUE(store.InsertRequest(missing, "k3", "", "4630", req));
  EXPECT_FALSE(store.InsertRequest(missing, "k3", "", "4630", req));  // the key is taken

  store.ClearCache();
  EXPECT_EQ(Count("select count(*) from t_defcacheNewEx"), 0);
  EXPECT_EQ(Count("select count(*) from t_key_cache"), 0);
}

TEST_F(CacheStoreFixture, CacheOffCompilesNoCacheStatements) {
  DataCacheStore store(tmp, false, clock);
  CacheRecord rec;
  // With the flag off an insert reports false and a lookup reports 1, the same answer as for a row
  // that is not there.
  EXPECT_FALSE(store.InsertFull(rec, "k", "s", "4651", {1}, {2}));
  char ans[4];
  uint32_t nLen = sizeof ans;
  EXPECT_EQ(store.GetHQCacheData(4651, "s", ans, &nLen), 1);
  EXPECT_TRUE(store.SetKeyData("k", "1", "v"));  // the key/value store works regardless
}

TEST_F(CacheStoreFixture, SplitsMultiStockAnswersInOneTransaction) {
  DataCacheStore store(tmp, true, clock);
  struct Case {
    const char* lpszReqNo;
    int nCount;
    size_t nLen;
    int nRows;
  };
  const Case cases[] = {
      {"4651", 3, 26 + 3 * 88, 3}, {"4651", 3, 26 + 3 * 88 - 1, 0},  // the third item runs past the end: all rolled back
      {"4652", 2, 26 + 2 * 88, 2}, {"4651", 1, 26 + 88, 0},  // one stock: nothing to split
      {"4651", -3, 26 + 88, 0},    {"4630", 3, 26 + 3 * 88, 0},     {"4651", 3, 10, 0},
  };
  for (const Case& c : cases) {
    store.ClearCache();
    const std::vector<uint8_t> ans = MultiAnswer(c.nCount, c.nLen);
    store.SplitMultiStockAnswer(c.lpszReqNo, ans.data(), static_cast<int>(ans.size()), 0, 1, "key");
    // Rows are counted under 4651 for the 4652 case too, because the split stores its single-stock
    // answers under that number.
    EXPECT_EQ(Count("select count(*) from t_defcacheNewEx where ReqNo='4651'"), c.nRows)
        << c.lpszReqNo << " " << c.nCount << " " << c.nLen;
  }
  // Each stock's row answers the single-stock lookup with a one-item answer.
  store.ClearCache();
  std::vector<uint8_t> ans = MultiAnswer(2, 26 + 2 * 88);
  // The 5 becomes the last part of each row's code key, which is why the lookup below asks for
  // "600001,1,5".
  ASSERT_TRUE(store.SplitMultiStockAnswer("4651", ans.data(), static_cast<int>(ans.size()), 5, 1, "key"));
  char buf[200] = {};
  uint32_t nLen = sizeof buf;
  ASSERT_EQ(store.GetHQCacheData(4651, "600001,1,5", buf, &nLen), 0);
  // The length went in as the buffer's 200 bytes and comes back as the answer's size, one header
  // and one item, 114.
  ASSERT_EQ(nLen, 26u + 88u);
  EXPECT_EQ(buf[20], 1);
  // The count in the header is rewritten from 2 to 1 for the single stock.
  EXPECT_EQ(buf[24], 1);
  EXPECT_EQ(buf[26 + 29], 0x41);
  // A second split of the same stocks updates the rows instead of adding to them.
  ans[26 + 29] = 0x50;
  nNow += 1000;
  ASSERT_TRUE(store.SplitMultiStockAnswer("4651", ans.data(), static_cast<int>(ans.size()), 5, 2, "key"));
  EXPECT_EQ(Count("select count(*) from t_defcacheNewEx"), 2);
  nLen = sizeof buf;
  ASSERT_EQ(store.GetHQCacheData(4651, "600000,1,5", buf, &nLen), 0);
  EXPECT_EQ(buf[26 + 29], 0x50);
}

}  // namespace
