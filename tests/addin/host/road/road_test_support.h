// Shared by the road tests: a stand-in machine per test (its registry, profile and named objects
// under one folder), sample workbooks, the excel-host command line and the outside tools.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/utf16.h"
#include "services/settings/data_exchange.h"

namespace fs = std::filesystem;

#ifndef KTW_EXCEL_HOST
#define KTW_EXCEL_HOST ""
#endif
#ifndef KTW_CONVERTER_INSTALL_DIR
#define KTW_CONVERTER_INSTALL_DIR ""
#endif
#ifndef KTW_CLOUD_INSTALL_DIR
#define KTW_CLOUD_INSTALL_DIR ""
#endif

namespace road {

// The settings flags of a fresh install (the save dialog on, tags kept).
constexpr uint32_t kDefaultSettings = 0x2000002E;

inline std::string RunShell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int rc = pclose(pipe);
  if (status) *status = rc;
  return out;
}

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline bool Tool(const char* name) {
  return RunShell(std::string("command -v ") + name + " >/dev/null && echo yes").find("yes") == 0;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class RoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"soffice", "qpdf", "pdfinfo"})
      ASSERT_TRUE(Tool(tool)) << tool << " is missing: bash scripts/setup.sh installs it";
    ASSERT_TRUE(fs::is_regular_file(KTW_EXCEL_HOST)) << "excel-host is not built: '" << KTW_EXCEL_HOST << "'";
    ASSERT_TRUE(
        fs::is_regular_file(fs::path(KTW_CONVERTER_INSTALL_DIR) / "Plugins/Rivider/x64/ConvertToPDF_x64.so"))
        << "the stand-in converter is not built (target outside_converter)";
    char pattern[] = "/tmp/ktw-create-pdf-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "objects");
    journal_ = root_ / "journal.jsonl";
  }
  void TearDown() override { fs::remove_all(root_); }

  // The stand-in machine of this test, as environment settings of a command.
  std::string Environment(const std::string& extra = "") const {
    return "KTW_REGISTRY_FILE=" + Quote((root_ / "registry.txt").string()) +
           " KTW_PROFILE_ROOT=" + Quote((root_ / "profile").string()) +
           " KTW_NAMED_OBJECTS_DIR=" + Quote((root_ / "objects").string()) +
           " KTW_SIGNING_KEY_FILE=" + Quote(KTW_SETTINGS_SIGNING_KEY_FILE) +
           " KTW_UI_JOURNAL=" + Quote(journal_.string()) + " " + extra + " ";
  }
  fs::path Workbook(const std::string& name, const std::string& options = "") const {
    fs::path book = root_ / name;
    fs::create_directories(book.parent_path());
    int status = 0;
    std::string out = RunShell("/usr/bin/python3 " KTW_SOURCE_DIR "/scripts/make_sample_workbook.py " +
                                   Quote(book.string()) + " " + options,
                               &status);
    EXPECT_EQ(status, 0) << out;
    return book;
  }
  // Runs excel-host as the run command does: installed product, registered add-in, one workbook,
  // one press.
  std::string Press(const fs::path& book, const std::string& control, const std::string& extra = "",
                    const std::string& install = KTW_CONVERTER_INSTALL_DIR) const {
    return "env " + Environment(extra) + Quote(KTW_EXCEL_HOST) + " --install " + Quote(install) +
           " --register --workbook " + Quote(book.string()) + " --press " + control;
  }
  // The same on a machine where the product is installed and the add-in registered already.
  std::string PressInstalled(const fs::path& book, const std::string& control) const {
    return "env " + Environment() + Quote(KTW_EXCEL_HOST) + " --workbook " + Quote(book.string()) +
           " --press " + control;
  }
  // The settings flags the add-in reads from its settings file at connect.
  void WriteSettings(uint32_t flags) const {
    fs::path folder =
        root_ / "profile/AppData/Roaming/Varne Software/Varne PDF Rivider/Varne Reader PDF Printer";
    fs::create_directories(folder);
    setenv("KTW_SIGNING_KEY_FILE", KTW_SETTINGS_SIGNING_KEY_FILE, 1);
    CBL_DataExchange file;
    file.SetInt("Excel", "Settings", static_cast<int32_t>(flags));
    file.SetInt("Excel", "CustomSettings", 1);
    ASSERT_EQ(file.Save(KtwUtf8ToUtf16((folder / "VarneAddinSetting.xml").string()).c_str()), 1);
  }
  // An install folder with the product's plug-ins and the cloud service's libraries; the ribbon
  // shows the sign-in group only where the service's 32-bit library is installed too.
  fs::path CloudInstall() const {
    const fs::path cloud = KTW_CLOUD_INSTALL_DIR;
    EXPECT_TRUE(fs::is_regular_file(cloud / "KTWSDK64.so") &&
                fs::is_regular_file(cloud / "plugins/OstrelPDFLogin64.so"))
        << "the stand-in cloud install folder is incomplete: '" << cloud.string() << "'";
    const fs::path install = root_ / "install";
    if (fs::exists(install)) return install;
    fs::create_directories(install);
    for (const auto& entry : fs::directory_iterator(KTW_CONVERTER_INSTALL_DIR))
      fs::create_symlink(entry.path(), install / entry.path().filename());
    fs::create_symlink(cloud / "KTWSDK64.so", install / "KTWSDK64.so");
    fs::create_symlink(cloud / "KTWSDK64.so", install / "KTWSDK.dll");
    fs::create_symlink(cloud / "plugins", install / "plugins");
    return install;
  }
  std::string PdfInfo(const fs::path& pdf, const char* options = "") const {
    return RunShell("pdfinfo " + std::string(options) + " " + Quote(pdf.string()));
  }
  void ExpectValidPdf(const fs::path& pdf) const {
    ASSERT_TRUE(fs::is_regular_file(pdf)) << pdf;
    int status = 0;
    std::string check = RunShell("qpdf --check " + Quote(pdf.string()), &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
  }

  fs::path root_;
  fs::path journal_;
};

}  // namespace road
