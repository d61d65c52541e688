#pragma once
// The quote answer that the JSONMIX and XMLMIX examples render: fields "code" and "price"
// with field infos, two rows, return code 0 and an empty message.

#include "ix/CIXCommon.h"

#include <gtest/gtest.h>

inline IXFieldInfo QuoteFieldInfo(WORD id, const char* desc, BYTE type, BYTE align, WORD width) {
  IXFieldInfo info = {};
  info.m_wFieldID = id;
  IXSetFieldDesc(info, desc);
  info.m_cType = type;
  info.m_cAlign = align;
  info.m_wWidth = width;
  return info;
}

inline void BuildQuotes(CIXCommon& ix) {
  ASSERT_TRUE(ix.CreateStructAs("Demo.Quote", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xF22));
  const IXFieldInfo code = QuoteFieldInfo(1, "Code", QOR_DT_STRING, QOR_DISP_LEFT, 8);
  const IXFieldInfo price = QuoteFieldInfo(2, "Price", QOR_DT_DOUBLE, QOR_DISP_RIGHT, 10);
  ASSERT_TRUE(ix.AddField(&code, "code", 0));
  ASSERT_TRUE(ix.AddField(&price, "price", 0));
  const char* const rows[2][2] = {{"600000", "10.50"}, {"000001", "9.87"}};
  for (const auto& row : rows) {
    ASSERT_TRUE(ix.AddItemValue(row[0]));
    ASSERT_TRUE(ix.AddItemValue(row[1]));
    ASSERT_TRUE(ix.AddEOL());
  }
  ASSERT_TRUE(ix.SetReturn(0, "", 2));
}
