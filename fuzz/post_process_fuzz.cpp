// Runs the post-processing the driver applies to every converted file over arbitrary bytes:
// the identity read-back, the tag stripping and the linearization, each reading and replacing
// the file at the output path as on the add-in's road (the plug-in step is skipped: it is an
// outside library).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/utf16.h"
#include "services/convert/post_process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One file for the process, in the temporary folder, so that parallel runs do not meet.
  static const std::string path = (std::filesystem::temp_directory_path() /
                                   ("ktw_post_process_fuzz_" + std::to_string(getpid()) + ".pdf"))
                                      .string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) return 0;
  }
  ConvertSettings settings;
  KtwCopyWide(settings.szOutputPath, 260, KtwUtf8ToUtf16(path));
  settings.dwFlags = kSettingsLinearize | kSettingsSkipPlugin;
  WCHAR identity[2 * kIdentityHalfUnits] = {};
  PostProcessPdf(&settings, false, true, nullptr, 0, 0, nullptr, identity);
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return 0;
}
