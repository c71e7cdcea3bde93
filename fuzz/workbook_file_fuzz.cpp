// Feeds arbitrary bytes to the workbook stand-in as a workbook file: its kind is told from the
// content (zip directory, compound file directory and BIFF records), and a package is read whole
// (every XML part checked, sheets read in one pass). Converting through LibreOffice is left out.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/office/workbook_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const fs::path file =
      fs::temp_directory_path() / ("ktw_workbook_fuzz_" + std::to_string(::getpid()));
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  if (WorkbookFileKindOf(file.string()) == EWorkbookFileKind::kPackage) {
    CXlsxPackage package;
    std::string error;
    LoadXlsxPackage(file.string(), package, error);
  }
  std::error_code ignored;
  fs::remove(file, ignored);
  return 0;
}
