// What the settings tests share: one temporary registry and user profile for the whole program
// (the profile folder is process-wide), the shipped signing key, and small file and command
// helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win32/registry.h"
#include "platform/win32/utf16.h"

namespace settings_test {

namespace fs = std::filesystem;

// The settings key pair the build made (or was given).
inline const fs::path kSigningKeyFile = KTW_SETTINGS_SIGNING_KEY_FILE;
inline const fs::path kVerifyKeyFile = KTW_SETTINGS_VERIFY_KEY_FILE;

// Googletest calls SetUp before the first test and TearDown after the last, so root is valid only
// while tests run. The fixtures make their own folders below it and must not read it from static
// initialisers.
class Machine : public ::testing::Environment {
 public:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/ktw-settings-test-XXXXXX";
    root = mkdtemp(pattern);
    setenv("KTW_REGISTRY_FILE", (root / "registry.txt").string().c_str(), 1);
    setenv("KTW_PROFILE_ROOT", (root / "profile").string().c_str(), 1);
    setenv("KTW_SIGNING_KEY_FILE", kSigningKeyFile.string().c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root); }
  static inline fs::path root;
};

// A missing file gives an empty string, just as an empty file does.
inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the content of an existing file. The temporary stream is closed at the end of its
// statement, so the bytes can be read back as soon as this returns.
inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::u16string Wide(const fs::path& path) {
  return KtwUtf8ToUtf16(path.string());
}

// A quote inside the text closes the quoted part, adds an escaped quote and opens a new part: it's
// becomes 'it'\''s'.
inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The command's standard output; its exit status in status.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  std::array<char, 4096> block;
  size_t count = 0;
  while ((count = fread(block.data(), 1, block.size(), pipe)) > 0) output.append(block.data(), count);
  const int result = pclose(pipe);
  // A command ended by a signal gives -1. If popen fails, status is not written at all, so callers
  // set it to -1 beforehand.
  if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

// ASSERT_EQ returns from the function it stands in, so this helper has to return void. The size
// passed on is in bytes and includes the terminating zero: "user" takes (4 + 1) * 2 = 10.
inline void SetText(HKEY root, const char16_t* key, const char16_t* name, const std::u16string& text) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * 2));
  RegCloseKey(handle);
}

inline void SetDword(HKEY root, const char16_t* key, const char16_t* name, DWORD value) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  RegCloseKey(handle);
}

}  // namespace settings_test
