// Shared by the rights-management tests: a command base over a stand-in machine whose install
// folder holds the stand-in RMSEncryption library, and its script.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "addin/command/common_interface.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf16.h"
#include "services/util/product_identity.h"

#ifndef KTW_RMS_LIBRARY_DIR
#define KTW_RMS_LIBRARY_DIR ""
#endif

namespace fs = std::filesystem;

// The stand-in rights library as the build names it; the add-in asks for "RMSEncryption.dll",
// which the Linux layer finds as the .so.
#ifdef _WIN32
constexpr const char* kRmsLibraryFile = "RMSEncryption.dll";
#else
constexpr const char* kRmsLibraryFile = "RMSEncryption.so";
#endif

class RmsTestBase final : public ICommonInterface {
 public:
  int GetVbaVersion() override { return 16; }
  std::u16string GetDocumentFullName() override { return std::u16string(); }
  bool SaveDocument(int) override { return false; }
  bool DocumentNeedsSaving(const std::u16string&) override { return true; }
  CQV_WideString ReadDocId() override { return CQV_WideString(); }
  CQV_WideString ReadVersionId() override { return CQV_WideString(); }
  bool StoreDocId(const CQV_WideString&) override { return true; }
  bool StoreVersionId(const CQV_WideString&) override { return true; }
};

inline std::string RunTool(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  *status = pclose(pipe);
  return out;
}

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RmsMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ktw-rms-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    setenv("KTW_REGISTRY_FILE", (root_ / "registry.txt").string().c_str(), 1);
    setenv("KTW_PROFILE_ROOT", (root_ / "profile").string().c_str(), 1);
    setenv("KTW_RMS_SCRIPT", (root_ / "script.json").string().c_str(), 1);
    setenv("KTW_RMS_LOG", (root_ / "rms.log").string().c_str(), 1);
    const fs::path plugins = root_ / "install/Plugins/Rivider/x64";
    fs::create_directories(plugins);
    ASSERT_TRUE(fs::is_regular_file(fs::path(KTW_RMS_LIBRARY_DIR) / kRmsLibraryFile))
        << "the stand-in rights library is not built (target outside_rms)";
    fs::copy_file(fs::path(KTW_RMS_LIBRARY_DIR) / kRmsLibraryFile, plugins / kRmsLibraryFile);
    for (int type : {1, 2}) {
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, GetProductMachineKey(type).c_str(), 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr),
                ERROR_SUCCESS);
      const std::u16string path = KtwUtf8ToUtf16((root_ / "install").string());
      RegSetValueExW(key, u"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                     static_cast<DWORD>((path.size() + 1) * sizeof(char16_t)));
      RegCloseKey(key);
    }
  }
  void TearDown() override {
    unsetenv("KTW_RMS_SCRIPT");
    unsetenv("KTW_RMS_LOG");
    // Windows keeps a loaded library's file: what the add-in still holds stays behind there.
    std::error_code ignored;
    if (!getenv("KTW_KEEP_TEST_FILES")) fs::remove_all(root_, ignored);
  }
  void Script(const std::string& json) const { std::ofstream(root_ / "script.json") << json; }
  std::string Log() const { return ReadText(root_ / "rms.log"); }

  fs::path root_;
};
