// Feeds arbitrary bytes to the ZIP reader as an archive file: every entry is asked for and
// extracted into a scratch folder of the process, which is emptied after each input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/utf16.h"
#include "services/zip/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const fs::path scratch = fs::temp_directory_path() / ("ktw_zip_fuzz_" + std::to_string(::getpid()));
  std::error_code ignored;
  fs::create_directories(scratch, ignored);
  const fs::path archive = scratch / "input.zip";
  const fs::path out = scratch / "out";
  {
    std::ofstream file(archive, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ZipHandle* handle = OpenZipForReading(KtwUtf8ToUtf16(archive.string()), size % 2 ? "pw" : nullptr);
  if (handle) {
    SetUnzipBaseFolder(handle, KtwUtf8ToUtf16(out.string()));
    ZipEntryInfo info;
    int32_t count = GetZipEntry(handle, -1, &info) == ZipErrNone ? info.index : 0;
    for (int32_t i = 0; i < count && i < 64; ++i) {
      if (GetZipEntry(handle, i, &info) != ZipErrNone) continue;
      std::u16string name(info.name);
      if (!name.empty() && CleanZipEntryName(name) == name) UnzipZipEntry(handle, i, name);
    }
    CloseZip(handle);
  }
  for (auto& item : fs::recursive_directory_iterator(out, ignored))
    fs::permissions(item.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(out, ignored);
  return 0;
}
