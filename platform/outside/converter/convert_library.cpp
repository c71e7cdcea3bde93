// Stand-in of the outside converter library. It "prints" the workbook through the PDF printer
// by running LibreOffice headless on a private copy of it, then puts the record's document
// properties into the PDF's information dictionary in place of those LibreOffice copied from the
// workbook (a printer knows the document only through the record), gives the document a cloud
// identity (document and version identifiers in the catalogue and the XMP metadata) and keeps the
// XMP in step with the dictionary, all through one incremental update of its own writing, so
// LibreOffice's own bytes stay as written; like the outside library it stands for, it uses
// nothing of the add-in's PDF engine. With 16 in the record's PDF/A word it asks
// LibreOffice for a PDF/A-1 export, holds the result to it and declares it PDF/A-1b.
//
// Settings of the stand-in (environment): KTW_SOFFICE, the LibreOffice program (default
// "soffice", looked up on PATH; on Windows "soffice.exe", and under Wine the Linux program
// "/usr/bin/soffice", which is given the Unix paths of the files); KTW_CONVERTER_TIMEOUT_MS, the bound of one
// LibreOffice run (default 180000; the run is killed after it); KTW_CONVERTER_JOURNAL, a file that receives
// one line per call; KTW_CONVERTER_RECORD_DUMP, a file that receives each record as received (10,152 bytes)
// followed by the contents of its three string objects (per object: its offset and its length in units as
// 32-bit little-endian numbers, then its UTF-16LE units).
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/outside/converter/document_metadata.h"
#include "platform/outside/converter/pdf_update.h"
#include "platform/outside/converter_interface.h"
#include "platform/outside/stand_in_system.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/printers.h"
#include "platform/win32/process_api.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/utf16.h"

namespace {

// Failure codes of the converter (the add-in maps them to its messages).
constexpr int32_t kNoPrinter = -1;         // nothing to print through
constexpr int32_t kDriverMissing = -2;     // set-printer: the printer's driver file is absent
constexpr int32_t kNoData = -103;          // the workbook cannot be read
constexpr int32_t kCannotWrite = -118;     // the output file cannot be written
constexpr int32_t kCreationFailed = -122;  // LibreOffice failed, is missing or hung: no PDF was made
constexpr int32_t kPdfAFailed = -124;      // PDF/A mode: a PDF was made, but it is no PDF/A-1b

std::string Setting(const char* name, const char* fallback) {
  const std::string value = KtwStandInSetting(name);
  return value.empty() ? fallback : value;
}

void Journal(const std::string& line) {
  const std::string path = Setting("KTW_CONVERTER_JOURNAL", "");
  if (path.empty()) return;
  if (FILE* file = KtwStandInOpen(path, "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

void AppendU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void DumpRecord(const ConvertSettings* settings) {
  const std::string path = Setting("KTW_CONVERTER_RECORD_DUMP", "");
  if (path.empty()) return;
  std::string bytes(reinterpret_cast<const char*>(settings), sizeof *settings);
  const std::pair<size_t, const std::u16string*> strings[] = {
      {offsetof(ConvertSettings, sHeadingLevel), &settings->sHeadingLevel},
      {offsetof(ConvertSettings, sText3824), &settings->sText3824},
      {offsetof(ConvertSettings, sUserId), &settings->sUserId}};
  for (const auto& [offset, text] : strings) {
    AppendU32(bytes, static_cast<uint32_t>(offset));
    AppendU32(bytes, static_cast<uint32_t>(text->size()));
    for (char16_t unit : *text) {
      bytes.push_back(static_cast<char>(unit & 0xFF));
      bytes.push_back(static_cast<char>(unit >> 8));
    }
  }
  if (FILE* file = KtwStandInOpen(path, "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
}

std::string TempRoot() {
#ifdef _WIN32
  std::error_code error;
  const std::u8string folder = std::filesystem::temp_directory_path(error).u8string();
  std::string root(folder.begin(), folder.end());
  if (error || root.empty()) root = ".";
  while (root.size() > 3 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
#else
  std::string root = Setting("TMPDIR", "/tmp");
  while (root.size() > 1 && root.back() == '/') root.pop_back();
#endif
  return root;
}

void RemoveTree(const std::string& path) {
  if (!path.empty()) KtwStandInRemove(path);
}

bool IsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(KtwStandInPath(path), error);
}

// A folder the process may write into.
bool FolderWritable(const std::string& folder) {
#ifdef _WIN32
  // Windows tells its access rights only by trying: a folder is made there and removed again.
  std::string probe;
  if (!KtwStandInMakeUniqueFolder(folder + "/.ktw-write-", probe)) return false;
  KtwStandInRemove(probe);
  return true;
#else
  return ::access(folder.c_str(), W_OK) == 0;
#endif
}

bool CopyFile(const std::string& from, const std::string& to, bool exclusive) {
#ifdef _WIN32
  FILE* in = KtwStandInOpen(from, "rb");
  if (!in) return false;
  FILE* out = exclusive ? KtwStandInCreateNew(to) : KtwStandInOpen(to, "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
    if (std::fwrite(buffer, 1, got, out) != got) {
      ok = false;
      break;
    }
  }
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (std::fclose(out) != 0) ok = false;
  return ok;
#else
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC), 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        ok = false;
        break;
      }
      done += put;
    }
    if (!ok) break;
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  return ok;
#endif
}

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  KtwStandInRandom(raw.data(), raw.size());
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : raw) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 15]);
  }
  return text;
}

// Time spent in LibreOffice runs since the library was loaded, for hosts that show where a
// conversion's time went.
int64_t g_LibreOfficeUs = 0;

// Runs LibreOffice on source into outDir with its own program group, without a shell, and
// waits at most timeoutMs for it; the whole group is killed on the time-out.
bool RunLibreOffice(const std::string& profileDir, const std::string& source, const std::string& outDir,
                    const std::string& logPath, int64_t timeoutMs, bool pdfA, std::string& why) {
#ifdef _WIN32
  const std::string program =
      Setting("KTW_SOFFICE", KtwStandInUnderWine() ? "/usr/bin/soffice" : "soffice.exe");
#else
  const std::string program = Setting("KTW_SOFFICE", "soffice");
#endif
  // LibreOffice takes the profile as a file URL: "file:///home/..." or "file:///C:/Users/...".
  std::string profileUrl = KtwStandInToolPath(profileDir);
  for (char& c : profileUrl)
    if (c == '\\') c = '/';
  if (profileUrl.empty() || profileUrl.front() != '/') profileUrl.insert(profileUrl.begin(), '/');
  const std::string profileArg = "-env:UserInstallation=file://" + profileUrl;
  // Tagged export, as the product's printer writes the document structure; in PDF/A mode the
  // export filter's PDF/A-1 setting (LibreOffice 7.4 then writes level A, tagged).
  std::string filter = "pdf:calc_pdf_Export:{\"UseTaggedPDF\":{\"type\":\"boolean\",\"value\":\"true\"}";
  if (pdfA) filter += ",\"SelectPdfVersion\":{\"type\":\"long\",\"value\":\"1\"}";
  filter += "}";
  std::vector<std::string> args = {program,
                                   profileArg,
                                   "--headless",
                                   "--invisible",
                                   "--norestore",
                                   "--nologo",
                                   "--nolockcheck",
                                   "--nodefault",
                                   "--convert-to",
                                   filter,
                                   "--outdir",
                                   KtwStandInToolPath(outDir),
                                   KtwStandInToolPath(source)};
  return KtwRunProgramBounded(args, logPath, timeoutMs, "LibreOffice", why);
}

// The last line LibreOffice wrote to its log, as " (line)", for the reason of a failure; empty
// when it wrote nothing.
std::string LastLogLine(const std::string& logPath) {
  std::string text;
  if (FILE* file = KtwStandInOpen(logPath, "rb")) {
    char buffer[4096];
    if (std::fseek(file, 0, SEEK_END) == 0) {
      long size = std::ftell(file);
      std::fseek(file, size > static_cast<long>(sizeof buffer) ? size - static_cast<long>(sizeof buffer) : 0,
                 SEEK_SET);
    }
    text.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
    std::fclose(file);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  size_t start = text.find_last_of("\r\n");
  std::string line = start == std::string::npos ? text : text.substr(start + 1);
  if (line.size() > 200) line = line.substr(0, 200) + "...";
  return line.empty() ? line : " (" + line + ")";
}

// The record's texts, bounded by their arrays, by the information key that holds them.
std::vector<std::pair<std::string, std::u16string>> RecordTexts(const ConvertDocumentInfo& properties) {
  auto text = [](const auto& array) {
    const std::u16string_view units(array, std::size(array));
    return std::u16string(units.substr(0, units.find(u'\0')));
  };
  return {{"Title", text(properties.szTitle)},       {"Subject", text(properties.szSubject)},
          {"Author", text(properties.szAuthor)},     {"Keywords", text(properties.szKeywords)},
          {"Creator", text(properties.szCreator)},   {"Producer", text(properties.szCompanyText)},
          {"Comments", text(properties.szComments)}, {"Company", text(properties.szCompany)},
          {"Category", text(properties.szCategory)}, {"Manager", text(properties.szManager)}};
}

// A reference to the object the entry names, when it names one by reference.
uint32_t ReferencedNumber(const PdfValue* entry) {
  return entry && entry->kind == PdfValue::Reference ? entry->number : 0;
}

// The record's properties and a new cloud identity, appended to source as an incremental update
// written to destination: a new information dictionary, the XMP metadata stream, and a new
// revision of the catalogue that holds the identity and names the metadata. The information
// dictionary holds the record's properties only, as the printer knows no others, and the XMP says
// the same; in PDF/A mode the export must be PDF/A-1 to start with, and the XMP declares
// conformance level B. 0 or a failure code.
int32_t WritePropertiesAndIdentity(const std::string& source, const std::string& destination,
                                   const ConvertSettings& settings, bool pdfA, std::string& why) {
  PdfFile file;
  PdfObject catalog;
  const uint32_t rootNumber =
      ReferencedNumber(file.Open(source, why) ? file.Trailer().Find("Root") : nullptr);
  if (!rootNumber || !file.Load(rootNumber, catalog) || catalog.value.kind != PdfValue::Dictionary) {
    why = "LibreOffice's PDF could not be read" + (why.empty() ? "" : ": " + why);
    return kCreationFailed;
  }
  if (pdfA && !IsPdfA1Export(file, catalog.value, why)) return kPdfAFailed;

  DocumentDescription document;
  document.texts = RecordTexts(settings.docInfo);
  document.created = CreationDateOf(file);
  document.docId = RandomHex(16);
  document.versionId = RandomHex(16);

  // The objects LibreOffice made for the information and the metadata get new revisions; what it
  // did not make gets new numbers.
  uint32_t next = file.NextNumber();
  uint32_t infoNumber = ReferencedNumber(file.Trailer().Find("Info"));
  if (!infoNumber) infoNumber = next++;
  uint32_t metadataNumber = ReferencedNumber(catalog.value.Find("Metadata"));
  if (!metadataNumber || metadataNumber == infoNumber) metadataNumber = next++;

  // Written without identity scripts: they are JavaScript, which a PDF/A file may not hold, and
  // a plain file needs none either.
  std::string root = "<<";
  for (const auto& [key, value] : catalog.value.entries)
    if (key != "Metadata" && key != "OstrelPDF") root += PdfName(key) + " " + value.raw + "\n";
  root += "/OstrelPDF" + IdentityDictionary(document) + "\n/Metadata " + std::to_string(metadataNumber) +
          " " + std::to_string(file.Generation(metadataNumber)) + " R>>";

  PdfUpdate update(file);
  update.AddObject(rootNumber, file.Generation(rootNumber), root);
  update.AddObject(infoNumber, file.Generation(infoNumber), InformationDictionary(document));
  update.AddStream(metadataNumber, file.Generation(metadataNumber), "/Type/Metadata/Subtype/XML",
                   MetadataPacket(document, pdfA));

  // The file keeps its permanent identifier; the changing one is new, as the file changed
  // (ISO 32000-1, 14.4).
  std::string trailer = "/Root " + std::to_string(rootNumber) + " " +
                        std::to_string(file.Generation(rootNumber)) + " R/Info " +
                        std::to_string(infoNumber) + " " + std::to_string(file.Generation(infoNumber)) + " R";
  const PdfValue* id = file.Trailer().Find("ID");
  const bool keepsId = id && id->kind == PdfValue::Array && id->items.size() == 2 &&
                       id->items[0].kind == PdfValue::String && !id->items[0].text.empty();
  trailer += "/ID[" + (keepsId ? id->items[0].raw : "<" + RandomHex(16) + ">") + "<" + RandomHex(16) + ">]";
  return update.WriteTo(destination, trailer, why) ? 0 : kCreationFailed;
}

std::string Extension(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

class CStandInConvertor final : public IQVPDFConvertor {
 public:
  ~CStandInConvertor() {
    if (m_ProfileLock != -1)
      KtwStandInUnlock(m_ProfileLock);  // the slot's profile stays for the next converter
    else
      RemoveTree(m_ProfileDir);
  }

  int32_t Convert(ConvertSettings* settings, ConvertProgress* progress, int32_t) override {
    if (!settings) return kNoData;
    DumpRecord(settings);
    const std::string source = KtwNativePath(settings->szSourcePath);
    const std::string output = KtwNativePath(settings->szOutputPath);
    Journal("convert " + source + " -> " + output);
    if (m_Printer.empty()) return Fail("no printer to print through", kNoPrinter);
    if (source.empty() || !IsFile(source)) return Fail("the workbook cannot be read", kNoData);
    if (output.empty() || !FolderWritable(Folder(output)))
      return Fail("the output folder cannot be written", kCannotWrite);
    if (!EnsureProfile()) return Fail("no private folder for LibreOffice", kCreationFailed);

    std::string work;
    if (!KtwStandInMakeUniqueFolder(TempRoot() + "/ktw-convert-", work))
      return Fail("no work folder", kCreationFailed);
    int32_t result = ConvertIn(work, source, output, *settings, progress);
    RemoveTree(work);
    return result;
  }

  int32_t SetOption(int32_t option) override {
    Journal("option " + std::to_string(option));
    return 0;
  }

  int32_t SetPrinter(const WCHAR* printerName) override {
    const std::string name = KtwUtf16ToUtf8(printerName);
    Journal("set-printer " + name);
#ifdef _WIN32
    if (!printerName || !KtwStandInPrinterInstalled(printerName)) return kNoPrinter;
#else
    HANDLE printer = nullptr;
    if (!OpenPrinterW(printerName, &printer, nullptr)) return kNoPrinter;
    ClosePrinter(printer);
#endif
    // The printer prints through its driver; without the driver file it cannot.
    alignas(WCHAR) BYTE directory[520] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, directory, sizeof directory, &needed))
      return kDriverMissing;
    std::string driver = KtwNativePath(reinterpret_cast<const WCHAR*>(directory)) + "/3/vrdvpr_drv.dll";
    if (!IsFile(driver)) return kDriverMissing;
    m_Printer = name;
    return 0;
  }

  int32_t Initialize(int32_t appType, const WCHAR* cultureName) override {
    Journal("initialise " + std::to_string(appType) + " " + KtwUtf16ToUtf8(cultureName));
    return 0;
  }

 private:
  // The add-in shows the message of the code; why the conversion failed goes to the journal and
  // to the debug output, where a developer of the product looks for it.
  int32_t Fail(const std::string& why, int32_t code) {
    const std::string line = "failed " + std::to_string(code) + ": " + why;
    Journal(line);
    OutputDebugStringW(KtwUtf8ToUtf16("ConvertToPDF: " + line).c_str());
    return code;
  }

  // One LibreOffice profile for the converter object. LibreOffice spends seconds setting up a
  // new profile and removing one takes hundreds of file operations, so profiles are kept between
  // converters (and processes) as numbered slots of a private folder in the user's local
  // application data, each held by one converter at a time through an exclusive lock on its
  // lock file. With every slot taken (or no such folder to be had) the object makes a profile of
  // its own in the temporary folder and removes it when it goes.
  bool EnsureProfile() {
    if (!m_ProfileDir.empty()) return true;
    WCHAR localData[MAX_PATH] = {};
    const std::string pool = SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, localData))
                                 ? KtwNativePath(localData) + "/KtwConverter/office-profiles"
                                 : std::string();
    // The folder goes into a file URL as LibreOffice is given it: only plain path characters
    // (and a drive's colon, where there are drives).
#ifdef _WIN32
    const char* kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/\\._-:";
#else
    const char* kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-";
#endif
    const bool plain =
        !pool.empty() && KtwStandInToolPath(pool).find_first_not_of(kPlain) == std::string::npos;
    bool kept = plain;
    if (kept) {
      KtwStandInMakeFolder(Folder(pool));
      KtwStandInMakeFolder(pool);
#ifdef _WIN32
      // The folder lies in the user's own profile, which Windows keeps from other users.
      std::error_code error;
      kept = std::filesystem::is_directory(std::filesystem::symlink_status(KtwStandInPath(pool), error));
#else
      struct stat info;
      kept = ::lstat(pool.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
             (info.st_mode & 077) == 0;
#endif
    }
    if (kept) {
      for (int slot = 0; slot < 16; ++slot) {
        const std::string profile = pool + "/" + std::to_string(slot);
        const intptr_t lock = KtwStandInTryLock(profile + ".lock");
        if (lock == -1) continue;
        KtwStandInMakeFolder(profile);
        m_ProfileLock = lock;
        m_ProfileDir = profile;
        return true;
      }
    }
    return KtwStandInMakeUniqueFolder(TempRoot() + "/ktw-office-profile-", m_ProfileDir);
  }

  int32_t ConvertIn(const std::string& work, const std::string& source, const std::string& output,
                    const ConvertSettings& settings, ConvertProgress* progress) {
    // LibreOffice names its result after its input: a private copy keeps both names plain and
    // keeps LibreOffice's lock files away from the user's folder.
    const std::string input = work + "/workbook" + Extension(source);
    if (!CopyFile(source, input, true)) return Fail("the workbook cannot be read", kNoData);
    if (progress && *progress) (*progress)(10);
    const int64_t timeoutMs = std::atoll(Setting("KTW_CONVERTER_TIMEOUT_MS", "180000").c_str());
    const bool pdfA = (settings.docInfo.nPdfA & 0x10) != 0;
    if (pdfA) Journal("PDF/A-1b");
    // A LibreOffice that fails makes no PDF at all, in PDF/A mode as in the other: that is a
    // failed conversion, not a file short of the standard.
    std::string why;
    const std::string log = work + "/soffice.log";
    const int64_t started = KtwStandInMonotonicUs();
    const bool ran =
        RunLibreOffice(m_ProfileDir, input, work, log, timeoutMs > 0 ? timeoutMs : 180000, pdfA, why);
    g_LibreOfficeUs += KtwStandInMonotonicUs() - started;
    if (!ran) {
      // A run that failed or was stopped may have left the profile half written.
      RemoveTree(m_ProfileDir);
      KtwStandInMakeFolder(m_ProfileDir);
      return Fail(why + LastLogLine(log), kCreationFailed);
    }
    const std::string converted = work + "/workbook.pdf";
    if (!IsFile(converted)) return Fail("LibreOffice wrote no PDF" + LastLogLine(log), kCreationFailed);
    if (progress && *progress) (*progress)(80);
    const std::string finished = work + "/finished.pdf";
    if (int32_t code = WritePropertiesAndIdentity(converted, finished, settings, pdfA, why))
      return Fail(why, code);
    // The result appears at the output path whole or not at all.
    const std::string partial =
        output + ".part-" + std::to_string(KtwStandInProcessId()) + "-" + RandomHex(4);
    if (!CopyFile(finished, partial, true)) {
      KtwStandInRemove(partial);
      return Fail("the output file cannot be written", kCannotWrite);
    }
    if (!KtwStandInReplace(partial, output)) {
      KtwStandInRemove(partial);
      return Fail("the output file cannot be written", kCannotWrite);
    }
    if (progress && *progress) (*progress)(100);
    Journal("converted " + output);
    return 0;
  }

  std::string m_Printer;
  std::string m_ProfileDir;
  intptr_t m_ProfileLock = -1;  // held while the profile is a kept slot
};

}  // namespace

KTW_STAND_IN_EXPORT IQVPDFConvertor* CreateQVPDFConvertor() {
  Journal("create");
  return new CStandInConvertor;
}

// Not an entry point of the real converter: the stand-in's own, so a host can tell the time of
// LibreOffice's runs from its own.
KTW_STAND_IN_EXPORT int64_t KtwConverterLibreOfficeMicroseconds() {
  return g_LibreOfficeUs;
}

KTW_STAND_IN_EXPORT void DestorQVPDFConvertor(IQVPDFConvertor* convertor) {
  if (!convertor) return;
  Journal("destroy");
  delete static_cast<CStandInConvertor*>(convertor);
}
