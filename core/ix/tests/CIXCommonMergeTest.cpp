// Page merging against a plain rebuild of the merged answer (newest first line, every row in
// arrival order, every attachment under one trailer), page by page: the in-place merges must
// give the same bytes, sizes and failures for any number of pages.
#include "ix/CIXCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Parts {
  std::string first;
  std::string rows;
  std::string attach;
};

// Takes a text apart into its first line, rows and (bTrailer) attachment.
bool TakeApart(std::string text, bool bTrailer, const std::string& lineEnd, Parts& parts) {
  if (bTrailer && text.size() >= 5 && text.back() == '\x0c') {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data() + text.size() - 5);
    const size_t length = p[0] | (p[1] << 8) | (p[2] << 16) | (size_t{p[3]} << 24);
    if (length + 5 <= text.size()) {
      parts.attach = text.substr(text.size() - 5 - length, length);
      text.resize(text.size() - 6 - length);
    }
  }
  const size_t end = text.find(lineEnd);
  if (end == std::string::npos) return false;
  parts.first = text.substr(0, end + lineEnd.size());
  parts.rows = text.substr(end + lineEnd.size());
  return true;
}

// The merge rebuilt apart from the buffer; on failure the buffer is left as the merge leaves
// it (only the empty form "\r\n\0" loses its first byte).
bool RebuiltMerge(std::vector<BYTE>& buffer, DWORD dwCapacity, DWORD& dwSize, const std::string& page,
                  const std::string& lineEnd) {
  DWORD size = dwSize;
  if (size == 3 && std::memcmp(buffer.data(), "\r\n", 3) == 0) {
    buffer[0] = 0;
    size = 1;
  }
  Parts merged;
  if (size > 1) {
    const bool trailer = size >= 6 && buffer[size - 2] == 0x0C;
    if (!TakeApart(std::string(reinterpret_cast<const char*>(buffer.data()), size - 1), trailer, lineEnd, merged))
      return false;
  }
  Parts newest;
  if (!page.empty() && !TakeApart(page, true, lineEnd, newest)) return false;
  if (!newest.rows.empty() &&
      newest.rows.compare(newest.rows.size() - std::min(newest.rows.size(), lineEnd.size()), std::string::npos,
                          lineEnd) != 0) {
    newest.rows += lineEnd;
  }
  std::string out = (page.empty() ? merged.first : newest.first) + merged.rows + newest.rows;
  out += '\0';
  const std::string attach = merged.attach + newest.attach;
  if (!attach.empty()) {
    out += attach;
    for (int i = 0; i < 4; ++i) out += static_cast<char>(attach.size() >> (8 * i));
    out += "\x0c";
    out += '\0';
  }
  if (out.size() > dwCapacity) return false;
  std::memcpy(buffer.data(), out.data(), out.size());
  dwSize = static_cast<DWORD>(out.size());
  return true;
}

// Page i of a long answer: first lines, row counts, missing row ends, attachments and empty
// pages all vary, so that the merged rows must sometimes move and sometimes stay.
std::string MakePage(int i, const std::string& lineEnd) {
  if (i % 11 == 7) return std::string();
  std::string text = "0|" + std::string(static_cast<size_t>(i * 7 % 23), 'm') + "|999|" + std::to_string(i % 3) +
      "=c||P" + std::to_string(i + 1) + "|" + lineEnd;
  const int rows = i % 4;
  for (int r = 0; r < rows; ++r) {
    text += "r" + std::to_string(i) + "_" + std::to_string(r) + "|" +
        std::string(static_cast<size_t>(i * 13 % 50), 'x') + "|";
    if (r + 1 < rows || i % 5 != 2) text += lineEnd;
  }
  if (i % 6 == 3) {
    const std::string attach(static_cast<size_t>(i % 9 + 1), static_cast<char>('A' + i % 26));
    text += '\0';
    text += attach;
    for (int k = 0; k < 4; ++k) text += static_cast<char>(attach.size() >> (8 * k));
    text += "\x0c";
  }
  return text;
}

DWORD LineEndOption(const std::string& lineEnd) {
  if (lineEnd == "\n") return IXPKGOPT_LF;
  return lineEnd == "\r" ? IXPKGOPT_CR : 0;
}

std::string BufferText(const std::vector<BYTE>& buffer, DWORD dwOffset, DWORD dwSize) {
  return std::string(reinterpret_cast<const char*>(buffer.data()) + dwOffset, dwSize);
}

TEST(CIXCommonMerge, ManyPagesMergeAsTheRebuiltAnswerPageByPage) {
  enum class Fault { kNone, kNoLineEnd, kTooBig };
  constexpr DWORD kRoomy = 1 << 16;
  struct Case {
    const char* name;
    int nPages;
    const char* pszLineEnd;
    bool bEmptyForm;  // the merged buffer starts as "\r\n\0" (size 3) instead of size 0
    DWORD dwCapacity;  // 0: just above the final size, so that movable merges run out of room
    int nFaultAt;
    Fault fault;
  };
  const Case cases[] = {
      {"no page", 0, "\r\n", true, kRoomy, -1, Fault::kNone},
      {"one page", 1, "\r\n", false, kRoomy, -1, Fault::kNone},
      {"one page into the empty form", 1, "\r\n", true, kRoomy, -1, Fault::kNone},
      {"two pages", 2, "\r\n", false, kRoomy, -1, Fault::kNone},
      {"many pages", 300, "\r\n", true, kRoomy, -1, Fault::kNone},
      {"many LF pages", 120, "\n", false, kRoomy, -1, Fault::kNone},
      {"many CR pages", 120, "\r", false, kRoomy, -1, Fault::kNone},
      {"many pages in a tight buffer", 200, "\r\n", true, 0, -1, Fault::kNone},
      {"a page without a line end", 60, "\r\n", true, kRoomy, 31, Fault::kNoLineEnd},
      {"the first page without a line end", 5, "\r\n", false, kRoomy, 0, Fault::kNoLineEnd},
      {"a page one byte over the capacity", 60, "\r\n", true, kRoomy, 41, Fault::kTooBig},
      {"a page with an attachment over the capacity", 60, "\r\n", true, kRoomy, 45, Fault::kTooBig},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string lineEnd = c.pszLineEnd;
    std::vector<std::string> pages;
    pages.reserve(static_cast<size_t>(c.nPages));
    for (int i = 0; i < c.nPages; ++i)
      pages.push_back(i == c.nFaultAt && c.fault == Fault::kNoLineEnd ? "0|x|9|||" : MakePage(i, lineEnd));
    DWORD dwCapacity = c.dwCapacity;
    if (dwCapacity == 0) {
      std::vector<BYTE> probe(kRoomy);
      DWORD dwSize = 0;
      for (const std::string& page : pages) ASSERT_TRUE(RebuiltMerge(probe, kRoomy, dwSize, page, lineEnd));
      dwCapacity = dwSize + 8;
    }
    std::vector<BYTE> expected(dwCapacity, 0xEE);
    std::vector<BYTE> pinned(dwCapacity, 0xEE);
    std::vector<BYTE> movable(dwCapacity, 0xEE);
    DWORD dwExpected = 0, dwPinned = 0, dwMovable = 0, dwOffset = 0;
    if (c.bEmptyForm) {
      for (std::vector<BYTE>* buffer : {&expected, &pinned, &movable}) std::memcpy(buffer->data(), "\r\n", 3);
      dwExpected = dwPinned = dwMovable = 3;
    }
    for (int i = 0; i < c.nPages; ++i) {
      SCOPED_TRACE("page " + std::to_string(i));
      const std::string& text = pages[static_cast<size_t>(i)];
      const BYTE kNothing = 0;
      CIXCommon page(nullptr, nullptr);
      ASSERT_TRUE(page.CreateStructAs(
          "1", const_cast<BYTE*>(text.empty() ? &kNothing : reinterpret_cast<const BYTE*>(text.data())),
          static_cast<DWORD>(text.size()), std::max<DWORD>(1, static_cast<DWORD>(text.size())), IXCREATE_NAKED,
          0x21 | LineEndOption(lineEnd)));
      const std::string used(reinterpret_cast<const char*>(page.GetIXBuffer()), page.GetIXLength());
      DWORD dwStepCapacity = dwCapacity;
      if (i == c.nFaultAt && c.fault == Fault::kTooBig) {
        std::vector<BYTE> probe = expected;
        DWORD dwNeed = dwExpected;
        ASSERT_TRUE(RebuiltMerge(probe, dwCapacity, dwNeed, used, lineEnd));
        dwStepCapacity = dwNeed - 1;
      }
      const DWORD dwPromised = page.GetMergeSize(dwExpected);
      const std::string movableBefore = BufferText(movable, dwOffset, dwMovable);
      const DWORD dwOffsetBefore = dwOffset;
      const bool bExpected = RebuiltMerge(expected, dwStepCapacity, dwExpected, used, lineEnd);
      EXPECT_EQ(bExpected, i != c.nFaultAt);
      if (bExpected) {
        EXPECT_LE(dwExpected, dwPromised);  // the size query's promise
      }
      EXPECT_EQ(page.MergeTo(pinned.data(), dwStepCapacity, &dwPinned), bExpected);
      EXPECT_EQ(page.MergeToMovable(movable.data(), dwStepCapacity, &dwOffset, &dwMovable), bExpected);
      // Every byte of the pinned buffer matches, also past the merged text and after a failure.
      ASSERT_EQ(dwPinned, dwExpected);
      ASSERT_EQ(std::memcmp(pinned.data(), expected.data(), dwCapacity), 0);
      ASSERT_EQ(dwMovable, dwExpected);
      ASSERT_EQ(BufferText(movable, dwOffset, dwMovable), BufferText(expected, 0, dwExpected));
      if (!bExpected) {
        EXPECT_EQ(dwOffset, dwOffsetBefore);
        if (dwMovable != 3) {
          EXPECT_EQ(BufferText(movable, dwOffset, dwMovable), movableBefore);
        }
      }
    }
  }
}

// A merge that keeps the rows where they are lets each page cost only its own bytes.
TEST(CIXCommonMerge, MovableMergesLeaveEarlierRowsInPlace) {
  std::vector<BYTE> buffer(4096);
  std::memcpy(buffer.data(), "\r\n", 3);
  DWORD dwOffset = 0, dwSize = 3;
  struct Step {
    const char* pszPage;
    bool bRowsStay;
  };
  const Step steps[] = {
      {"0|ok|3|||\r\nr1|\r\n", false},   {"0|ok|3|||\r\nr2|\r\n", true},
      {"0|shorter|||\r\nr3|\r\n", true}, {"0|longer than the first one|3|||\r\nr4|\r\n", false},
      {"0|ok|3|||\r\nr5|\r\n", true},    {"0|longer than the first one|3|||\r\nr6|\r\n", true},
  };
  DWORD dwRowsAt = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.pszPage);
    const std::string text = step.pszPage;
    CIXCommon page(nullptr, nullptr);
    ASSERT_TRUE(page.CreateStructAs("1", const_cast<BYTE*>(reinterpret_cast<const BYTE*>(text.data())),
                                    static_cast<DWORD>(text.size()), static_cast<DWORD>(text.size()), IXCREATE_NAKED,
                                    0x21));
    ASSERT_TRUE(page.MergeToMovable(buffer.data(), static_cast<DWORD>(buffer.size()), &dwOffset, &dwSize));
    const DWORD dwNewRowsAt = dwOffset + static_cast<DWORD>(text.find("\r\n") + 2);
    if (step.bRowsStay) {
      EXPECT_EQ(dwNewRowsAt, dwRowsAt);
    }
    dwRowsAt = dwNewRowsAt;
  }
  const std::string first = "0|longer than the first one|3|||\r\n";
  EXPECT_EQ(BufferText(buffer, dwOffset, dwSize),
            first + "r1|\r\nr2|\r\nr3|\r\nr4|\r\nr5|\r\nr6|\r\n" + std::string(1, '\0'));

  // A text that does not lie inside the buffer is refused.
  DWORD dwBadOffset = 4090, dwBadSize = 10;
  CIXCommon page(nullptr, nullptr);
  EXPECT_FALSE(page.MergeToMovable(buffer.data(), static_cast<DWORD>(buffer.size()), &dwBadOffset, &dwBadSize));
  EXPECT_EQ(dwBadOffset, 4090u);
}

}  // namespace
