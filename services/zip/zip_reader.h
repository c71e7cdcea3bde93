// Extraction of ZIP archives (PKWARE APPNOTE, no ZIP64) from disk into a folder, through a small
// handle-based reader: open, set the base folder, ask for entries by index, extract, close.
// Entry names are cleaned so that an extracted file never lands outside the base folder, and an
// entry whose data does not match its recorded CRC-32 or size fails and is removed; inflating
// stops at the recorded size.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/registry.h"  // FILETIME
#include "platform/win32/types.h"

constexpr int32_t ZipErrNone = 0;
constexpr int32_t ZipErrNoFile = 0x200;
constexpr int32_t ZipErrWrite = 0x400;
constexpr int32_t ZipErrCorrupt = 0x700;  // local header differs from the central record, or a CRC mismatch
constexpr int32_t ZipErrRead = 0x800;
constexpr int32_t ZipErrPassword = 0x1000;
constexpr int32_t ZipErrArgs = 0x10000;
constexpr int32_t ZipErrWrongKind = 0x80000;
constexpr int32_t ZipErrNotReady = 0x1000000;
constexpr int32_t ZipErrInflate = 0x5000000;

struct ZipHandle {
  int32_t kind = 0;  // 1 reading, 2 writing (never made here)
  void* object = nullptr;
};

struct ZipEntryInfo {
  int32_t index = 0;
  WCHAR name[260] = {};
  DWORD attributes = 0;
  FILETIME lastAccessTime = {};
  FILETIME creationTime = {};
  FILETIME lastWriteTime = {};
  int32_t compressedSize = 0;
  int32_t uncompressedSize = 0;
};

// The result of the last handle-level operation of any thread.
int32_t GetZipLastError();

// Null when the file cannot be opened or is not a ZIP archive (ZipLastError says why).
ZipHandle* OpenZipForReading(const std::u16string& archivePath, const char* password);
int32_t SetUnzipBaseFolder(ZipHandle* handle, const std::u16string& folder);
// Index -1 gives the entry count in info.index.
int32_t GetZipEntry(ZipHandle* handle, int32_t index, ZipEntryInfo* info);
// target is relative to the base folder unless it starts with a separator or a drive.
int32_t UnzipZipEntry(ZipHandle* handle, int32_t index, const std::u16string& target);
int32_t CloseZip(ZipHandle* handle);

// Opens, sets the base folder, extracts every entry under its cleaned name, closes. False only
// when there is no archive or it has no entries; a partly extracted archive still answers true.
bool UnzipArchiveToFolder(const std::u16string& archivePath, const std::u16string& folder,
                          const char* password);

// A DOS date and time as a FILETIME of the same (local) clock face.
FILETIME DosDateTimeToFileTime(uint16_t dosDate, uint16_t dosTime);

// The cleaning of entry names: drive letters, leading separators and '..' segments removed.
std::u16string CleanZipEntryName(std::u16string name);
