#include "bridge/util/QorUtil.h"
#include "bridge/SessionMgrBridge.h"
#include "bridge/util/WebDataCleaner.h"

#include "appcore/DesHelpers.h"
#include "appcore/FixedKeyTexts.h"
#include "foundation/PropertyList.h"

#include <sys/utsname.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace bridge {
namespace {

constexpr int kBlowfishRoom = 4096;

struct ModelRow {
    std::string_view machine;
    std::string_view model;
};

// First match wins; the simulator rows come before any desktop name, as they always did.
// clang-format off
constexpr ModelRow kModels[] = {
    {"iPhone1,1", "iPhone2G"}, {"iPhone1,2", "iPhone3G"}, {"iPhone2,1", "iPhone3GS"},
    {"iPhone3,1", "iPhone4"}, {"iPhone3,2", "iPhone4"}, {"iPhone3,3", "iPhone4"},
    {"iPhone4,1", "iPhone4S"}, {"iPhone5,1", "iPhone5"}, {"iPhone5,2", "iPhone5"},
    {"iPhone5,3", "iPhone5c"}, {"iPhone5,4", "iPhone5c"}, {"iPhone6,1", "iPhone5s"},
    {"iPhone6,2", "iPhone5s"}, {"iPhone7,1", "iPhone6Plus"}, {"iPhone7,2", "iPhone6"},
    {"iPhone8,1", "iPhone6s"}, {"iPhone8,2", "iPhone6sPlus"}, {"iPhone8,4", "iPhoneSE"},
    {"iPhone9,1", "iPhone7"}, {"iPhone9,2", "iPhone7Plus"}, {"iPhone9,3", "iPhone7"},
    {"iPhone9,4", "iPhone7Plus"}, {"iPhone10,1", "iPhone8"}, {"iPhone10,2", "iPhone8Plus"},
    {"iPhone10,3", "iPhoneX"}, {"iPhone10,4", "iPhone8"}, {"iPhone10,5", "iPhone8Plus"},
    {"iPhone10,6", "iPhoneX"}, {"iPhone11,2", "iPhoneXS"}, {"iPhone11,4", "iPhoneXSMax"},
    {"iPhone11,6", "iPhoneXSMax"}, {"iPhone11,8", "iPhoneXR"}, {"iPhone12,1", "iPhone11"},
    {"iPhone12,3", "iPhone11Pro"}, {"iPhone12,5", "iPhone11ProMax"}, {"iPhone12,8", "iPhoneSE2"},
    {"iPod1,1", "iPodTouch1G"}, {"iPod2,1", "iPodTouch2G"}, {"iPod3,1", "iPodTouch3G"},
    {"iPod4,1", "iPodTouch4G"}, {"iPod5,1", "iPodTouch5G"},
    {"iPad1,1", "iPad1G"},
    {"iPad2,1", "iPad2"}, {"iPad2,2", "iPad2"}, {"iPad2,3", "iPad2"}, {"iPad2,4", "iPad2"},
    {"iPad2,5", "iPadMini1G"}, {"iPad2,6", "iPadMini1G"}, {"iPad2,7", "iPadMini1G"},
    {"iPad3,1", "iPad3"}, {"iPad3,2", "iPad3"}, {"iPad3,3", "iPad3"},
    {"iPad3,4", "iPad4"}, {"iPad3,5", "iPad4"}, {"iPad3,6", "iPad4"},
    {"iPad4,1", "iPadAir"}, {"iPad4,2", "iPadAir"}, {"iPad4,3", "iPadAir"},
    {"iPad4,4", "iPadMini2G"}, {"iPad4,5", "iPadMini2G"}, {"iPad4,6", "iPadMini2G"},
    {"iPad4,7", "iPadMini3"}, {"iPad4,8", "iPadMini3"}, {"iPad4,9", "iPadMini3"},
    {"iPad5,1", "iPadMini4(WiFi)"}, {"iPad5,2", "iPadMini4(LTE)"},
    {"iPad5,3", "iPadAir2"}, {"iPad5,4", "iPadAir2"},
    {"iPad6,3", "iPadPro9.7"}, {"iPad6,4", "iPadPro9.7"},
    {"iPad6,7", "iPadPro12.9"}, {"iPad6,8", "iPadPro12.9"},
    {"iPad6,11", "iPad5(WiFi)"}, {"iPad6,12", "iPad5(Cellular)"},
    {"iPad7,1", "iPadPro12.9inch2ndgen(WiFi)"}, {"iPad7,2", "iPadPro12.9inch2ndgen(Cellular)"},
    {"iPad7,3", "iPadPro10.5inch(WiFi)"}, {"iPad7,4", "iPadPro10.5inch(Cellular)"},
    {"iPad11,1", "iPadMini5(WiFi)"}, {"iPad11,2", "iPadMini5(Cellular)"},
    {"iPad11,3", "iPadAir3(WiFi)"}, {"iPad11,4", "iPadAir3(Cellular)"},
    {"iPad8,1", "iPadPro11inch"}, {"iPad8,2", "iPadPro11inch"}, {"iPad8,3", "iPadPro11inch"},
    {"iPad8,4", "iPadPro11inch"},
    {"iPad8,5", "iPadPro12.9inch3ndgen"}, {"iPad8,6", "iPadPro12.9inch3ndgen"},
    {"iPad8,7", "iPadPro12.9inch3ndgen"}, {"iPad8,8", "iPadPro12.9inch3ndgen"},
    {"i386", "iPhoneSimulator"}, {"x86_64", "iPhoneSimulator"},
};
// clang-format on

}  // namespace

void SessionMgrBridge::ClearCache() { SessionMgr::Instance().GetAppCore().ClearCache(); }

void QorUtil::deleteCache(WebDataCleaner* web, const std::function<void()>& clearCoreCache) {
    std::error_code ignored;
    std::filesystem::remove_all(GetHomePath() + "tmp", ignored);
    std::filesystem::remove_all(GetHomePath() + "log", ignored);
    if (web) {
        web->DeleteAllCookies();
        web->RemoveAllCachedResponses();
    }
    if (clearCoreCache) clearCoreCache();
}

void QorUtil::deleteCache(WebDataCleaner* web) { deleteCache(web, &SessionMgrBridge::ClearCache); }

std::string QorUtil::GetBindPhone() {
    const auto list = platform::PropertyList::readFile(GetUnZipPath() + "controllercustomsetting_userdata.plist");
    const platform::PlistValue* phone = list ? list->find("bindphone") : nullptr;
    if (!phone) return "";
    if (const auto* text = phone->get<std::string>()) return *text;
    if (const auto* number = phone->get<std::int64_t>()) return std::to_string(*number);
    return "";
}

std::string QorUtil::iphoneType() {
    utsname name{};
    if (uname(&name) != 0) return iphoneType("");
    return iphoneType(name.machine);
}

std::string QorUtil::iphoneType(const std::string& machine) {
    if (machine.empty()) return "unknow";
    for (const ModelRow& row : kModels) {
        if (row.machine == machine) return std::string(row.model);
    }
    std::string kept = machine;
    kept.erase(std::remove_if(kept.begin(), kept.end(), [](char c) { return c == '|' || c == ';'; }), kept.end());
    return kept;
}

std::string QorUtil::getSysInfo2(std::uint32_t item) {
    utsname name{};
    if (uname(&name) != 0) return "";
    if (item == 1) return name.sysname;
    if (item == 10) return name.nodename;
    return "";
}

std::optional<std::string> QorUtil::DesEncrypt(const std::optional<std::string>& text, const std::string& key) {
    if (!text) return std::nullopt;
    return DesHexCrypt(text->c_str(), key.c_str(), TRUE);
}

std::optional<std::string> QorUtil::DesDecrypt(const std::optional<std::string>& text, const std::string& key) {
    if (!text) return std::nullopt;
    return DesHexCrypt(text->c_str(), key.c_str(), FALSE);
}

std::optional<std::string> QorUtil::BlowfishCrypto(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::vector<char> room(kBlowfishRoom, '\0');
    BlowfishEndText(text.c_str(), TRUE, room.data(), kBlowfishRoom);
    room.back() = '\0';
    return std::string(room.data());
}

}  // namespace bridge
