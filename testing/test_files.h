// Files for tests: a private folder that goes away with the test, and whole-file reads and
// writes of byte vectors.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh folder for one test's files, removed afterwards; prefix names it in /tmp.
class TestTempDir {
 public:
  explicit TestTempDir(const std::string& prefix = "ktw_test") {
    std::string pattern = "/tmp/" + prefix + "_XXXXXX";
    m_Path = mkdtemp(pattern.data()) ? pattern : "/tmp";
  }
  ~TestTempDir() {
    std::error_code ec;
    if (m_Path != "/tmp") std::filesystem::remove_all(m_Path, ec);
  }
  TestTempDir(const TestTempDir&) = delete;
  TestTempDir& operator=(const TestTempDir&) = delete;

  const std::string& Path() const { return m_Path; }
  std::string File(const std::string& name) const { return m_Path + "/" + name; }

 private:
  std::string m_Path;
};

inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A shell command's standard output (empty when it could not be started).
inline std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char block[4096];
  size_t count = 0;
  while ((count = fread(block, 1, sizeof block, pipe)) > 0) output.append(block, count);
  pclose(pipe);
  return output;
}
