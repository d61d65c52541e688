#include "records/LoginInfo.h"

#include "records/RecordArchive.h"

#include <algorithm>
#include <utility>

namespace etrade {

std::string LoginInfo::GetZhDescribe(std::int32_t n) const {
    const char* label = nullptr;
    switch (m_loginWtType) {
    case 0: label = "深A "; break;
    case 1: label = "沪A "; break;
    case 2: label = "深B "; break;
    case 3: label = "沪B "; break;
    case 8: label = "资金账号 "; break;
    case 9: label = n == 16 ? "牛卡号 " : "客户号 "; break;
    case 12: label = "三板A "; break;
    case 13: label = "三板B "; break;
    case 14: label = "三板G "; break;
    default: return m_rawzjzh;
    }
    return label + m_rawzjzh;
}

namespace {

// Where the bracket group that ends the text opens: the "(" that the last ")" closes, with the
// brackets of a label such as "信用账号(融资融券)" nested inside; npos when none does.
std::size_t trailingGroupStart(std::string_view text) {
    std::size_t depth = 0;
    for (std::size_t i = text.size(); i-- > 0;) {
        if (text[i] == ')') {
            ++depth;
        } else if (text[i] == '(' && --depth == 0) {
            return i;
        }
        if (depth == 0) return std::string_view::npos;
    }
    return std::string_view::npos;
}

}  // namespace

std::string LoginInfo::accountWithoutLabel(std::string_view shown) {
    while (!shown.empty() && shown.back() == ')') {
        const std::size_t open = trailingGroupStart(shown);
        if (open == std::string_view::npos) break;
        shown.remove_suffix(shown.size() - open);
    }
    return std::string(shown);
}

bool MultizhLogininfo::holds(const LoginInfo& info) const {
    return std::any_of(zhinfos.begin(), zhinfos.end(), [&info](const LoginInfo& entry) {
        return entry.m_loginWtType == info.m_loginWtType && entry.m_rawzjzh == info.m_rawzjzh;
    });
}

std::int32_t MultizhLogininfo::getIndex(const LoginInfo* info) const {
    if (info == nullptr || info->m_rawzjzh.empty()) return 0;
    for (std::size_t i = 0; i < zhinfos.size(); ++i) {
        const LoginInfo& entry = zhinfos[i];
        if (entry.m_loginWtType == info->m_loginWtType && entry.m_rawzjzh == info->m_rawzjzh) {
            return static_cast<std::int32_t>(i);
        }
    }
    return 0;
}

std::int32_t MultizhLogininfo::getIndex(const std::string* account, const LoginMode* mode) const {
    if (account == nullptr || account->empty()) return 0;
    for (std::size_t i = 0; i < zhinfos.size(); ++i) {
        const LoginInfo& entry = zhinfos[i];
        if (entry.m_rawzjzh != *account) continue;
        if (mode != nullptr && entry.m_loginWtType != mode->zhlx) continue;
        return static_cast<std::int32_t>(i);
    }
    return 0;
}

}  // namespace etrade

namespace etrade {
namespace {

// Copies of absent texts were once stored as the placeholder "(null)"; read it as blank.
std::string decodeLoginText(const platform::KeyedUnarchiver& coder, const std::string& key) {
    std::string text = coder.decodeText(key);
    if (text == "(null)") text.clear();
    return text;
}

}  // namespace

void LoginInfo::encodeWithCoder(platform::KeyedArchiver& coder) const {
    const LoginInfo& info = *this;
    coder.encodeBool("LoginInfobsavezh", info.bsavezh);
    coder.encodeInt32("LoginInfonaqfs", info.naqfs);
    coder.encodeInt32("LoginInfom_loginWtType", info.m_loginWtType);
    coder.encodeText("LoginInfom_rawzjzh", info.m_rawzjzh);
    coder.encodeText("LoginInfom_rawbranchid", info.m_rawbranchid);
    coder.encodeText("LoginInfom_strzhlx", info.m_strzhlx);
}

LoginInfo LoginInfo::initWithCoder(const platform::KeyedUnarchiver& coder) {
    LoginInfo info;
    info.bsavezh = coder.decodeBool("LoginInfobsavezh");
    info.naqfs = coder.decodeInt32("LoginInfonaqfs");
    info.m_loginWtType = coder.decodeInt32("LoginInfom_loginWtType");
    info.m_rawzjzh = accountWithoutLabel(decodeLoginText(coder, "LoginInfom_rawzjzh"));
    info.m_rawbranchid = decodeLoginText(coder, "LoginInfom_rawbranchid");
    info.m_strzhlx = decodeLoginText(coder, "LoginInfom_strzhlx");
    return info;
}

void MultizhLogininfo::encodeWithCoder(platform::KeyedArchiver& coder) const {
    const MultizhLogininfo& list = *this;
    encodeRecords(coder, "MultizhLogininfozhinfos", list.zhinfos);
}

MultizhLogininfo MultizhLogininfo::initWithCoder(const platform::KeyedUnarchiver& coder) {
    MultizhLogininfo list;
    for (LoginInfo& info : decodeRecords<LoginInfo>(coder, "MultizhLogininfozhinfos")) {
        // An account typed with its label became a second entry of the same account.
        if (info.m_rawzjzh.empty() || !list.holds(info)) list.zhinfos.push_back(std::move(info));
    }
    return list;
}

}  // namespace etrade
