#pragma once
// Where the unpacked resource tree lives. The web-page package is unpacked into the user's
// caches folder; its folder "home" is the home folder of the whole portable core. Paths are
// computed afresh on every call from the environment (XDG, see platform::StandardPaths), so
// they follow a test's temporary home. Stateless; any thread.

#include "bridge/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace bridge {

class QorUtil {
public:
    // The caches folder followed by "/".
    static std::string GetUnZipPath();
    // GetUnZipPath() followed by "home/"; always ends with "/".
    static std::string GetHomePath();
    // Creates the folder with every missing folder above it; true only when it was created
    // now (false for an empty path, a path that exists as anything, or a failed creation).
    static bool CreatePath(const std::string& path);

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
