#pragma once
// The local half of a resumable download: the file being written, the resume record beside
// it and the checks on every answer fragment. The job that talks to the file store hands it
// the fragments in order; this class decides what they mean for the file.
//
// Everything lives inside the sandbox folder. The data goes to the target's partial file
// (".part"), which is renamed over the target once the last block has arrived and the file's
// MD5 matches the store's; a mismatch removes the partial file. A download that stops after
// at least one block leaves its record in the resume file (the target's path with ".cfg")
// when this object goes, so that the next download of the same paths goes on from there.
//
// Failures are the job's error code and text; the first one ends the download. Not
// thread-safe: one job's answers arrive one after another.

#include "clib/ClibTypes.h"
#include "zediv/RemoteFileSandbox.h"
#include "zediv/ResumeRecord.h"

#include <optional>
#include <span>
#include <string>

namespace qor::zediv {

class ResumableDownloadFile {
 public:
  static constexpr DWORD kCode = 10003;
  // The text's number for a short or unexpected block, a file that cannot be written, and a
  // complete file whose MD5 differs.
  static constexpr DWORD kBadBlock = 254;
  static constexpr DWORD kWriteFailed = 250;
  static constexpr DWORD kChecksumMismatch = 213;

  struct Failure {
    DWORD dwCode = kCode;
    std::string text;
  };

  ResumableDownloadFile(const RemoteFileSandbox& sandbox, std::string localPathGbk);
  // Writes the resume record when the download stopped after a block.
  ~ResumableDownloadFile();
  ResumableDownloadFile(const ResumableDownloadFile&) = delete;
  ResumableDownloadFile& operator=(const ResumableDownloadFile&) = delete;

  // Reads the resume record and opens the partial file: kept and reopened when the record is
  // sound and the file holds what it says, emptied otherwise.
  std::optional<Failure> Begin();
  // Where the store is asked to go on (MD5 text, next block, number of blocks).
  const ResumeRecord& Record() const { return m_record; }
  // One answer fragment: the header first, then blocks in order.
  std::optional<Failure> OnFragment(std::span<const uint8_t> body);
  bool IsComplete() const { return m_bComplete; }

 private:
  std::optional<Failure> OnHeader(std::span<const uint8_t> body);
  std::optional<Failure> OnBlock(std::span<const uint8_t> body);
  std::optional<Failure> Finish();
  static Failure Failed(DWORD dwNumber);
  bool MatchesRecordMD5();

  const RemoteFileSandbox& m_sandbox;
  std::string m_strLocalPath;
  std::string m_strRelative;
  UniqueFd m_file;
  ResumeRecord m_record;
  bool m_bHeaderExpected = true;
  bool m_bSaveOnDestroy = false;
  bool m_bComplete = false;
};

}  // namespace qor::zediv
