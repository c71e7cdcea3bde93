#include "services/zip/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/file_api.h"
#include "platform/win32/path_api.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/utf16.h"

namespace {

std::atomic<int32_t> g_zipLastError{ZipErrNone};

constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr size_t kChunkSize = 16384;
constexpr size_t kMaxPath = 259;
constexpr int64_t kCommentReach = 65535;

uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}
bool IsDriveStart(const std::u16string& text) {
  return text.size() >= 2 && text[1] == u':' &&
         ((text[0] >= u'A' && text[0] <= u'Z') || (text[0] >= u'a' && text[0] <= u'z'));
}
bool IsAbsolute(const std::u16string& text) {
  return (!text.empty() && IsSeparator(text[0])) || IsDriveStart(text);
}

struct CentralRecord {
  uint16_t versionMadeBy = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
  uint16_t commentLength = 0;
  uint32_t externalAttributes = 0;
  uint32_t localOffset = 0;
  std::string name;
};

// The traditional PKWARE cipher of the APPNOTE.
class CZipCipher {
 public:
  explicit CZipCipher(const char* password) {
    for (const char* p = password ? password : ""; *p; ++p) Update(static_cast<uint8_t>(*p));
  }
  uint8_t Decrypt(uint8_t c) {
    uint32_t temp = (m_keys[2] | 2) & 0xFFFFu;
    uint8_t plain = static_cast<uint8_t>(c ^ static_cast<uint8_t>((temp * (temp ^ 1u)) >> 8));
    Update(plain);
    return plain;
  }

 private:
  static uint32_t Crc(uint32_t crc, uint8_t byte) {
    static const z_crc_t* table = get_crc_table();
    return table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  }
  void Update(uint8_t byte) {
    m_keys[0] = Crc(m_keys[0], byte);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
    m_keys[2] = Crc(m_keys[2], static_cast<uint8_t>(m_keys[1] >> 24));
  }
  uint32_t m_keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// The data of the entry being read.
struct CEntryStream {
  ~CEntryStream() {
    if (inflating) inflateEnd(&zs);
  }
  uint64_t position = 0;        // next compressed byte in the file
  uint64_t compressedLeft = 0;  // compressed bytes not yet read
  uint64_t uncompressedLeft = 0;
  uint32_t crc = 0;
  uint32_t expectedCrc = 0;
  uint16_t method = 0;
  bool inflating = false;
  bool finished = false;
  std::unique_ptr<CZipCipher> cipher;
  z_stream zs{};
  std::vector<uint8_t> input;
};

class CZipReader {
 public:
  ~CZipReader() {
    m_entry.reset();
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
  }

  int32_t Open(const std::u16string& path, const char* password) {
    m_file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) return ZipErrNoFile;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(m_file, &size)) return ZipErrNoFile;
    m_fileSize = static_cast<uint64_t>(size.QuadPart);
    if (password) {
      m_password = password;
      m_hasPassword = true;
    }
    WCHAR current[MAX_PATH] = {};
    DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
    if (length > 0 && length < MAX_PATH) SetBase(current);
    return FindDirectory();
  }

  void SetBase(const std::u16string& folder) {
    m_base = folder.substr(0, kMaxPath);
    if (m_base.empty() || !IsSeparator(m_base.back())) m_base.push_back(u'/');
  }

  uint32_t Count() const { return m_count; }

  int32_t Entry(int32_t index, ZipEntryInfo* info) {
    m_entry.reset();
    if (index >= static_cast<int32_t>(m_count) || index < -1) return ZipErrArgs;
    if (index == m_cachedIndex) {
      *info = m_cached;
      return ZipErrNone;
    }
    if (index == -1) {
      *info = ZipEntryInfo();
      info->index = static_cast<int32_t>(m_count);
      return ZipErrNone;
    }
    int32_t result = GoTo(static_cast<uint32_t>(index));
    if (result != ZipErrNone) return result;
    std::vector<uint8_t> localExtra;
    result = CheckLocal(&localExtra);
    if (result != ZipErrNone) return result;

    ZipEntryInfo entry;
    entry.index = index;
    std::u16string name = CleanZipEntryName(KtwUtf8ToUtf16(m_record.name.substr(0, kMaxPath)));
    KtwCopyWide(entry.name, 260, name);
    entry.attributes = Attributes();
    FILETIME local = DosDateTimeToFileTime(m_record.dosDate, m_record.dosTime);
    FILETIME utc = local;
    LocalFileTimeToFileTime(&local, &utc);
    entry.lastAccessTime = entry.creationTime = entry.lastWriteTime = utc;
    ReadExtendedTimes(localExtra, &entry);
    entry.compressedSize = static_cast<int32_t>(m_record.compressedSize);
    entry.uncompressedSize = static_cast<int32_t>(m_record.uncompressedSize);
    m_cached = entry;
    m_cachedIndex = index;
    *info = entry;
    return ZipErrNone;
  }

  int32_t Extract(int32_t index, const std::u16string& target) {
    m_entry.reset();
    if (index < 0 || index >= static_cast<int32_t>(m_count)) return ZipErrArgs;
    ZipEntryInfo info;
    int32_t result = Entry(index, &info);
    if (result != ZipErrNone) return result;
    if (info.attributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (IsAbsolute(target)) {
        EnsureFolderPath(u"", target);
      } else {
        EnsureFolderPath(m_base, target);
      }
      return ZipErrNone;
    }
    size_t cut = target.find_last_of(u"\\/");
    std::u16string folderPart = cut == std::u16string::npos ? std::u16string() : target.substr(0, cut + 1);
    std::u16string fileName = cut == std::u16string::npos ? target : target.substr(cut + 1);
    std::u16string full;
    if (IsAbsolute(folderPart)) {
      EnsureFolderPath(u"", folderPart);
      full = folderPart + fileName;
    } else {
      EnsureFolderPath(m_base, folderPart);
      full = m_base + folderPart + fileName;
    }
    if (full.size() > kMaxPath || fileName.empty()) return ZipErrNoFile;
    HANDLE out =
        CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, info.attributes, nullptr);
    if (out == INVALID_HANDLE_VALUE) return ZipErrNoFile;

    result = OpenEntryData();
    std::vector<uint8_t> chunk(kChunkSize);
    while (result == ZipErrNone) {
      size_t produced = 0;
      result = ReadEntryData(chunk.data(), chunk.size(), &produced);
      if (result != ZipErrNone || produced == 0) break;
      DWORD written = 0;
      if (!WriteFile(out, chunk.data(), static_cast<DWORD>(produced), &written, nullptr) ||
          written != produced)
        result = ZipErrWrite;
    }
    if (result == ZipErrNone && !m_entry->finished) result = ZipErrInflate;
    if (result == ZipErrNone && m_entry->crc != m_entry->expectedCrc) result = ZipErrCorrupt;
    // A wrong password passes the one-byte check once in 256 times and then decrypts to noise
    // that does not inflate or match its checksum: it is still the password that is wrong.
    const bool noise = m_entry && m_entry->cipher && (result == ZipErrCorrupt || result == ZipErrInflate);
    if (noise) result = ZipErrPassword;
    m_entry.reset();
    if (result == ZipErrCorrupt || noise) {
      // Bytes that do not match their checksum are never left behind to be run or opened.
      CloseHandle(out);
      DeleteFileW(full.c_str());
      return result;
    }
    if (result == ZipErrNone) SetFileTime(out, &info.creationTime, &info.lastAccessTime, &info.lastWriteTime);
    CloseHandle(out);
    if (result == ZipErrNone && (info.attributes & FILE_ATTRIBUTE_READONLY))
      SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_READONLY);
    return result;
  }

  static void EnsureFolderPath(const std::u16string& base, const std::u16string& folder) {
    std::u16string root = base.substr(0, 260);
    if (!root.empty() && IsSeparator(root.back())) root.pop_back();
    if (!root.empty() && GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES)
      CreateDirectoryW(root.c_str(), nullptr);
    std::u16string part = folder;
    while (!part.empty() && IsSeparator(part.back())) part.pop_back();
    if (part.empty()) return;
    size_t cut = part.find_last_of(u"\\/");
    if (cut != std::u16string::npos && cut != 0) EnsureFolderPath(base, part.substr(0, cut));
    std::u16string full = root.empty() ? part : root + u"/" + part;
    if (GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(full.c_str(), nullptr);
  }

 private:
  bool ReadAt(uint64_t offset, void* buffer, size_t size) {
    if (offset > m_fileSize || size > m_fileSize - offset) return false;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(m_file, to, nullptr, FILE_BEGIN)) return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
      DWORD got = 0;
      if (!ReadFile(m_file, out, static_cast<DWORD>(size), &got, nullptr) || got == 0) return false;
      out += got;
      size -= got;
    }
    return true;
  }

  int32_t FindDirectory() {
    if (m_fileSize < 22) return ZipErrNoFile;
    uint64_t reach = std::min<uint64_t>(m_fileSize, kCommentReach + 22);
    std::vector<uint8_t> tail(static_cast<size_t>(reach));
    if (!ReadAt(m_fileSize - reach, tail.data(), tail.size())) return ZipErrNoFile;
    int64_t found = -1;
    for (int64_t i = static_cast<int64_t>(tail.size()) - 22; i >= 0; --i) {
      if (Get32(&tail[static_cast<size_t>(i)]) == kEndSignature) {
        found = i;
        break;
      }
    }
    if (found < 0) return ZipErrNoFile;
    const uint8_t* end = &tail[static_cast<size_t>(found)];
    uint64_t position = m_fileSize - reach + static_cast<uint64_t>(found);
    uint16_t disk = Get16(end + 4), directoryDisk = Get16(end + 6);
    uint16_t entriesHere = Get16(end + 8), entries = Get16(end + 10);
    uint32_t size = Get32(end + 12), offset = Get32(end + 16);
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries) return ZipErrNoFile;
    if (position < static_cast<uint64_t>(offset) + size) return ZipErrNoFile;
    m_before = position - (static_cast<uint64_t>(offset) + size);
    m_count = entries;
    m_directoryStart = m_before + offset;
    m_directoryEnd = m_directoryStart + size;
    return ZipErrNone;
  }

  // Decodes the central record at m_recordPosition.
  int32_t DecodeRecord() {
    uint8_t fixed[46];
    if (m_recordPosition + 46 > m_directoryEnd || !ReadAt(m_recordPosition, fixed, 46)) return ZipErrCorrupt;
    if (Get32(fixed) != kCentralSignature) return ZipErrCorrupt;
    CentralRecord r;
    r.versionMadeBy = Get16(fixed + 4);
    r.flags = Get16(fixed + 8);
    r.method = Get16(fixed + 10);
    r.dosTime = Get16(fixed + 12);
    r.dosDate = Get16(fixed + 14);
    r.crc = Get32(fixed + 16);
    r.compressedSize = Get32(fixed + 20);
    r.uncompressedSize = Get32(fixed + 24);
    r.nameLength = Get16(fixed + 28);
    r.extraLength = Get16(fixed + 30);
    r.commentLength = Get16(fixed + 32);
    r.externalAttributes = Get32(fixed + 38);
    r.localOffset = Get32(fixed + 42);
    r.name.resize(r.nameLength);
    if (r.nameLength && !ReadAt(m_recordPosition + 46, r.name.data(), r.nameLength)) return ZipErrRead;
    m_record = std::move(r);
    return ZipErrNone;
  }

  int32_t GoTo(uint32_t index) {
    if (!m_recordValid || index < m_recordIndex) {
      m_recordIndex = 0;
      m_recordPosition = m_directoryStart;
      m_recordValid = true;
      int32_t result = DecodeRecord();
      if (result != ZipErrNone) {
        m_recordValid = false;
        return result;
      }
    }
    while (m_recordIndex < index) {
      m_recordPosition += 46ull + m_record.nameLength + m_record.extraLength + m_record.commentLength;
      ++m_recordIndex;
      int32_t result = DecodeRecord();
      if (result != ZipErrNone) {
        m_recordValid = false;
        return result;
      }
    }
    return ZipErrNone;
  }

  int32_t CheckLocal(std::vector<uint8_t>* extra) {
    uint8_t fixed[30];
    uint64_t at = m_before + m_record.localOffset;
    if (!ReadAt(at, fixed, 30)) return ZipErrCorrupt;
    if (Get32(fixed) != kLocalSignature) return ZipErrCorrupt;
    uint16_t method = Get16(fixed + 8);
    if (method != m_record.method || (method != 0 && method != 8)) return ZipErrCorrupt;
    if (!(m_record.flags & 0x8)) {
      if (Get32(fixed + 14) != m_record.crc || Get32(fixed + 18) != m_record.compressedSize ||
          Get32(fixed + 22) != m_record.uncompressedSize)
        return ZipErrCorrupt;
    }
    uint16_t nameLength = Get16(fixed + 26), extraLength = Get16(fixed + 28);
    if (nameLength != m_record.nameLength) return ZipErrCorrupt;
    extra->resize(extraLength);
    if (extraLength && !ReadAt(at + 30 + nameLength, extra->data(), extraLength)) return ZipErrRead;
    m_dataStart = at + 30 + nameLength + extraLength;
    return ZipErrNone;
  }

  DWORD Attributes() const {
    unsigned host = m_record.versionMadeBy >> 8;
    DWORD result = 0;
    if (host == 0 || host == 7 || host == 11 || host == 14) {
      uint8_t dos = static_cast<uint8_t>(m_record.externalAttributes & 0xFF);
      if (dos & 0x01) result |= FILE_ATTRIBUTE_READONLY;
      if (dos & 0x02) result |= FILE_ATTRIBUTE_HIDDEN;
      if (dos & 0x04) result |= FILE_ATTRIBUTE_SYSTEM;
      if (dos & 0x10) result |= FILE_ATTRIBUTE_DIRECTORY;
      if (dos & 0x20) result |= FILE_ATTRIBUTE_ARCHIVE;
    } else {
      if (m_record.externalAttributes & (1u << 30)) result |= FILE_ATTRIBUTE_DIRECTORY;
      if (!(m_record.externalAttributes & (1u << 23))) result |= FILE_ATTRIBUTE_READONLY;
      result |= FILE_ATTRIBUTE_ARCHIVE;
    }
    return result;
  }

  static void ReadExtendedTimes(const std::vector<uint8_t>& extra, ZipEntryInfo* entry) {
    if (extra.size() <= 4) return;
    size_t at = 0;
    while (extra.size() - at >= 4) {
      uint16_t id = Get16(&extra[at]), size = Get16(&extra[at + 2]);
      size_t data = at + 4;
      if (size > extra.size() - data) break;
      if (id == 0x5455 && size >= 1) {
        uint8_t flags = extra[data];
        size_t field = data + 1;
        FILETIME* targets[3] = {&entry->lastWriteTime, &entry->lastAccessTime, &entry->creationTime};
        for (int bit = 0; bit < 3; ++bit) {
          if (!(flags & (1 << bit))) continue;
          if (field + 4 > data + size) break;
          int32_t seconds = static_cast<int32_t>(Get32(&extra[field]));
          field += 4;
          uint64_t ticks = (static_cast<int64_t>(seconds) + 11644473600LL) * 10000000ULL;
          targets[bit]->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
          targets[bit]->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
        }
      }
      at = data + size;
    }
  }

  int32_t OpenEntryData() {
    auto entry = std::make_unique<CEntryStream>();
    entry->position = m_dataStart;
    entry->compressedLeft = m_record.compressedSize;
    entry->uncompressedLeft = m_record.uncompressedSize;
    entry->expectedCrc = m_record.crc;
    entry->method = m_record.method;
    if (m_record.flags & 0x1) {
      // The check byte is one byte: tried without a password, one archive in 256 would seem to
      // open with the empty one.
      if (!m_hasPassword) {
        m_entry = std::move(entry);
        return ZipErrPassword;
      }
      entry->cipher = std::make_unique<CZipCipher>(m_hasPassword ? m_password.c_str() : "");
      uint8_t header[12];
      if (entry->compressedLeft < 12 || !ReadAt(entry->position, header, 12)) return ZipErrInflate;
      uint8_t last = 0;
      for (uint8_t byte : header) last = entry->cipher->Decrypt(byte);
      uint8_t check = (m_record.flags & 0x8) ? static_cast<uint8_t>(m_record.dosTime >> 8)
                                             : static_cast<uint8_t>(m_record.crc >> 24);
      if (last != check) {
        m_entry = std::move(entry);
        return ZipErrPassword;
      }
      entry->position += 12;
      entry->compressedLeft -= 12;
    }
    // Stored data is its own length: a record that says otherwise is not to be trusted.
    if (entry->method == 0 && entry->compressedLeft != entry->uncompressedLeft) return ZipErrCorrupt;
    if (entry->method == 8) {
      if (inflateInit2(&entry->zs, -MAX_WBITS) != Z_OK) return ZipErrInflate;
      entry->inflating = true;
    }
    if (entry->uncompressedLeft == 0 && entry->method == 0) entry->finished = true;
    m_entry = std::move(entry);
    return ZipErrNone;
  }

  int32_t ReadEntryData(uint8_t* out, size_t capacity, size_t* produced) {
    *produced = 0;
    CEntryStream& e = *m_entry;
    if (e.finished) return ZipErrNone;
    if (e.method == 0) {
      size_t take =
          static_cast<size_t>(std::min<uint64_t>(capacity, std::min(e.compressedLeft, e.uncompressedLeft)));
      if (take == 0) return ZipErrInflate;
      if (!ReadAt(e.position, out, take)) return ZipErrInflate;
      if (e.cipher)
        for (size_t i = 0; i < take; ++i) out[i] = e.cipher->Decrypt(out[i]);
      e.position += take;
      e.compressedLeft -= take;
      e.uncompressedLeft -= take;
      if (e.uncompressedLeft == 0) e.finished = true;
      e.crc = static_cast<uint32_t>(crc32(e.crc, out, static_cast<uInt>(take)));
      *produced = take;
      return ZipErrNone;
    }
    {
      // Inflating never runs past the size the record declares: one byte beyond it is room
      // enough to see that the data is longer, and the entry then fails (a few bytes of data
      // could otherwise fill the disk).
      const size_t room = static_cast<size_t>(std::min<uint64_t>(capacity, e.uncompressedLeft + 1));
      e.zs.next_out = out;
      e.zs.avail_out = static_cast<uInt>(room);
      while (e.zs.avail_out > 0 && !e.finished) {
        if (e.zs.avail_in == 0) {
          size_t take = static_cast<size_t>(std::min<uint64_t>(kChunkSize, e.compressedLeft));
          if (take == 0) return ZipErrInflate;  // the data ended before the stream did
          e.input.resize(take);
          if (!ReadAt(e.position, e.input.data(), take)) return ZipErrInflate;
          if (e.cipher)
            for (uint8_t& byte : e.input) byte = e.cipher->Decrypt(byte);
          e.position += take;
          e.compressedLeft -= take;
          e.zs.next_in = e.input.data();
          e.zs.avail_in = static_cast<uInt>(take);
        }
        int status = inflate(&e.zs, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
          e.finished = true;
        } else if (status != Z_OK) {
          return ZipErrInflate;
        }
      }
      size_t made = room - e.zs.avail_out;
      if (made > e.uncompressedLeft) return ZipErrCorrupt;
      e.uncompressedLeft -= made;
      // A stream that ends short of the declared size is as damaged as one that runs past it.
      if (e.finished && e.uncompressedLeft != 0) return ZipErrCorrupt;
      *produced = made;
      e.crc = static_cast<uint32_t>(crc32(e.crc, out, static_cast<uInt>(made)));
      return ZipErrNone;
    }
  }

  HANDLE m_file = INVALID_HANDLE_VALUE;
  uint64_t m_fileSize = 0;
  uint64_t m_before = 0;
  uint64_t m_directoryStart = 0;
  uint64_t m_directoryEnd = 0;
  uint32_t m_count = 0;
  uint64_t m_recordPosition = 0;
  uint32_t m_recordIndex = 0;
  bool m_recordValid = false;
  CentralRecord m_record;
  uint64_t m_dataStart = 0;
  std::unique_ptr<CEntryStream> m_entry;
  std::string m_password;
  bool m_hasPassword = false;
  std::u16string m_base;
  ZipEntryInfo m_cached;
  int32_t m_cachedIndex = -2;
};

int32_t Store(int32_t result) {
  g_zipLastError = result;
  return result;
}

CZipReader* ReaderOf(ZipHandle* handle, int32_t* error) {
  if (!handle) {
    *error = ZipErrArgs;
    return nullptr;
  }
  if (handle->kind != 1) {
    *error = ZipErrWrongKind;
    return nullptr;
  }
  return static_cast<CZipReader*>(handle->object);
}

bool HasDotDotSegment(const std::u16string& name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of(u"\\/", start);
    if (end == std::u16string::npos) end = name.size();
    if (name.compare(start, end - start, u"..") == 0) return true;
    start = end + 1;
  }
  return false;
}

bool StartsWithDotDotSegment(const std::u16string& name) {
  return name.size() >= 3 && name[0] == u'.' && name[1] == u'.' && IsSeparator(name[2]);
}

}  // namespace

int32_t GetZipLastError() {
  return g_zipLastError;
}

FILETIME DosDateTimeToFileTime(uint16_t dosDate, uint16_t dosTime) {
  int year = 1980 + (dosDate >> 9), month = (dosDate >> 5) & 0x0F, day = dosDate & 0x1F;
  int hour = dosTime >> 11, minute = (dosTime >> 5) & 0x3F, second = 2 * (dosTime & 0x1F);
  // An impossible date or time is clamped into range rather than refused.
  if (month < 1) month = 1;
  if (month > 12) month = 12;
  if (day < 1) day = 1;
  if (hour > 23) hour = 23;
  if (minute > 59) minute = 59;
  if (second > 59) second = 59;
  // Days since 1601-01-01 by the civil-from-days rule.
  int y = year - (month <= 2 ? 1 : 0);
  int era = y / 400;
  int yoe = y - era * 400;
  int mp = (month + 9) % 12;
  int doy = (153 * mp + 2) / 5 + day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  long long daysSince0 = static_cast<long long>(era) * 146097 + doe;
  // Days from 0000-03-01 to 1601-01-01.
  constexpr long long kOriginTo1601 = 584694;
  long long days = daysSince0 - kOriginTo1601;
  unsigned long long ticks =
      static_cast<unsigned long long>(((days * 24 + hour) * 60 + minute) * 60 + second) * 10000000ULL;
  FILETIME result;
  result.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  result.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return result;
}

std::u16string CleanZipEntryName(std::u16string name) {
  static const char16_t* kSegments[] = {u"\\..\\", u"\\../", u"/../", u"/..\\"};
  bool changed = true;
  while (changed) {
    changed = false;
    if (IsDriveStart(name)) {
      name.erase(0, 2);
      changed = true;
    }
    if (!name.empty() && IsSeparator(name[0])) {
      name.erase(0, 1);
      changed = true;
    }
    size_t last = std::u16string::npos;
    for (const char16_t* segment : kSegments) {
      size_t at = name.rfind(segment);
      if (at != std::u16string::npos && (last == std::u16string::npos || at > last)) last = at;
    }
    if (last != std::u16string::npos) {
      name.erase(0, last + 4);
      changed = true;
    }
    if (StartsWithDotDotSegment(name)) {
      name.erase(0, 3);
      changed = true;
    }
  }
  return name;
}

ZipHandle* OpenZipForReading(const std::u16string& archivePath, const char* password) {
  auto reader = std::make_unique<CZipReader>();
  int32_t result = reader->Open(archivePath, password);
  Store(result);
  if (result != ZipErrNone) return nullptr;
  ZipHandle* handle = new ZipHandle;
  handle->kind = 1;
  handle->object = reader.release();
  return handle;
}

int32_t SetUnzipBaseFolder(ZipHandle* handle, const std::u16string& folder) {
  int32_t error = ZipErrNone;
  CZipReader* reader = ReaderOf(handle, &error);
  if (!reader) return Store(error);
  reader->SetBase(folder);
  return Store(ZipErrNone);
}

int32_t GetZipEntry(ZipHandle* handle, int32_t index, ZipEntryInfo* info) {
  int32_t error = ZipErrNone;
  CZipReader* reader = ReaderOf(handle, &error);
  if (!reader) return Store(error);
  if (!info) return Store(ZipErrArgs);
  return Store(reader->Entry(index, info));
}

int32_t UnzipZipEntry(ZipHandle* handle, int32_t index, const std::u16string& target) {
  int32_t error = ZipErrNone;
  CZipReader* reader = ReaderOf(handle, &error);
  if (!reader) return Store(error);
  return Store(reader->Extract(index, target));
}

int32_t CloseZip(ZipHandle* handle) {
  if (!handle) return Store(ZipErrArgs);
  if (handle->kind == 1) {
    delete static_cast<CZipReader*>(handle->object);
  } else if (handle->kind != 2) {
    return Store(ZipErrWrongKind);
  }
  delete handle;
  return Store(ZipErrNone);
}

bool UnzipArchiveToFolder(const std::u16string& archivePath, const std::u16string& folder,
                          const char* password) {
  ZipHandle* handle = OpenZipForReading(archivePath, password);
  if (!handle) return false;
  SetUnzipBaseFolder(handle, folder);
  ZipEntryInfo count;
  int32_t n = GetZipEntry(handle, -1, &count) == ZipErrNone ? count.index : 0;
  for (int32_t i = 0; i < n; ++i) {
    ZipEntryInfo info;
    if (GetZipEntry(handle, i, &info) != ZipErrNone) continue;
    std::u16string name(info.name);
    // The cleaned name is relative and free of '..' segments; one that is not is skipped.
    if (name.empty() || IsAbsolute(name) || HasDotDotSegment(name)) continue;
    UnzipZipEntry(handle, i, name);
  }
  CloseZip(handle);
  return n > 0;
}
