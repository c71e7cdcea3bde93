#include "platform/office/workbook_file.h"

#include <stdlib.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "platform/office/excel_messages.h"
#include "platform/office/office_com_util.h"
#include "platform/win32/process_api.h"

namespace {

constexpr unsigned char kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr int64_t kDefaultTimeoutMs = 120000;

uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Get16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Just enough of a compound file (the container of .xls files and of encrypted packages) to list
// its streams and read the start of one. Chains are bounded by the file's sector count, so a
// damaged file ends the walk rather than looping.
class CCompoundFile {
 public:
  bool Open(const std::string& path) {
    m_in.open(path, std::ios::binary | std::ios::ate);
    if (!m_in) return false;
    m_fileSize = static_cast<size_t>(m_in.tellg());
    unsigned char header[512];
    if (m_fileSize < 512 || !ReadAt(0, header, 512) || std::memcmp(header, kCompoundSignature, 8) != 0)
      return false;
    const uint16_t shift = Get16(header + 0x1E);
    if (shift != 9 && shift != 12) return false;
    m_sectorSize = size_t{1} << shift;
    m_sectors = m_fileSize / m_sectorSize;  // the header is sector -1
    m_cutoff = Get32(header + 0x38);
    // The allocation table's sectors: 109 in the header, the rest in a chain of DIFAT sectors.
    std::vector<uint32_t> fatSectors;
    for (int i = 0; i < 109; ++i) fatSectors.push_back(Get32(header + 0x4C + 4 * i));
    uint32_t difat = Get32(header + 0x44);
    for (size_t hops = 0; difat < kMaxRegular && hops < m_sectors; ++hops) {
      const unsigned char* sector = Sector(difat);
      if (!sector) break;
      // The allocation table of a file is at most 4 bytes for each of its sectors.
      if (fatSectors.size() > m_sectors / (m_sectorSize / 4) + 1) break;
      const size_t perSector = m_sectorSize / 4 - 1;
      for (size_t i = 0; i < perSector; ++i) fatSectors.push_back(Get32(sector + 4 * i));
      difat = Get32(sector + 4 * perSector);
    }
    for (uint32_t s : fatSectors) {
      if (s >= kMaxRegular || m_fat.size() >= m_sectors) continue;
      const unsigned char* sector = Sector(s);
      if (!sector) continue;
      for (size_t i = 0; i < m_sectorSize / 4; ++i) m_fat.push_back(Get32(sector + 4 * i));
    }
    std::string directory = ReadChain(Get32(header + 0x30), SIZE_MAX);
    for (size_t at = 0; at + 128 <= directory.size(); at += 128) {
      const auto* entry = reinterpret_cast<const unsigned char*>(directory.data() + at);
      const uint16_t nameBytes = Get16(entry + 64);
      Stream stream;
      for (size_t i = 0; i + 2 <= nameBytes && i < 62; i += 2) {
        char16_t unit = static_cast<char16_t>(Get16(entry + i));
        if (unit == 0) break;
        stream.name.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
      }
      stream.type = entry[66];
      stream.start = Get32(entry + 116);
      stream.size = Get32(entry + 120);
      m_streams.push_back(stream);
    }
    return !m_streams.empty();
  }

  bool Has(const std::string& name) const { return Find(name) != nullptr; }

  // The first `limit` bytes of a stream kept in regular sectors; empty for one in the mini
  // stream (small streams, which the checks here do not need).
  std::string Read(const std::string& name, size_t limit) const {
    const auto* stream = Find(name);
    if (!stream || stream->size < m_cutoff) return {};
    return ReadChain(stream->start, std::min<size_t>(limit, stream->size));
  }

 private:
  static constexpr uint32_t kMaxRegular = 0xFFFFFFFA;
  struct Stream {
    std::string name;
    int type = 0;
    uint32_t start = 0;
    uint32_t size = 0;
  };
  bool ReadAt(size_t at, unsigned char* out, size_t size) const {
    m_in.clear();
    m_in.seekg(static_cast<std::streamoff>(at));
    m_in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
    return static_cast<size_t>(m_in.gcount()) == size;
  }
  // The sector's bytes, read from the file (valid until the next call); null past the end.
  const unsigned char* Sector(uint32_t index) const {
    const size_t at = (static_cast<size_t>(index) + 1) * m_sectorSize;
    m_sector.resize(m_sectorSize);
    if (at + m_sectorSize > m_fileSize || !ReadAt(at, m_sector.data(), m_sectorSize)) return nullptr;
    return m_sector.data();
  }
  std::string ReadChain(uint32_t sector, size_t limit) const {
    std::string out;
    for (size_t hops = 0; sector < kMaxRegular && hops < m_sectors && out.size() < limit; ++hops) {
      const unsigned char* data = Sector(sector);
      if (!data) break;
      out.append(reinterpret_cast<const char*>(data), std::min(m_sectorSize, limit - out.size()));
      sector = sector < m_fat.size() ? m_fat[sector] : kMaxRegular;
    }
    return out;
  }
  const Stream* Find(const std::string& name) const {
    for (const auto& s : m_streams)
      if (s.type == 2 && s.name == name) return &s;
    return nullptr;
  }

  // The file is read a sector at a time: an .xls can be large, and only its directory and the
  // start of one stream are looked at.
  mutable std::ifstream m_in;
  mutable std::vector<unsigned char> m_sector;
  size_t m_fileSize = 0;
  size_t m_sectorSize = 512;
  size_t m_sectors = 0;
  uint32_t m_cutoff = 4096;
  std::vector<uint32_t> m_fat;
  std::vector<Stream> m_streams;
};

// A BIFF workbook stream whose global records carry FILEPASS is encrypted: only its record
// headers can be read without the password.
bool HasFilePass(const std::string& stream) {
  constexpr uint16_t kFilePass = 0x002F, kEof = 0x000A;
  size_t at = 0;
  for (int records = 0; at + 4 <= stream.size() && records < 4096; ++records) {
    const auto* p = reinterpret_cast<const unsigned char*>(stream.data() + at);
    const uint16_t type = Get16(p), length = Get16(p + 2);
    if (type == kFilePass) return true;
    if (type == kEof) return false;
    at += 4u + length;
  }
  return false;
}

std::string EntryText(zip_t* zip, const char* name, size_t limit) {
  zip_file_t* file = zip_fopen(zip, name, 0);
  if (!file) return {};
  std::string text(limit, '\0');
  zip_int64_t got = zip_fread(file, text.data(), limit);
  zip_fclose(file);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

EWorkbookFileKind ZipKindOf(const std::string& path) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  // A package that libzip cannot read is left to the package reader, which says what is wrong.
  if (!zip) return EWorkbookFileKind::kPackage;
  EWorkbookFileKind kind = EWorkbookFileKind::kUnknown;
  if (zip_name_locate(zip, "xl/workbook.xml", 0) >= 0) {
    kind = EWorkbookFileKind::kPackage;
  } else if (zip_name_locate(zip, "xl/workbook.bin", 0) >= 0) {
    kind = EWorkbookFileKind::kBinaryPackage;
  } else if (EntryText(zip, "mimetype", 128).rfind("application/vnd.oasis.opendocument.spreadsheet", 0) ==
             0) {
    // An encrypted OpenDocument file says so in its manifest, beside each encrypted entry.
    kind = EntryText(zip, "META-INF/manifest.xml", 1 << 20).find("encryption-data") != std::string::npos
               ? EWorkbookFileKind::kEncrypted
               : EWorkbookFileKind::kOpenDocument;
  } else if (zip_name_locate(zip, "[Content_Types].xml", 0) >= 0) {
    kind = EWorkbookFileKind::kPackage;  // a package without its workbook part: the reader says so
  }
  zip_discard(zip);
  return kind;
}

std::string FileNameOf(const std::string& path) {
  return path.substr(KtwLastPathSeparator(path) + 1);
}

// A file by its UTF-8 name, for std::filesystem (which takes a plain string on Windows in the
// ANSI code page).
std::filesystem::path FsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A private folder of the temporary folder, removed with everything in it when it goes.
class CPrivateFolder {
 public:
  CPrivateFolder() {
#ifdef _WIN32
    // The temporary folder lies in the user's own profile, which Windows keeps from other users;
    // a name that is taken already is never shared, another is tried.
    std::error_code failed;
    const std::u8string temp = std::filesystem::temp_directory_path(failed).u8string();
    if (failed || temp.empty()) return;
    std::string root(temp.begin(), temp.end());
    while (root.size() > 3 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
    std::random_device random;
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
      char name[32];
      std::snprintf(name, sizeof name, "/ktw-open-%08x%04x", random(), random() & 0xFFFFu);
      if (std::filesystem::create_directory(FsPath(root + name), failed) && !failed) m_path = root + name;
    }
#else
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ktw-open-XXXXXX";
    if (::mkdtemp(pattern.data())) m_path = pattern;
#endif
  }
  ~CPrivateFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(FsPath(m_path), ignored);
  }
  const std::string& Path() const {
    return m_path;
  }

 private:
  std::string m_path;
};

// The LibreOffice program: KTW_SOFFICE, else the one on PATH; from Windows under Wine the
// machine's own Linux program, which is given the Unix paths of the files.
std::string LibreOfficeProgram() {
  const char* program = std::getenv("KTW_SOFFICE");
  if (program && *program) return program;
#ifdef _WIN32
  return KtwRunsUnderWine() ? "/usr/bin/soffice" : "soffice.exe";
#else
  return "soffice";
#endif
}

// Opens a copy of the workbook that LibreOffice converted to .xlsx. LibreOffice names its result
// after its input, and keeps lock files beside it: a private copy keeps both names plain and the
// lock files out of the user's folder.
bool OpenConverted(const std::string& path, const char* extension, CXlsxPackage& package,
                   std::string& error) {
  const std::string name = FileNameOf(path);
  CPrivateFolder folder;
  if (folder.Path().empty()) {
    error = "'" + name + "' could not be opened: no private temporary folder for its conversion";
    return false;
  }
  const std::string input = folder.Path() + "/workbook" + extension;
  std::error_code failed;
  std::filesystem::copy_file(FsPath(path), FsPath(input), failed);
  if (failed) {
    error = "'" + name + "' cannot be accessed: " + failed.message();
    return false;
  }
  const std::string program = LibreOfficeProgram();
  // LibreOffice takes the profile as a file URL: "file:///tmp/..." or "file:///C:/Users/...".
  std::string profileUrl = KtwPathForProgram(program, folder.Path() + "/profile");
  for (char& c : profileUrl)
    if (c == '\\') c = '/';
  if (profileUrl.empty() || profileUrl.front() != '/') profileUrl.insert(profileUrl.begin(), '/');
  const char* bound = std::getenv("KTW_OFFICE_OPEN_TIMEOUT_MS");
  const int64_t timeoutMs = bound && std::atoll(bound) > 0 ? std::atoll(bound) : kDefaultTimeoutMs;
  const std::vector<std::string> args = {program,
                                         "-env:UserInstallation=file://" + profileUrl,
                                         "--headless",
                                         "--invisible",
                                         "--norestore",
                                         "--nologo",
                                         "--nolockcheck",
                                         "--nodefault",
                                         "--convert-to",
                                         "xlsx:Calc MS Excel 2007 XML",
                                         "--outdir",
                                         KtwPathForProgram(program, folder.Path() + "/out"),
                                         KtwPathForProgram(program, input)};
  std::string why;
  if (!KtwRunProgramBounded(args, folder.Path() + "/soffice.log", timeoutMs, "LibreOffice", why)) {
    error = "'" + name + "' could not be converted to .xlsx to be opened: " + why +
            (why.find("could not be started") != std::string::npos
                 ? " (bash scripts/setup.sh installs LibreOffice)"
             : why.find("did not finish") != std::string::npos ? " (KTW_OFFICE_OPEN_TIMEOUT_MS)"
                                                               : "");
    return false;
  }
  const std::string converted = folder.Path() + "/out/workbook.xlsx";
  // LibreOffice ends well without writing anything when it cannot read its input.
  if (!std::filesystem::is_regular_file(FsPath(converted), failed)) {
    error = ExcelCannotOpenMessage(name, false);
    return false;
  }
  return LoadXlsxPackage(converted, package, error, name);
}

}  // namespace

EWorkbookFileKind WorkbookFileKindOf(const std::string& path) {
  std::error_code failed;
  if (!std::filesystem::exists(path, failed) && !failed) return EWorkbookFileKind::kMissing;
  std::ifstream in(path, std::ios::binary);
  if (!in || std::filesystem::is_directory(path, failed)) return EWorkbookFileKind::kUnreadable;
  unsigned char head[8] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const std::streamsize got = in.gcount();
  in.close();
  if (got >= 4 && head[0] == 'P' && head[1] == 'K' &&
      ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6)))
    return ZipKindOf(path);
  if (got == 8 && std::memcmp(head, kCompoundSignature, 8) == 0) {
    CCompoundFile compound;
    if (!compound.Open(path)) return EWorkbookFileKind::kUnknown;
    // An encrypted Office Open XML package is a compound file with the key data beside it.
    if (compound.Has("EncryptionInfo") || compound.Has("EncryptedPackage"))
      return EWorkbookFileKind::kEncrypted;
    for (const char* stream : {"Workbook", "Book"}) {
      if (!compound.Has(stream)) continue;
      return HasFilePass(compound.Read(stream, 1 << 16)) ? EWorkbookFileKind::kEncrypted
                                                         : EWorkbookFileKind::kLegacy;
    }
  }
  return EWorkbookFileKind::kUnknown;
}

bool OpenWorkbookFile(const std::string& path, CXlsxPackage& package, bool& converted, std::string& error) {
  converted = false;
  const std::string name = FileNameOf(path);
  switch (WorkbookFileKindOf(path)) {
    case EWorkbookFileKind::kMissing:
      error = ExcelMissingFileMessage(name);
      return false;
    case EWorkbookFileKind::kUnreadable:
      error = "'" + name +
              "' cannot be accessed. The file may be corrupted, located on a server that is not "
              "responding, or read-only.";
      return false;
    case EWorkbookFileKind::kEncrypted:
      error = ExcelPasswordMessage(name);
      return false;
    case EWorkbookFileKind::kUnknown:
      error = ExcelCannotOpenMessage(name, false);
      return false;
    case EWorkbookFileKind::kPackage:
      return LoadXlsxPackage(path, package, error, name);
    case EWorkbookFileKind::kOpenDocument:
      converted = OpenConverted(path, ".ods", package, error);
      return converted;
    case EWorkbookFileKind::kBinaryPackage:
      converted = OpenConverted(path, ".xlsb", package, error);
      return converted;
    case EWorkbookFileKind::kLegacy:
      converted = OpenConverted(path, ".xls", package, error);
      return converted;
  }
  return false;
}
