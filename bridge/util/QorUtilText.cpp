#include "bridge/util/FT2JTDict.h"
#include "bridge/util/MarketRules.h"
#include "bridge/util/QorUtil.h"

#include "foundation/ResourceLocator.h"
#include "foundation/TextCodec.h"

#include <filesystem>
#include <iostream>

namespace bridge {

void QorUtil::InitJTFTDict() {
    std::filesystem::path path = GetHomePath() + "misc/FT2JT.dat";
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        if (auto bundled = platform::ResourceLocator::path("FT2JT", "dat")) path = *bundled;
    }
    FT2JTDict::Shared().LoadFT2JTDict(path, std::cout);
    MarketRules::FillMarketNames();
}

std::optional<std::string> QorUtil::JT2FT(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const platform::TextResult gbk = platform::TextCodec::fromUtf8(text, platform::Charset::Gbk);
    if (!gbk.ok) return std::nullopt;
    platform::TextResult back =
        platform::TextCodec::toUtf8(FT2JTDict::Shared().ConvertJT2FTText(gbk.text), platform::Charset::Gb18030);
    return std::move(back.text);
}

void QorUtil::SetFTFlag(bool flag) { FT2JTDict::Shared().SetFTFlag(flag); }

bool QorUtil::GetFTFlag() { return FT2JTDict::Shared().GetFTFlag(); }

std::string QorUtil::F(const std::string& text) {
    if (!GetFTFlag()) return text;
    return JT2FT(text).value_or(text);
}

}  // namespace bridge
