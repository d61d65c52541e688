#pragma once
// Where the unpacked resource tree lives. The web-page package is unpacked into the user's
// caches folder; its folder "home" is the home folder of the whole portable core. Paths are
// computed afresh on every call from the environment (XDG, see platform::StandardPaths), so
// they follow a test's temporary home. Stateless; any thread.

#include "bridge/util/QorColorCfg.h"
#include "bridge/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bridge {

class WebDataCleaner;

class QorUtil {
public:
    // The caches folder followed by "/".
    static std::string GetUnZipPath();
    // GetUnZipPath() followed by "home/"; always ends with "/".
    static std::string GetHomePath();
    // Creates the folder with every missing folder above it; true only when it was created
    // now (false for an empty path, a path that exists as anything, or a failed creation).
    static bool CreatePath(const std::string& path);

    // ---- Skins -----------------------------------------------------------------------------
    // The skin registry is process-wide, set by the application at start on the main thread
    // and read by the skin tables: the folder flag (true at start: skins and web pages come
    // from the home folder, else from the program's resources "home/"), the current skin
    // (1 at start) and the registered skins (none before SetSkinCfg).
    static void SetUseDocumentPath(bool use);
    static std::string GetSkinPath();
    static std::string GetWebPath();
    static void SetSkinScheme(std::uint64_t scheme);
    static std::uint64_t GetSkinScheme();
    static void SetSkinCfg(std::vector<QorColorCfg> skins);
    static std::optional<std::vector<QorColorCfg>> GetAllSkinCfg();
    static std::optional<QorColorCfg> GetSkinCfg(std::uint64_t index);
    // The file of the current skin's image "<home>skin/<folder>/<sub>/<name>.png" when it
    // exists (the application's image adapter loads it).
    static std::optional<std::string> GetQorSkinImg2(const std::string& subFolder, const std::string& name);
    // The registry as at start (tests, which share one process between cases).
    static void ResetSkinRegistry();

    // ---- Caches and device -----------------------------------------------------------------
    // Removes "tmp" and "log" of the home folder, the web views' cookies and cached
    // responses (when a cleaner is given), then the core's caches; each step runs whatever
    // the one before did.
    static void deleteCache(WebDataCleaner* web, const std::function<void()>& clearCoreCache);
    static void deleteCache(WebDataCleaner* web = nullptr);
    // "bindphone" of "controllercustomsetting_userdata.plist" in the caches folder, or "".
    static std::string GetBindPhone();
    // The model name of the machine identifier (uname's hardware field).
    static std::string iphoneType();
    static std::string iphoneType(const std::string& machine);
    static std::string getWifiName() { return "unknown"; }
    static std::string GetUUID() { return "MACUUID"; }
    static float GetMacOSSystemVersion() { return 10.0F; }
    // Kernel item 1 (the kernel's name) or 10 (the host name); "" for any other item.
    static std::string getSysInfo2(std::uint32_t item);
    // DES over the caller's key as lower-case hex, and back; nothing for no text.
    static std::optional<std::string> DesEncrypt(const std::optional<std::string>& text, const std::string& key);
    static std::optional<std::string> DesDecrypt(const std::optional<std::string>& text, const std::string& key);
    // The fixed-key Blowfish text wrapper as upper-case hex (obfuscation only); nothing for
    // an empty text.
    static std::optional<std::string> BlowfishCrypto(const std::string& text);

    // ---- Simplified and traditional characters (table in FT2JTDict) ---------------------
    // Loads the character table once (the home's "misc/FT2JT.dat", else the bundled one) and
    // fills the market names.
    static void InitJTFTDict();
    // The text in traditional characters; nothing for an empty text or one GBK cannot hold.
    static std::optional<std::string> JT2FT(const std::string& text);
    static void SetFTFlag(bool flag);
    static bool GetFTFlag();
    // JT2FT of the text while the traditional display is on, else the text itself.
    static std::string F(const std::string& text);

    // ---- Text utilities ------------------------------------------------------------------
    // Writes the text in GBK and a line feed; false for an empty path or text, a text GBK
    // cannot hold, or a file that cannot be written.
    static bool WriteFileAsGBK(const std::string& path, const std::string& content);
    // Clears the buffer and copies the GBK form of the text into it, cut on a character
    // boundary so that it always ends with a zero byte.
    static void GetGBKStr(const std::string& text, std::span<char> buf);
    // The text of a zlib-packed Base64 text; nothing when it unpacks to nothing.
    static std::optional<std::string> ChangeZipBase64ToStr(const std::string& text);
    // The first `firstShow` characters, `starLength` stars, and the rest after them (or the
    // last characters the profile's "Frame"/"JYACCSTARLASTSHOW" asks for).
    static std::string FormatAccountTitle(const std::string& account, unsigned firstShow, unsigned starLength);
    // Mandarin to Latin letters, then combining marks removed; a reverse direction leaves
    // its step out (the platform has no way back).
    static std::string transform(const std::string& text, bool reverseMandarinLatin, bool reverseMarks);
    // The value of "key:value" pairs joined by ";"; the first pair of the key wins.
    static std::optional<std::string> GetRunParamValue(const std::string& key, const std::string& runParam);
    // True when every character is a decimal digit of any script (an empty text too).
    static bool isPhoneNum(const std::string& text);
    static void Copy2Dict(const std::string& sourceKey, const std::string& targetKey, const ValueMap& source,
                          ValueMap& target);
    // The signal dictionaries with their keys shortened ("BkType" to "BT" and so on).
    static Value::Array DPYDTransform(const Value::Array& signals);

    // ---- Market classification (rules in MarketRules) ------------------------------------
    // The category text of the code; nothing for an empty code or an empty category.
    static std::optional<std::string> GetMarketDes(const std::string& code, std::int64_t setcode);
    static bool IsABzs(const std::string& code, std::int64_t setcode);
    static bool IsGzZs(const std::string& code, std::int64_t setcode);
    static bool IsZs(const std::string& code, std::int64_t setcode);
    static bool IsSHZSAg(const std::string& code, std::int64_t setcode);
    static bool IsSHZSBg(const std::string& code, std::int64_t setcode);
    static bool IsGgSetCode(std::int64_t setcode);
    static bool IsABGG(const std::string& code, std::int64_t setcode);
    static bool IsABGG2(const std::string& keyword);
    // The market the code really belongs to.
    static std::int64_t GetSetcode(const std::string& code, std::int64_t setcode);
};

}  // namespace bridge
