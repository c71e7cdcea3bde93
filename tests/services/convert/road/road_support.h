// A stand-in machine for the conversion road: its own registry and profile, the product
// installed in the build's install folder (the stand-in converter), the PDF printer in the
// printer table with its versioned driver file, and a workbook made by make_workbook.py.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/win32/printers.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf16.h"

namespace road {

namespace fs = std::filesystem;

struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs a command line of the test (outside tools) and gathers its standard output and error.
inline CommandResult Run(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string Quote(const fs::path& path) {
  std::string quoted = "'";
  for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// "Key: value" lines of pdfinfo.
inline std::map<std::string, std::string> PdfInfo(const fs::path& pdf) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(Run("pdfinfo " + Quote(pdf)).output);
  std::string line;
  while (std::getline(lines, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t value = line.find_first_not_of(' ', colon + 1);
    fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
  }
  return fields;
}

inline bool QpdfCheckClean(const fs::path& pdf, std::string* output = nullptr) {
  CommandResult check = Run("qpdf --check " + Quote(pdf));
  if (output) *output = check.output;
  return check.status == 0 && check.output.find("No syntax or stream encoding errors") != std::string::npos;
}

inline void SetText(HKEY root, const char16_t* key, const char16_t* name, const std::u16string& text) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * 2));
  RegCloseKey(handle);
}

// The printer's driver file with its version resource, as the stand-in's generator writes it.
inline void WriteVersionedFile(const fs::path& path, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  fs::create_directories(path.parent_path());
  Run("/usr/bin/python3 " +
      Quote(fs::path(KTW_SOURCE_DIR) / "platform/outside/printer/make_printer_driver.py") + " " +
      Quote(path) + " " + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
      std::to_string(d));
}

// A test that needs an outside tool fails, saying what to install, when the tool is missing.
inline std::string MissingTools() {
  std::string missing;
  for (const auto& [tool, package] :
       {std::pair<const char*, const char*>{"soffice", "libreoffice-calc-nogui"},
        {"qpdf", "qpdf"},
        {"pdfinfo", "poppler-utils"},
        {"pdffonts", "poppler-utils"}}) {
    if (Run(std::string("command -v ") + tool).status != 0) missing += std::string(" ") + package;
  }
  return missing.empty() ? missing : "install" + missing + " (bash scripts/setup.sh)";
}

class Machine {
 public:
  // install: the folder registered as the product's install folder.
  explicit Machine(const fs::path& install = KTW_CONVERTER_INSTALL_DIR) {
    char pattern[] = "/tmp/ktw-road-test-XXXXXX";
    root = mkdtemp(pattern);
    setenv("KTW_REGISTRY_FILE", (root / "registry.txt").c_str(), 1);
    setenv("KTW_PROFILE_ROOT", (root / "profile").c_str(), 1);
    setenv("KTW_NAMED_OBJECTS_DIR", (root / "objects").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    fs::create_directories(root / "objects");
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "out");
    setenv("KTW_CONVERTER_JOURNAL", (root / "converter.log").c_str(), 1);
    unsetenv("KTW_CONVERTER_RECORD_DUMP");
    unsetenv("KTW_SOFFICE");
    unsetenv("KTW_CONVERTER_TIMEOUT_MS");
    SetInstallFolder(install);
    KtwSetPrinterInstalled(u"Varne Reader PDF Printer", TRUE);
    WriteVersionedFile(DriverFile(), 9, 1, 2, 3);
  }
  ~Machine() { fs::remove_all(root); }

  void SetInstallFolder(const fs::path& install) {
    SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Varne Software\\Varne Reader", u"InstallPath",
            KtwUtf8ToUtf16(install.string()));
  }
  fs::path DriverFile() const {
    return root / "profile" / "Windows" / "System32" / "spool" / "drivers" / "x64" / "3" / "vrdvpr_drv.dll";
  }
  std::string Journal() const {
    std::ifstream in(root / "converter.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A workbook of the given sheets in the machine's folder; note, when given, heads every sheet.
  fs::path Workbook(int sheets, const std::string& name = "book.xlsx", const std::string& note = "") const {
    fs::path path = root / name;
    Run("/usr/bin/python3 " + Quote(fs::path(KTW_SOURCE_DIR) / "tests/services/convert/make_workbook.py") +
        " " + Quote(path) + " " + std::to_string(sheets) + " 'Quarterly figures'" +
        (note.empty() ? "" : " " + Quote(note)));
    return path;
  }
  // The faults check_pdfa.py finds in a PDF that should be PDF/A-1b ("ok" when none).
  static std::string PdfAFaults(const fs::path& pdf, bool linearized = false) {
    return Run("/usr/bin/python3 " +
               Quote(fs::path(KTW_SOURCE_DIR) / "tests/services/convert/road/check_pdfa.py") + " " +
               Quote(pdf) + (linearized ? " --linearized" : ""))
        .output;
  }

  // The faults check_info_xmp.py finds between a PDF's information dictionary and its XMP.
  static std::string InfoXmpFaults(const fs::path& pdf) {
    return Run("/usr/bin/python3 " +
               Quote(fs::path(KTW_SOURCE_DIR) / "tests/services/convert/road/check_info_xmp.py") + " " +
               Quote(pdf))
        .output;
  }

  fs::path root;
};

}  // namespace road
