/*
 * Answers path questions from the standard folders and the proc file system, and the phone and
 * terminal text from values set at run time. One mutex guards those two values, so setters and
 * getters may run on different threads.
 */
#include "session/LinuxAppInfoHost.h"

#include "foundation/StandardPaths.h"

#include <filesystem>
#include <system_error>
#include <utility>

LinuxAppInfoHost::LinuxAppInfoHost(std::string strAppFolder) : m_strAppFolder(std::move(strAppFolder)) {}

// A cache folder /c and application folder "app" give "/c/app/home/"; the path is only built, not
// created.
std::string LinuxAppInfoHost::GetHomePath() {
  std::filesystem::path home = platform::StandardPaths::caches();
  if (!m_strAppFolder.empty()) home /= m_strAppFolder;
  return (home / "home").string() + "/";
}

std::string LinuxAppInfoHost::GetDocumentsPath() { return platform::StandardPaths::documents().string(); }

std::string LinuxAppInfoHost::GetCachesPath() {
  std::filesystem::path caches = platform::StandardPaths::caches();
  if (!m_strAppFolder.empty()) caches /= m_strAppFolder;
  return caches.string();
}

std::string LinuxAppInfoHost::GetExecutablePath() {
  // The error_code form reports a failed read without throwing a filesystem error; the result is
  // then empty.
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

void LinuxAppInfoHost::CreatePath(const std::string& strPath) {
  std::error_code ec;
  std::filesystem::create_directories(strPath, ec);
}

std::string LinuxAppInfoHost::GetBoundPhone() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_strPhone;
}

std::string LinuxAppInfoHost::BuildMachineInfo(const MachineInfoRequest& request) {
  // The builder is copied so that it runs without the lock and may itself call GetBoundPhone.
  MachineInfoBuilder builder;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    builder = m_builder;
  }
  return builder ? builder(request) : std::string();
}

void LinuxAppInfoHost::SetBoundPhone(std::string strPhone) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_strPhone = std::move(strPhone);
}

void LinuxAppInfoHost::SetMachineInfoBuilder(MachineInfoBuilder builder) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_builder = std::move(builder);
}
