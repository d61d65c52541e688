/*
 * Exercises a C++ wrapper over SQLite: connections, queries, prepared statements, result tables, a
 * binary-to-text codec and SQL formatting. Errors arrive as exceptions that carry a code and a
 * composed message, with code 1000 for errors the wrapper detects itself. Copying a query,
 * statement or table hands its handle to the copy and leaves the source unusable. Most tests share
 * a fixture with a small in-memory table, and the expected row ids and counts depend on its three
 * rows.
 */
#include "appcore/CppSQLite3BinaryCodec.h"
#include "appcore/CppSQLite3DB.h"
#include "appcore/CppSQLite3Exception.h"
#include "appcore/CppSQLite3FormatBuffer.h"
#include "appcore/CppSQLite3Query.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

// Runs |fn| and returns the exception it throws; fails the test when it throws none.
template <typename Fn>
CppSQLite3Exception Thrown(Fn fn) {
  // Catches by reference and returns a copy, so callers can examine the message after the handler
  // has ended.
  try {
    fn();
  } catch (const CppSQLite3Exception& e) {
    return e;
  }
  ADD_FAILURE() << "no exception";
  // ADD_FAILURE does not leave the function, so a placeholder with a code the tests do not expect
  // is returned.
  return CppSQLite3Exception(-1, "none");
}

class CppSQLite3Test : public ::testing::Test {
 protected:
  // Each test gets a new in-memory database. Row a is fully filled, row b is null except for its
  // key, and row c has an empty blob, which is different from a null one.
  void SetUp() override {
    m_db.Open(":memory:");
    m_db.ExecDML("create table t (k text primary key, n integer, f real, b blob)");
    m_db.ExecDML("insert into t values ('a', 1, 1.5, x'00ff'), ('b', null, null, null), ('c', 3, 2.5, x'')");
  }
  CppSQLite3DB m_db;
};

TEST(CppSQLite3ExceptionTest, NamesCodesAndMessages) {
  struct Case {
    int nCode;
    const char* lpszText;
    std::string message;
  };
  // Codes are looked up whole: SQLITE_CONSTRAINT_UNIQUE is 2067, that is 19 + 8 * 256, and is not
  // reduced to SQLITE_CONSTRAINT. A null text counts as empty.
  const Case cases[] = {
      {0, "x", "SQLITE_OK[0]: x"},
      {1, "near", "SQLITE_ERROR[1]: near"},
      {19, "UNIQUE", "SQLITE_CONSTRAINT[19]: UNIQUE"},
      {25, "", "SQLITE_RANGE[25]: "},
      {26, "d", "UNKNOWN_ERROR[26]: d"},
      {SQLITE_CONSTRAINT_UNIQUE, "d", "UNKNOWN_ERROR[2067]: d"},
      {100, nullptr, "SQLITE_ROW[100]: "},
      {101, "d", "SQLITE_DONE[101]: d"},
      {1000, "Database not open", "CPPSQLITE_ERROR[1000]: Database not open"},
      {-1, "d", "UNKNOWN_ERROR[-1]: d"},
  };
  for (const Case& c : cases) {
    const CppSQLite3Exception e(c.nCode, c.lpszText);
    EXPECT_EQ(e.ErrorCode(), c.nCode);
    EXPECT_EQ(e.ErrorMessage(), c.message);
    // The copy must carry the message too, since exceptions are copied when they are returned or
    // rethrown by value.
    const CppSQLite3Exception copy(e);  // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(copy.ErrorMessage(), c.message);
  }
  EXPECT_STREQ(CppSQLite3Exception::ErrorCodeAsString(8), "SQLITE_READONLY");
  EXPECT_STREQ(CppSQLite3Exception::ErrorCodeAsString(14), "SQLITE_CANTOPEN");
  EXPECT_STREQ(CppSQLite3Exception::ErrorCodeAsString(23), "SQLITE_AUTH");
  // A text the library allocated is taken over and released.
  const CppSQLite3Exception owned(1, sqlite3_mprintf("%s", "library text"), true);
  EXPECT_STREQ(owned.ErrorMessage(), "SQLITE_ERROR[1]: library text");
}

TEST(CppSQLite3DBTest, ClosedDatabaseAndFailedOpen) {
  CppSQLite3DB db;
  EXPECT_STREQ(Thrown([&] { db.ExecDML("select 1"); }).ErrorMessage(), "CPPSQLITE_ERROR[1000]: Database not open");
  EXPECT_EQ(Thrown([&] { db.CompileStatement("select 1"); }).ErrorCode(), 1000);
  EXPECT_EQ(Thrown([&] { db.GetTable("select 1"); }).ErrorCode(), 1000);
  // Unlike running SQL, asking a closed database for the last row id gives 0 and does not throw.
  EXPECT_EQ(db.LastRowId(), 0);
  db.SetBusyTimeout(5);  // no connection: only stored
  db.Close();
  platform::test::TempDir dir("sqlite");
  // SQLite creates a missing file but not its missing parent directories, so this open has to
  // fail.
  const std::string path = (dir / "missing/sub/CacheData.db").string();
  EXPECT_EQ(Thrown([&] { db.Open(path.c_str()); }).ErrorCode(), SQLITE_CANTOPEN);
  db.Close();  // the handle the library left is released
  // The same object can be opened again after a failed open and a Close.
  db.Open((dir / "ok.db").string().c_str());
  EXPECT_TRUE(db.IsAutoCommit());
  // A transaction begun by plain SQL switches SQLite's autocommit off until it ends.
  db.ExecDML("begin");
  EXPECT_FALSE(db.IsAutoCommit());
  db.ExecDML("rollback");
  db.Close();
  db.OpenDefault((dir / "ok.db").string().c_str());
  EXPECT_EQ(db.ExecScalar("select 7"), 7);
}

TEST_F(CppSQLite3Test, ExecDmlScalarAndErrors) {
  // Only a and c have a number, so two rows change and a goes from 1 to 2.
  EXPECT_EQ(m_db.ExecDML("update t set n = n + 1 where n is not null"), 2);
  EXPECT_EQ(m_db.ExecScalar("select n from t where k='a'"), 2);
  // The default replaces a null value. A query that finds no row at all is an error instead, as
  // the next check shows.
  EXPECT_EQ(m_db.ExecScalar("select n from t where k='b'", -1), -1);
  const CppSQLite3Exception none = Thrown([&] { m_db.ExecScalar("select n from t where k='zz'"); });
  EXPECT_STREQ(none.ErrorMessage(), "CPPSQLITE_ERROR[1000]: Invalid scalar query");
  const CppSQLite3Exception syntax = Thrown([&] { m_db.ExecDML("insert into nowhere values (1)"); });
  EXPECT_EQ(syntax.ErrorCode(), SQLITE_ERROR);
  EXPECT_STREQ(syntax.ErrorMessage(), "SQLITE_ERROR[1]: no such table: nowhere");
  EXPECT_EQ(Thrown([&] { m_db.ExecQuery("selec 1"); }).ErrorCode(), SQLITE_ERROR);
  m_db.ExecDML("insert into t (k) values ('d')");
  // The text primary key does not replace SQLite's internal row id; the fixture used 1 to 3, so
  // the new row gets 4.
  EXPECT_EQ(m_db.LastRowId(), 4);
}

TEST_F(CppSQLite3Test, TableAndColumnExistenceTakeNamesAsValues) {
  struct Case {
    const char* lpszTable;
    const char* lpszText;
    bool bTable;
    bool bColumn;
  };
  // The column text may include the declared type and ignores case. % and _ must match literally,
  // not as LIKE wildcards, and the name with quotes would turn the condition true if it were
  // pasted into the SQL. A missing table gives false for its columns, not an exception.
  const Case cases[] = {
      {"t", "n integer", true, true},
      {"t", "N INTEGER", true, true},
      {"t", "missing", true, false},
      {"t", "%", true, false},
      {"t", "k_", true, false},
      {"nope", "k", false, false},
      {"t' or '1'='1", "k", false, false},
      {"O'Brien", "x", true, true},
  };
  // A quote in a real table name must work as well, not merely be rejected.
  m_db.ExecDML("create table \"O'Brien\" (x integer)");
  for (const Case& c : cases) {
    EXPECT_EQ(m_db.TableExists(c.lpszTable), c.bTable) << c.lpszTable;
    EXPECT_EQ(m_db.ColumnExists(c.lpszTable, c.lpszText), c.bColumn) << c.lpszTable << " " << c.lpszText;
  }
}

TEST_F(CppSQLite3Test, QueryCursorAndTypedGetters) {
  CppSQLite3Query q = m_db.ExecQuery("select k, n, f, b from t order by k");
  ASSERT_EQ(q.NumFields(), 4);
  EXPECT_STREQ(q.FieldName(1), "n");
  EXPECT_STRCASEEQ(q.FieldDeclType(1), "integer");
  // Field indexes start at 0, so f, the third column, is 2.
  EXPECT_EQ(q.FieldIndex("f"), 2);
  std::vector<std::string> keys;
  // ExecQuery already stands on the first row, so the row is read before NextRow is called.
  for (; !q.IsEof(); q.NextRow()) keys.push_back(q.GetStringFieldByName("k"));
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
  q.NextRow();  // after the end: stays at eof without error
  EXPECT_TRUE(q.IsEof());

  q = m_db.ExecQuery("select k, n, f, b from t where k='b'");
  // All value columns of row b are null, so each getter returns the default passed to it.
  EXPECT_EQ(q.GetIntFieldByName("n", -1), -1);
  EXPECT_EQ(q.GetInt64FieldByName("n", -2), -2);
  EXPECT_EQ(q.GetFloatFieldByName("f", 0.25), 0.25);
  EXPECT_STREQ(q.GetStringFieldByName("f", "none"), "none");
  EXPECT_TRUE(q.FieldIsNullByName("b"));
  EXPECT_EQ(q.FieldDataType(0), SQLITE_TEXT);

  q = m_db.ExecQuery("select k, n, f, b from t where k='a'");
  EXPECT_EQ(q.GetIntField(1), 1);
  EXPECT_EQ(q.GetInt64Field(1), 1);
  EXPECT_EQ(q.GetFloatField(2), 1.5);
  EXPECT_STREQ(q.FieldValueByName("n"), "1");
  EXPECT_FALSE(q.FieldIsNull(1));
  // A value no blob length can have, to tell whether the getter wrote to it.
  int nLen = -7;
  const unsigned char* pBlob = q.GetBlobFieldByName("b", nLen);
  ASSERT_EQ(nLen, 2);
  EXPECT_EQ(pBlob[0], 0x00);
  EXPECT_EQ(pBlob[1], 0xff);

  nLen = -7;
  // A bad index makes the blob getter return null and leave the length alone, whereas the other
  // getters below throw.
  EXPECT_EQ(q.GetBlobField(-1, nLen), nullptr);
  EXPECT_EQ(q.GetBlobField(4, nLen), nullptr);
  EXPECT_EQ(nLen, -7);
  // Four fields allow the indexes 0 to 3, so these are the nearest values outside.
  for (const int nBad : {-1, 4}) {
    EXPECT_STREQ(Thrown([&] { q.FieldValue(nBad); }).ErrorMessage(),
                 "CPPSQLITE_ERROR[1000]: Invalid field index requested");
    EXPECT_EQ(Thrown([&] { q.GetIntField(nBad); }).ErrorCode(), 1000);
  }
  // Field names are compared exactly: K does not find k. A null name is reported like an unknown
  // one.
  for (const char* lpszBad : {"K", "nope", static_cast<const char*>(nullptr)}) {
    EXPECT_STREQ(Thrown([&] { q.GetIntFieldByName(lpszBad); }).ErrorMessage(),
                 "CPPSQLITE_ERROR[1000]: Invalid field name requested");
  }

  // A result without rows is at its end from the start.
  CppSQLite3Query empty = m_db.ExecQuery("select k from t where 0");
  EXPECT_TRUE(empty.IsEof());
}

TEST_F(CppSQLite3Test, QueryCopyHandsTheStatementOver) {
  CppSQLite3Query first = m_db.ExecQuery("select k from t order by k");
  // The copy takes the statement over, so first throws from here on, even for IsEof.
  CppSQLite3Query second(first);
  EXPECT_STREQ(Thrown([&] { first.IsEof(); }).ErrorMessage(), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
  EXPECT_STREQ(second.GetStringField(0), "a");
  CppSQLite3Query third;
  third = second;
  EXPECT_EQ(Thrown([&] { second.NextRow(); }).ErrorCode(), 1000);
  // The cursor position moves along with the statement: second stood on a, so one step takes third
  // to b.
  third.NextRow();
  EXPECT_STREQ(third.GetStringField(0), "b");
  // Assigning over an owning query finalizes its old statement (the sanitizers see a leak).
  third = m_db.ExecQuery("select 5");
  EXPECT_EQ(third.GetIntField(0), 5);
  CppSQLite3Query none;
  EXPECT_EQ(Thrown([&] { none.NumFields(); }).ErrorCode(), 1000);
}

TEST_F(CppSQLite3Test, StatementBindsByIndexAndName) {
  CppSQLite3Statement ins = m_db.CompileStatement("insert into t values (:Key, :N, :F, :B)");
  // Contains a zero byte and 39, the single quote, which a text-based path would cut or break.
  const unsigned char blob[] = {0, 1, 39, 255};
  // Bound text is data and never parsed as SQL, so this must be stored as it is.
  ins.BindString(1, "it's; drop table t; --");
  ins.BindInt(2, 42);
  ins.BindDouble(3, 0.5);
  ins.BindBlob(4, blob, sizeof blob);
  EXPECT_EQ(ins.ExecDML(), 1);
  // The colon belongs to the parameter name.
  ins.BindStringByName(":Key", "e");
  // Larger than 32 bits can hold, so a narrowing on the way in or out would show.
  ins.BindInt64ByName(":N", 5000000000LL);
  ins.BindNullByName(":F");
  ins.BindBlobByName(":B", blob, 2);
  EXPECT_EQ(ins.ExecDML(), 1);  // reset by itself
  ins.BindStringByName(":Key", "f");
  ins.BindIntByName(":N", 6);
  ins.BindDoubleByName(":F", 6.5);
  ins.BindNull(4);
  EXPECT_EQ(ins.ExecDML(), 1);

  CppSQLite3Statement sel = m_db.CompileStatement("select n, f, b from t where k = ?");
  sel.BindString(1, "it's; drop table t; --");
  CppSQLite3Query q = sel.ExecQuery();
  ASSERT_FALSE(q.IsEof());
  EXPECT_EQ(q.GetIntField(0), 42);
  int nLen = 0;
  const unsigned char* pBlob = q.GetBlobField(2, nLen);
  EXPECT_EQ(std::vector<unsigned char>(pBlob, pBlob + nLen), std::vector<unsigned char>(blob, blob + 4));
  // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
  // has to come first.
  sel.Reset();
  sel.BindString(1, "e");
  q = sel.ExecQuery();
  EXPECT_EQ(q.GetInt64Field(0), 5000000000LL);
  EXPECT_TRUE(q.FieldIsNull(1));
  sel.Reset();
  // Three fixture rows and three inserted ones.
  EXPECT_EQ(m_db.ExecScalar("select count(*) from t"), 6);

  const CppSQLite3Exception badName = Thrown([&] { ins.BindIntByName(":Nope", 1); });
  EXPECT_STREQ(badName.ErrorMessage(), "CPPSQLITE_ERROR[1000]: Parameter ':Nope' is not valid for this statement");
  // SQLite numbers parameters from 1, and this statement has four, so both 9 here and 0 in the
  // cases below are out of range.
  const CppSQLite3Exception badIndex = Thrown([&] { ins.BindInt(9, 1); });
  EXPECT_STREQ(badIndex.ErrorMessage(), "SQLITE_RANGE[25]: Error binding int param");
  // Lambdas without captures convert to plain function pointers, which lets one table hold a call
  // to each bind method.
  struct Case {
    void (*bind)(CppSQLite3Statement&);
    const char* lpszText;
  };
  const Case cases[] = {
      {[](CppSQLite3Statement& s) { s.BindString(0, "x"); }, "Error binding string param"},
      {[](CppSQLite3Statement& s) { s.BindDouble(0, 1); }, "Error binding double param"},
      {[](CppSQLite3Statement& s) { s.BindInt64(0, 1); }, "Error binding sqlite_int64param"},
      {[](CppSQLite3Statement& s) { s.BindBlob(0, nullptr, 0); }, "Error binding blob param"},
      {[](CppSQLite3Statement& s) { s.BindNull(0); }, "Error binding NULL param"},
  };
  for (const Case& c : cases) {
    const CppSQLite3Exception e = Thrown([&] { c.bind(ins); });
    EXPECT_EQ(e.ErrorCode(), SQLITE_RANGE);
    EXPECT_EQ(e.ErrorMessage(), std::string("SQLITE_RANGE[25]: ") + c.lpszText);
  }
}

TEST_F(CppSQLite3Test, StatementFailuresResetAndReport) {
  CppSQLite3Statement ins = m_db.CompileStatement("insert into t (k) values (?)");
  ins.BindString(1, "a");
  // Key a is in the fixture already, so the primary key rejects it.
  const CppSQLite3Exception dup = Thrown([&] { ins.ExecDML(); });
  EXPECT_EQ(dup.ErrorCode(), SQLITE_CONSTRAINT);
  // Only the start is compared, because the rest is SQLite's own wording.
  EXPECT_EQ(std::string(dup.ErrorMessage()).rfind("SQLITE_CONSTRAINT[19]: ", 0), 0u) << dup.ErrorMessage();
  ins.BindString(1, "z");  // usable again after the failure
  EXPECT_EQ(ins.ExecDML(), 1);

  CppSQLite3Statement sel = m_db.CompileStatement("select k from t");
  // A select yields a row, which ExecDML does not accept. Nothing failed inside SQLite, so the
  // exception carries SQLITE_OK.
  const CppSQLite3Exception row = Thrown([&] { sel.ExecDML(); });
  EXPECT_EQ(row.ErrorCode(), SQLITE_OK);
  EXPECT_EQ(std::string(row.ErrorMessage()).rfind("SQLITE_OK[0]: ", 0), 0u);

  // A borrowed query leaves the statement to its owner.
  {
    // The query's destructor runs at the end of this block; the statement must still work after
    // it.
    CppSQLite3Query q = sel.ExecQuery();
    EXPECT_FALSE(q.IsEof());
  }
  sel.Reset();
  EXPECT_FALSE(sel.ExecQuery().IsEof());

  // The copy takes the compiled statement, and sel can no longer be run or asked for parameters.
  CppSQLite3Statement moved(sel);
  EXPECT_STREQ(Thrown([&] { sel.Reset(), sel.ExecQuery(); }).ErrorMessage(),
               "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
  EXPECT_EQ(Thrown([&] { sel.BindParameterIndex(":a"); }).ErrorCode(), 1000);
  // The handle comes over in whatever state it was in, so it is reset before being passed on and
  // run again.
  moved.Reset();
  CppSQLite3Statement assigned;
  assigned = moved;
  EXPECT_FALSE(assigned.ExecQuery().IsEof());
  assigned.Finalize();
  assigned.Finalize();  // nothing held: nothing to do
  // Never compiled, so it has no database, and ExecDML reports that.
  CppSQLite3Statement empty;
  EXPECT_STREQ(Thrown([&] { empty.ExecDML(); }).ErrorMessage(), "CPPSQLITE_ERROR[1000]: Database not open");
}

TEST_F(CppSQLite3Test, TableSnapshot) {
  // GetTable returns a complete result with a current row, which is row 0 at first; SetRow moves
  // it in any order.
  CppSQLite3Table table = m_db.GetTable("select k, n, f from t order by k");
  ASSERT_EQ(table.NumRows(), 3);
  ASSERT_EQ(table.NumFields(), 3);
  EXPECT_STREQ(table.FieldName(2), "f");
  EXPECT_STREQ(table.FieldValue(0), "a");
  EXPECT_EQ(table.GetIntFieldByName("n"), 1);
  table.SetRow(1);
  EXPECT_TRUE(table.FieldIsNullByName("n"));
  EXPECT_EQ(table.GetIntFieldByName("n", -1), -1);
  // Row b is null here, so the default 9.5 comes back.
  EXPECT_EQ(table.GetFloatField(2, 9.5), 9.5);
  EXPECT_STREQ(table.GetStringFieldByName("n", "dflt"), "dflt");
  table.SetRow(2);
  EXPECT_EQ(table.GetFloatFieldByName("f"), 2.5);
  EXPECT_STREQ(table.GetStringField(1), "3");
  // Three rows allow 0 to 2, so both neighbours must be refused.
  for (const int nRow : {-1, 3}) {
    EXPECT_STREQ(Thrown([&] { table.SetRow(nRow); }).ErrorMessage(),
                 "CPPSQLITE_ERROR[1000]: Invalid row index requested");
  }
  EXPECT_EQ(Thrown([&] { table.FieldValue(3); }).ErrorCode(), 1000);
  EXPECT_EQ(Thrown([&] { table.FieldValueByName("K"); }).ErrorCode(), 1000);

  // The current row is handed over with the results: table stood on row 2, so taken reads c.
  CppSQLite3Table taken(table);
  EXPECT_STREQ(Thrown([&] { table.NumRows(); }).ErrorMessage(), "CPPSQLITE_ERROR[1000]: Null Results pointer");
  EXPECT_STREQ(taken.FieldValue(0), "c");
  taken = m_db.GetTable("select k from t where 0");
  EXPECT_EQ(taken.NumRows(), 0);
  EXPECT_EQ(Thrown([&] { taken.FieldValue(0); }).ErrorCode(), 1000);  // no row to read
  EXPECT_EQ(Thrown([&] { m_db.GetTable("select nope from t"); }).ErrorCode(), SQLITE_ERROR);
}

TEST(CppSQLite3BinaryCodecTest, RoundTripsAndEncodings) {
  std::vector<unsigned char> all;
  all.reserve(256);
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<unsigned char>(i));
  // Covers the bytes that need escaping alone and repeated, every byte value once, and a long run
  // of zeros.
  const std::vector<std::vector<unsigned char>> cases = {
      {0}, {1}, {39}, {0, 1, 39, 0, 1, 39}, {255, 254, 2}, all, std::vector<unsigned char>(1000, 0),
  };
  for (const auto& data : cases) {
    CppSQLite3BinaryCodec enc;
    enc.SetBinary(data.data(), static_cast<int>(data.size()));
    const std::string text = enc.GetEncoded();
    EXPECT_EQ(static_cast<int>(text.size()), enc.GetEncodedLength());
    // The encoded text is meant to stand between single quotes in SQL, so it may contain neither a
    // terminator nor a quote.
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(text.find('\''), std::string::npos);
    // A separate decoder, so the result can come from the text alone.
    CppSQLite3BinaryCodec dec;
    dec.SetEncoded(text.c_str());
    ASSERT_EQ(dec.GetBinaryLength(), static_cast<int>(data.size()));
    EXPECT_EQ(std::vector<unsigned char>(dec.GetBinary(), dec.GetBinary() + data.size()), data);
  }
  // The offset is the first one needing the fewest escapes: bytes 0 and 1 → offset 2 (no escapes).
  CppSQLite3BinaryCodec codec;
  // The first character of the text is the offset, which is subtracted from each byte modulo 256:
  // 0 - 2 gives 0xfe and 1 - 2 gives 0xff.
  const unsigned char small[] = {0, 1};
  codec.SetBinary(small, 2);
  EXPECT_EQ(std::string(codec.GetEncoded()), std::string("\x02\xfe\xff"));
  // Every byte in use: offset 1 costs one escape per pattern byte and wins first.
  codec.SetBinary(all.data(), 256);
  EXPECT_EQ(codec.GetEncoded()[0], '\x01');
  // One character for the offset, 256 for the data and 3 extra for escapes. With offset 1 the
  // bytes 1, 2 and 40 become 0, 1 and 39, and each of these needs a second character.
  EXPECT_EQ(codec.GetEncodedLength(), 1 + 256 + 3);
  codec.SetBinary(nullptr, 0);
  // Empty data still gives a non-empty text, a lone x, which decodes back to length 0.
  EXPECT_STREQ(codec.GetEncoded(), "x");
  codec.SetEncoded("x");
  EXPECT_EQ(codec.GetBinaryLength(), 0);
  // An escape must be followed by 1, 2 or 3.
  for (const char* lpszBad : {"\x05\x01\x04", "\x05\x01"}) {
    // The first text has 4 after the escape, the second ends right after it. SetEncoded accepts
    // both, and the error appears only when the length is asked for.
    codec.SetEncoded(lpszBad);
    EXPECT_STREQ(Thrown([&] { codec.GetBinaryLength(); }).ErrorMessage(),
                 "CPPSQLITE_ERROR[1000]: Cannot decode binary");
  }
  // The offset is 5. The escape pairs 1 1, 1 2 and 1 3 stand for 0, 1 and 39 and become 5, 6 and
  // 44; the plain 0x10 becomes 0x15.
  codec.SetEncoded("\x05\x01\x01\x01\x02\x01\x03\x10");
  ASSERT_EQ(codec.GetBinaryLength(), 4);
  EXPECT_EQ(std::vector<unsigned char>(codec.GetBinary(), codec.GetBinary() + 4),
            (std::vector<unsigned char>{5, 6, 44, 0x15}));
}

TEST_F(CppSQLite3Test, FormattedTextsQuoteHostileValues) {
  // Each value goes into the table through a formatted statement and must come back as it was,
  // with the table whole.
  const std::vector<std::string> values = {
      "plain", "it's", "x'); drop table t; --", "''", "'", "a\"b", "line\nbreak", "",
  };
  // Serves as the lookup number for each inserted row, so it must not meet the 1 and 3 already in
  // the table.
  int nKey = 100;  // above the fixture's numbers
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    // %Q adds the surrounding quotes itself, while %q only doubles the quotes inside, so its form
    // has to supply the outer pair.
    for (const char* lpszForm : {"insert into t (k, n) values (%Q, %d)", "insert into t (k, n) values ('%q', %d)"}) {
      CppSQLite3FormatBuffer sql;
      // Every value is inserted twice and k is the primary key; the appended number keeps the keys
      // distinct.
      ASSERT_NE(sql.format(lpszForm, (value + "#" + std::to_string(nKey)).c_str(), nKey), nullptr);
      EXPECT_EQ(m_db.ExecDML(sql), 1);
      CppSQLite3FormatBuffer query;
      query.format("select k from t where n = %d", nKey);
      CppSQLite3Query q = m_db.ExecQuery(query);
      ASSERT_FALSE(q.IsEof());
      EXPECT_EQ(std::string(q.GetStringField(0)), value + "#" + std::to_string(nKey));
      ++nKey;
    }
  }
  // Eight values in two forms give 16 rows on top of the fixture's 3. A statement that escaped its
  // quotes would have changed this count or lost the table.
  EXPECT_EQ(m_db.ExecScalar("select count(*) from t"), 3 + 2 * static_cast<int>(values.size()));

  CppSQLite3FormatBuffer text;
  // A null argument becomes the bare word NULL, not a quoted text.
  EXPECT_STREQ(text.format("%Q", static_cast<const char*>(nullptr)), "NULL");
  // A new text replaces the old one; %w quotes an identifier.
  EXPECT_STREQ(text.format("select \"%w\" from t", "k\"; drop table t; --"),
               "select \"k\"\"; drop table t; --\" from t");
  // No column has this name, but SQLite then reads the double-quoted text as a string, so the
  // query compiles.
  EXPECT_NO_THROW(m_db.ExecQuery(text));  // one statement: nothing is dropped
  EXPECT_EQ(m_db.ExecScalar("select count(*) from t"), 3 + 2 * static_cast<int>(values.size()));
}

}  // namespace
