/*
 * Stores a file that arrives in numbered blocks and keeps a progress record, so that a later
 * object can continue an interrupted transfer. Begin must come first, to open the partial file;
 * OnFragment then takes the answer bodies in order, the header before the blocks. The last block
 * leads to Finish, which compares the checksum and moves the file to its final name. Each step
 * returns an empty optional on success, and the destructor saves the record if the transfer
 * stopped part way.
 */
#include "zediv/ResumableDownloadFile.h"

#include "zediv/CZedivLog.h"
#include "zediv/RemoteFileCodec.h"

#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <cstdio>

namespace qor::zediv {

namespace {

bool WriteAllAt(int nFd, std::span<const uint8_t> data, UINT64 nOffset) {
  size_t nDone = 0;
  while (nDone < data.size()) {
    // A write may take only part of the data, so the loop goes on behind it: if 6000 of 10000
    // bytes land at offset 4096, the other 4000 go to 10096. A result of 0 counts as failure and
    // cannot loop forever.
    const ssize_t n = ::pwrite(nFd, data.data() + nDone, data.size() - nDone, static_cast<off_t>(nOffset + nDone));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    nDone += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ResumableDownloadFile::ResumableDownloadFile(const RemoteFileSandbox& sandbox, std::string localPathGbk)
    : m_sandbox(sandbox), m_strLocalPath(std::move(localPathGbk)) {}

ResumableDownloadFile::~ResumableDownloadFile() {
  m_file.Reset();
  // OnBlock sets the flag once a block is stored with more to come, and Finish clears it. A later
  // bad block leaves it set, so the blocks before it still count.
  if (m_bSaveOnDestroy && !m_strRelative.empty()) {
    const platform::Bytes record = m_record.Write();
    if (!m_sandbox.WriteWholeFile(m_strRelative + ResumeRecord::kSuffix, record)) {
      ZedivLogPrintf(3, "ResumableDownloadFile: resume record not written, %s", m_strRelative.c_str());
    }
  }
}

ResumableDownloadFile::Failure ResumableDownloadFile::Failed(DWORD dwNumber) {
  char text[64];
  std::snprintf(text, sizeof text, "DownLoad File Failed, %u", dwNumber);
  return Failure{kCode, text};
}

std::optional<ResumableDownloadFile::Failure> ResumableDownloadFile::Begin() {
  const Failure cannotOpen{kCode, "DownLoad Failed. OpenFile " + m_strLocalPath};
  const auto relative = m_sandbox.Confine(m_strLocalPath.c_str());
  if (!relative) return cannotOpen;
  m_strRelative = *relative;
  const std::string partial = RemoteFileSandbox::PartialPath(m_strRelative);

  const auto saved = m_sandbox.ReadSmallFile(m_strRelative + ResumeRecord::kSuffix, 4096);
  m_record = saved ? ResumeRecord::Read(*saved) : ResumeRecord{};
  if (!m_record.IsZero()) {
    // Opening for writing would create a missing file, so the read open first proves that the
    // partial file exists.
    m_file = m_sandbox.OpenForReading(partial).IsOpen() ? m_sandbox.OpenForWriting(partial, false) : UniqueFd();
    struct stat info {};
    // A file shorter than the recorded count cannot hold what the record claims: with 8192
    // received and 6000 on disk, the transfer starts over.
    if (!m_file.IsOpen() || ::fstat(m_file.Get(), &info) != 0 || info.st_size < m_record.nReceived) {
      m_record = ResumeRecord{};
      m_file.Reset();
    }
  }
  // Tested again and not as an else, because the check above may just have discarded the record.
  if (m_record.IsZero()) {
    m_file = m_sandbox.OpenForWriting(partial, true);
    if (!m_file.IsOpen()) return cannotOpen;
  }
  return std::nullopt;
}

std::optional<ResumableDownloadFile::Failure> ResumableDownloadFile::OnFragment(std::span<const uint8_t> body) {
  // Keeps the header step from reading the first byte of an empty body.
  if (body.empty()) return Failure{kCode, "Data Error"};
  return m_bHeaderExpected ? OnHeader(body) : OnBlock(body);
}

std::optional<ResumableDownloadFile::Failure> ResumableDownloadFile::OnHeader(std::span<const uint8_t> body) {
  const auto header = RemoteFileCodec::ReadDownLoadHeader(body, true);
  // The first byte is the store's result code and becomes the number in the message; a body too
  // short for a header reports it too.
  if (!header || header->bResult != 0) return Failed(body[0]);
  if (header->nFileSize <= 0 || header->nBlocks == 0) return Failed(0);
  // nNextBlock and nReceived are left alone, as they say where a resumed transfer continues.
  m_record.SetMD5Text(header->md5Text);
  m_record.nFileSize = header->nFileSize;
  m_record.nBlocks = header->nBlocks;
  m_record.nBlockSize = header->nBlockSize;
  m_bHeaderExpected = false;
  return std::nullopt;
}

std::optional<ResumableDownloadFile::Failure> ResumableDownloadFile::OnBlock(std::span<const uint8_t> body) {
  const auto block = RemoteFileCodec::ReadDownLoadBlock(body);
  // The block head takes 8 bytes, so 9 demands at least one byte of data. A repeated or skipped
  // number fails before anything is written.
  if (body.size() < 9 || !block || block->nNumber != m_record.nNextBlock) return Failed(kBadBlock);
  // 64-bit: blocks past 4 GiB land where they belong.
  const UINT64 nOffset = UINT64{block->nNumber} * m_record.nBlockSize;
  if (!m_file.IsOpen() || !WriteAllAt(m_file.Get(), block->data, nOffset)) return Failed(kWriteFailed);
  // Counted only after the write succeeded, so a saved record does not claim a block that failed.
  ++m_record.nNextBlock;
  m_record.nReceived += static_cast<INT64>(block->data.size());
  // Blocks count from 0: of 5 blocks, number 4 is the last.
  if (block->nNumber + 1 == m_record.nBlocks) return Finish();
  m_bSaveOnDestroy = true;
  return std::nullopt;
}

bool ResumableDownloadFile::MatchesRecordMD5() {
  const auto md5 = RemoteFileSandbox::MD5Text(m_file.Get());
  const std::string expected = m_record.MD5Text();
  // Case is ignored because the computed text is upper-case; the length test keeps an empty or
  // shortened sum from matching.
  return md5 && expected.size() == md5->size() && ::strncasecmp(md5->c_str(), expected.c_str(), md5->size()) == 0;
}

std::optional<ResumableDownloadFile::Failure> ResumableDownloadFile::Finish() {
  // Must come before the reset, since the sum is read through the open file.
  const bool bMatches = MatchesRecordMD5();
  m_file.Reset();
  m_bSaveOnDestroy = false;
  // The record goes whatever the outcome, so a finished transfer is not resumed. If the rename
  // then fails, the partial file stays, and the next Begin empties it.
  m_sandbox.Remove(m_strRelative + ResumeRecord::kSuffix);
  const std::string partial = RemoteFileSandbox::PartialPath(m_strRelative);
  if (!bMatches) {
    m_sandbox.Remove(partial);
    return Failed(kChecksumMismatch);
  }
  if (!m_sandbox.Rename(partial, m_strRelative)) return Failed(kWriteFailed);
  m_bComplete = true;
  return std::nullopt;
}

}  // namespace qor::zediv
