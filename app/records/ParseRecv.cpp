#include "records/ParseRecv.h"

namespace etrade {

const RecvField* ParseRecv::column(std::int32_t fieldId) const {
    auto it = coldict.find(std::to_string(fieldId));
    return it == coldict.end() ? nullptr : &it->second;
}

std::string ParseRecv::getFieldData(std::int32_t row, std::int32_t fieldId) const {
    if (row < 0 || static_cast<std::size_t>(row) >= sData.size()) return {};
    const RecvField* field = column(fieldId);
    if (field == nullptr || field->index < 0) return {};
    const auto& cells = sData[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(field->index) >= cells.size()) return {};
    return cells[static_cast<std::size_t>(field->index)];
}

std::int32_t ParseRecv::getQorIdIndex(std::int32_t fieldId) const {
    const RecvField* field = column(fieldId);
    return field == nullptr ? -1 : field->nvisibleindex;
}

std::int32_t ParseRecv::getQorIdIndex2(std::int32_t fieldId) const {
    const RecvField* field = column(fieldId);
    return field == nullptr || !field->m_bvisible ? -1 : field->nvisibleindex;
}

bool ParseRecv::IsTimeOut() const {
    if (bsucflag) return false;
    if (psErrorSign == "T") return psErrorNum == "-100";
    if (psErrorSign == "R") return psErrorNum == "-101" || psErrorNum == "-102" || psErrorNum == "-103";
    if (psErrorSign == "F") return psErrorNum == "423";
    return false;
}

bool ParseRecv::IsNotOffered() const {
    if (bsucflag || bsentflag || IsTimeOut()) return false;
    // As the loopback broker words it ("演示交易服务器暂不支持此功能"), and the other usual form.
    for (const std::string_view words : {std::string_view("不支持此功能"), std::string_view("不支持该功能")})
        if (psErrorData.find(words) != std::string::npos) return true;
    return false;
}

bool ParseRecv::IsTimeOut2() const { return !bsucflag && psErrorSign == "T" && psErrorNum == "-100"; }

void ParseRecv::generror() {
    bsucflag = false;
    setFailure("S", "-104", "应答包处理失败");
}

void ParseRecv::setFailure(std::string_view sign, std::string_view number, std::string_view text) {
    psErrorSign = sign;
    psErrorNum = number;
    psErrorData = text;
}

}  // namespace etrade
