#pragma once
// Request and answer bodies of the server's file store ("QORDFS.*" calls): delete, download,
// resumable download and upload (head, block, end). Builders give the exact bodies the store
// expects; readers check every length before they read and answer nothing for a body that
// is too short.

#include "clib/ClibTypes.h"
#include "foundation/Bytes.h"

#include <cstdarg>
#include <optional>
#include <span>
#include <string>

namespace qor::zediv {

struct ResumeRecord;

class RemoteFileCodec {
 public:
  static constexpr LPCSTR kDelete = "QORDFS.Delete";
  static constexpr LPCSTR kDownLoad = "QORDFS.DownLoad";
  static constexpr LPCSTR kDownLoadEx = "QORDFS.DownLoadEX";
  static constexpr LPCSTR kUpLoadHead = "QORDFS.UpLoadHead";
  static constexpr LPCSTR kUpLoadBody = "QORDFS.UpLoadBody";
  static constexpr LPCSTR kUpLoadOver = "QORDFS.UpLoadOver";
  // What the upload jobs report when the file or the store fails them.
  static constexpr LPCSTR kUpLoadFailedText = "UpLoad File Failed";

  enum : WORD {
    kOpDownLoad = 3502,
    kOpUpLoadHead = 3503,
    kOpUpLoadBlock = 3504,
    kOpDelete = 3505,
    kOpDownLoadEx = 3506
  };

  static constexpr size_t kPathField = 256;
  static constexpr size_t kMD5Text = 32;
  static constexpr size_t kDeleteSize = 259;
  static constexpr size_t kDownLoadSize = 290;
  static constexpr size_t kDownLoadExSize = 298;
  static constexpr size_t kUpLoadHeadSize = 337;
  static constexpr size_t kUpLoadBlockHead = 18;
  static constexpr size_t kDownLoadHeaderSize = 43;
  static constexpr size_t kDownLoadExHeaderSize = 47;
  static constexpr size_t kUpLoadHeadWithPath = 397;
  static constexpr DWORD kDefaultServerBlock = 2046;

  // The store's form of a remote path: every "/" and "\" becomes "|".
  static std::string RemotePath(LPCSTR lpszPath);
  // A download job's path settings: "TFSParam" (remote, local), "TFSParamRemotePath" and
  // "TFSParamLocalPath". False, with nothing read from `args`, for any other name.
  static bool SetDownLoadPaths(LPCSTR lpszName, va_list args, std::string& remotePath, std::string& localPath);

  static platform::Bytes DeleteBody(const std::string& remotePath, bool bCacheOnly);
  static platform::Bytes DownLoadBody(const std::string& remotePath);
  static platform::Bytes DownLoadExBody(const std::string& remotePath, const ResumeRecord& record);
  static platform::Bytes UpLoadHeadBody(bool bOverwrite, const std::string& remotePath, const std::string& md5Text,
                                        UINT64 nFileSize, DWORD nBlocks, DWORD dwFlag);
  static platform::Bytes UpLoadBlockBody(UINT64 nHandle, DWORD nNumber, std::span<const uint8_t> data);
  static platform::Bytes UpLoadEndBody(UINT64 nHandle);

  // The delete answer is exactly one result byte.
  static std::optional<BYTE> ReadDeleteAnswer(std::span<const uint8_t> body);

  // The first fragment of a download answer; the resumable form adds the block size.
  struct DownLoadHeader {
    BYTE bResult = 0;
    std::string md5Text;
    INT64 nFileSize = 0;
    WORD nBlocks = 0;
    WORD nBlockSize = 0;
  };
  // Nothing for a body shorter than the form's header.
  static std::optional<DownLoadHeader> ReadDownLoadHeader(std::span<const uint8_t> body, bool bResumable);

  // Every further fragment: a block of the file, viewing the body's bytes.
  struct Block {
    DWORD nNumber = 0;
    std::span<const uint8_t> data;
  };
  // Nothing when the body is shorter than its block's announced length.
  static std::optional<Block> ReadDownLoadBlock(std::span<const uint8_t> body);

  struct UpLoadHeadAnswer {
    BYTE bResult = 0;
    UINT64 nHandle = 0;
    DWORD nLargestBlock = kDefaultServerBlock;
    // Empty unless the answer carries it.
    std::string serverPath;
  };
  // Nothing for a body of 8 bytes or less (the result byte alone tells nothing usable).
  static std::optional<UpLoadHeadAnswer> ReadUpLoadHeadAnswer(std::span<const uint8_t> body);

  // Copies the server path, or the remote path when the server sent none, into the caller's
  // buffer: at most *pnLength bytes, no terminator; *pnLength becomes the count copied.
  static void CopyServerPath(const std::string& serverPath, const std::string& remotePath, LPSTR lpBuffer,
                             int* pnLength);
};

}  // namespace qor::zediv
