#pragma once
// What targets and the seed generator agree on: fixed texts and tables the targets use, so
// that the seeds are inputs the targets take the long way through.
#include <cstdint>

namespace harness {

// crypto_decrypt_fuzz: [algorithm id][out size][buffer], keyed with this text.
inline constexpr char kSessionKeyText[] = "fuzzing key text";
inline constexpr int kSessionKeyLength = 16;
inline constexpr char kHexKeyText[] = "k";
inline constexpr uint32_t kSealMask = 0x01020304u;

// clib_idfile_fuzz: the identifier file's frame and key text.
inline constexpr char kIdPrefix[] = "ID{";
inline constexpr char kIdSuffix[] = "}";
inline constexpr char kIdKeyText[] = "machine id key";

// comb_data_fuzz: [pick][body]; pick % 7 chooses the period, pick / 7 % 6 the breed word.
inline constexpr int32_t kCombPeriods[7] = {0, 4, 5, 6, 10, 11, -1};
inline constexpr const char* kCombBreeds[6] = {"", "ABGG", "KCB", "JYSZS", "CYB", "NONE"};

// archive_cache_fuzz and archive_cache_file_fuzz: [archive][bytes], one of these archives.
enum CacheArchive : uint8_t {
    kLogin,
    kMultilogin,
    kScInfo,
    kJySite,
    kXyJySite,
    kHqSite,
    kHqParam,
    kLltj,
    kZxLink,
    kGpdml,
    kVersion,
    kStyle,
    kGridCell,
    kHttpProxy,
    kGddm,
    kYhxx,
    kJjxx,
    kLcxx,
    kJyParam,
    kCacheArchiveCount
};
// The broker short name, account token, time zone and wall clock the cache targets use; day
// archives saved at that time are valid when loaded at it.
inline constexpr char kCacheShortName[] = "FUZZ";
inline constexpr char kCacheToken[] = "712";
inline constexpr char kCacheTimeZone[] = "CST-8";
inline constexpr int64_t kCacheClockSeconds = 1709604000;  // 2024-03-05 10:00 in that zone

}  // namespace harness
