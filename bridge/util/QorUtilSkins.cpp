#include "bridge/util/QorUtil.h"

#include "foundation/ResourceLocator.h"

#include <filesystem>
#include <system_error>

namespace bridge {
namespace {

// The process-wide skin registry (see QorUtil.h); main thread only.
struct SkinRegistry {
    bool useDocumentPath = true;
    std::uint64_t scheme = 1;
    std::optional<std::vector<QorColorCfg>> skins;
};

SkinRegistry& Registry() {
    static SkinRegistry registry;
    return registry;
}

std::string ProgramHomeFolder() { return platform::ResourceLocator::root().string() + "/home/"; }

}  // namespace

void QorUtil::ResetSkinRegistry() { Registry() = SkinRegistry(); }

void QorUtil::SetUseDocumentPath(bool use) { Registry().useDocumentPath = use; }

std::string QorUtil::GetSkinPath() {
    return (Registry().useDocumentPath ? GetHomePath() : ProgramHomeFolder()) + "skin";
}

std::string QorUtil::GetWebPath() {
    return (Registry().useDocumentPath ? GetHomePath() : ProgramHomeFolder()) + "webApp/app";
}

void QorUtil::SetSkinScheme(std::uint64_t scheme) { Registry().scheme = scheme; }

std::uint64_t QorUtil::GetSkinScheme() { return Registry().scheme; }

void QorUtil::SetSkinCfg(std::vector<QorColorCfg> skins) { Registry().skins = std::move(skins); }

std::optional<std::vector<QorColorCfg>> QorUtil::GetAllSkinCfg() { return Registry().skins; }

std::optional<QorColorCfg> QorUtil::GetSkinCfg(std::uint64_t index) {
    const auto& skins = Registry().skins;
    if (!skins || index >= skins->size()) return std::nullopt;
    return (*skins)[index];
}

std::optional<std::string> QorUtil::GetQorSkinImg2(const std::string& subFolder, const std::string& name) {
    const std::optional<QorColorCfg> skin = GetSkinCfg(GetSkinScheme());
    if (!skin) return std::nullopt;
    const std::string path = GetHomePath() + "skin/" + skin->folderName + "/" + subFolder + "/" + name + ".png";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return path;
}

}  // namespace bridge
