#pragma once
// One package of an upgrade run and the rows of the server's package list
// ("VersionAdm2:QueryUpgradeInfo"). Texts keep the widths of the stored records.

#include "services/UpgradeChunk.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct UpgradeItem {
  static constexpr std::size_t kNameWidth = 31;
  static constexpr std::size_t kFileNameWidth = 511;
  static constexpr std::size_t kUnZipPathWidth = 127;
  static constexpr std::size_t kMD5Width = 63;
  static constexpr std::size_t kSignWidth = 1023;

  std::string PKGName;
  std::string PKGFileName;
  std::string UnZipPath;
  std::string PKGMD5;
  // Base64 signature of the package file by the key pinned in "Public"/"UpgradePubKey".
  std::string PKGSign;
  std::int32_t PKGSize = 0;
  std::int32_t nResumeOffset = 0;
  std::int32_t UpType = 0;
  upgradechunk::PackageHash hash;
  std::int32_t UNZip = 0;
  std::int32_t URLType = 0;
  std::int32_t PKGType = 0;
  std::int32_t VersionST = 0;
};

struct UpgradeQueryAnswer {
  int nReturnNo = -1;
  std::string message;
  std::vector<UpgradeItem> rows;
};

// Reads the answer text (IX, or JSONMIX when it begins with "[["); a return code other than
// 0 leaves the rows empty. Bad input gives the return code -1 and no rows.
UpgradeQueryAnswer ReadUpgradeQueryAnswer(const std::uint8_t* pBody, std::size_t nLength);
