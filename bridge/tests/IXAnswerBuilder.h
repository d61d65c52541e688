#pragma once
// Builds IX answer texts for the wrapper's tests with the data set's own writer, so the
// tests read exactly what a peer's answer looks like.

#include "ix/CIXCommon.h"
#include "ix/IXRecords.h"

#include <string>
#include <vector>

namespace bridge::test {

struct IXAnswerField {
    WORD id;
    std::string key;
    std::string caption;  // bytes as stored
    BYTE cache = 0;
    BYTE hidden = 0;
};

struct IXAnswerShape {
    std::vector<IXAnswerField> fields;
    std::vector<std::vector<std::string>> rows;  // bytes as stored
    int code = 0;
    std::string message;
    int total = -1;  // the row count claimed by the return line; -1: the rows given
    std::string structName = "1001";
};

inline std::string BuildIXAnswer(const IXAnswerShape& shape) {
    CIXCommon ix(nullptr, static_cast<CWtCache*>(nullptr));
    ix.CreateStructAs(shape.structName.c_str(), nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xF22);
    for (const IXAnswerField& field : shape.fields) {
        IXFieldInfo info = {};
        info.m_wFieldID = field.id;
        info.m_cType = QOR_DT_STRING;
        info.m_wWidth = 12;
        info.m_cCache = field.cache;
        info.m_cHidden = field.hidden;
        IXSetFieldDesc(info, field.caption);
        ix.AddField(&info, field.key.c_str(), 0);
    }
    for (const auto& row : shape.rows) {
        for (const std::string& value : row) ix.AddItemValue(value.c_str());
        ix.AddEOL();
    }
    const int total = shape.total < 0 ? static_cast<int>(shape.rows.size()) : shape.total;
    ix.SetReturn(shape.code, shape.message.c_str(), total);
    return std::string(reinterpret_cast<const char*>(ix.GetIXBuffer()), ix.GetIXLength());
}

}  // namespace bridge::test
