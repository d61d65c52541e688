/*
 * The constructor creates a uniquely named folder, the helpers use files below it as raw bytes,
 * and the destructor deletes the whole tree.
 */
#pragma once
// A temporary folder for one test, removed with everything in it afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class DocsTempDir {
 public:
  DocsTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "docsXXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    m_dir = mkdtemp(buf.data());
  }
  ~DocsTempDir() {
    // The error_code overload reports failures without throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  const std::filesystem::path& dir() const { return m_dir; }
  std::string path(const std::string& name) const { return (m_dir / name).string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories((m_dir / name).parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete on return.
    std::ofstream(m_dir / name, std::ios::binary) << bytes;
    return path(name);
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path m_dir;
};
