#include "services/convert/output_path.h"

#include <atomic>
#include <cstdlib>

#include "platform/win32/common_dialogs.h"
#include "platform/win32/file_api.h"
#include "platform/win32/format.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/path_api.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/system_time.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/utf16.h"
#include "services/localization/addin_localization.h"

namespace {

constexpr UINT kStringReplaceExisting = 371;
constexpr UINT kStringCannotWrite = 386;
constexpr UINT kStringSaveTitle = 256;
constexpr UINT kStringSaveNameError = 823;
constexpr UINT kStringCannotWriteFile = 853;
// A file that stays unwritable (a folder that takes no file, a file held open) would bring the
// question "try another file?" back for ever when the answer is always Yes; after this many save
// dialogs the user is told the file cannot be written, and the run stops.
constexpr int kMaxSaveDialogs = 10;

struct SplitPath {
  std::u16string drive;
  std::u16string folder;
  std::u16string name;
  std::u16string extension;
};

// As _wsplitpath: "X:" drive, the folder up to the last separator, the name, and the extension
// from the last '.' of the name on.
SplitPath Split(const std::u16string& path) {
  SplitPath parts;
  size_t start = 0;
  if (path.size() >= 2 && path[1] == u':') {
    parts.drive = path.substr(0, 2);
    start = 2;
  }
  size_t slash = path.find_last_of(u"\\/");
  size_t nameStart = start;
  if (slash != std::u16string::npos && slash >= start) {
    parts.folder = path.substr(start, slash + 1 - start);
    nameStart = slash + 1;
  }
  std::u16string file = path.substr(nameStart);
  size_t dot = file.find_last_of(u'.');
  if (dot != std::u16string::npos) {
    parts.name = file.substr(0, dot);
    parts.extension = file.substr(dot);
  } else {
    parts.name = file;
  }
  return parts;
}

bool Store(const std::u16string& path, WCHAR* outPath) {
  if (path.size() >= kOutputPathUnits) return false;
  KtwCopyWide(outPath, kOutputPathUnits, path);
  return true;
}

bool EndsWithPdf(const std::u16string& name) {
  return name.size() >= 4 && KtwEqualNoCase(std::u16string_view(name).substr(name.size() - 4), u".pdf");
}

int Ask(UINT stringId, UINT flags) {
  return MessageBoxById(GetActiveWindow(), stringId, flags | MB_SETFOREGROUND);
}

// Whether the PDF can be written at path, without changing what is there: an existing file
// must open for writing (a folder, a read-only file or one another program holds cannot) and,
// since the PDF is written beside it and then renamed over it, its folder must take a new file.
// A file the probe made is removed again.
bool CanWriteOutput(const std::u16string& path) {
  if (path.size() >= kOutputPathUnits) return false;
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  CloseHandle(file);
  if (!existed) {
    DeleteFileW(path.c_str());
    return true;
  }
  std::u16string beside = ReserveFileBeside(path);
  if (beside.empty()) return false;
  DeleteFileW(beside.c_str());
  return true;
}

std::u16string SaveDialogTitle() {
  Localization::ILanguage* language = GetAddinLanguage();
  Localization::CLocalization* localization = GetAddinLocalization();
  if (!language || !localization) return std::u16string();
  int32_t id = kStringSaveTitle;
  return FormatDefaultCaption(language->GetString(id), localization->GetString0());
}

}  // namespace

bool ShowOutputSaveDialog(HWND owner, const std::u16string& title, WCHAR* name, DWORD* error) {
  if (error) *error = 0;
  WCHAR customFilter[128] = {};
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = u"*.pdf\0*.pdf\0";
  dialog.lpstrCustomFilter = customFilter;
  dialog.nMaxCustFilter = 128;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name;
  dialog.nMaxFile = kOutputPathUnits;
  dialog.lpstrInitialDir = u"";
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_ENABLESIZING;
  dialog.lpstrDefExt = u".pdf";
  if (GetSaveFileNameW(&dialog)) return true;
  if (error) *error = CommDlgExtendedError();
  return false;
}

std::u16string ReserveFileBeside(const std::u16string& target) {
  static std::atomic<uint32_t> counter{0};
  const size_t slash = target.find_last_of(u"\\/");
  const std::u16string folder =
      slash == std::u16string::npos ? std::u16string() : target.substr(0, slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const uint32_t unique = (GetCurrentProcessId() << 16) ^ (GetTickCount() & 0xFFFFu) ^ counter++;
    WCHAR name[24] = {};
    FormatCounted(name, 24, u"~ktw%08x.pdf", unique);
    std::u16string path = folder + name;
    if (path.size() >= kOutputPathUnits) return std::u16string();
    // CREATE_NEW never opens what is there, so a link of that name is not followed.
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return path;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return std::u16string();
}

std::u16string FileNameWithExtension(const std::u16string& path) {
  SplitPath parts = Split(path);
  return parts.name.substr(0, 255) + parts.extension.substr(0, 255);
}

int OutputPathBesideDocument(const WCHAR* documentPath, WCHAR* outPath) {
  if (!documentPath || !outPath) return 0;
  SplitPath parts = Split(documentPath);
  std::u16string path = parts.drive + parts.folder + parts.name + u".pdf";
  if (path.size() >= kOutputPathUnits) {
    if (Ask(kStringCannotWrite, MB_YESNO | MB_ICONINFORMATION) == IDNO) return 0;
    return PromptForOutputPath(documentPath, outPath, false);
  }
  if (!PathFileExistsW(path.c_str())) return Store(path, outPath) ? 1 : 0;
  if (Ask(kStringReplaceExisting, MB_YESNO | MB_ICONEXCLAMATION) == IDNO)
    return PromptForOutputPath(documentPath, outPath, false);
  // The old file stays until the new one is complete and takes its place (ConvertAndPostProcess),
  // so a failed conversion leaves the user's PDF as it was.
  if (CanWriteOutput(path)) return Store(path, outPath) ? 1 : 0;
  if (Ask(kStringCannotWrite, MB_YESNO | MB_ICONINFORMATION) == IDNO) return 0;
  return PromptForOutputPath(documentPath, outPath, false);
}

int PromptForOutputPath(const WCHAR* documentName, WCHAR* outPath, bool keepName) {
  if (!outPath) return 0;
  std::u16string initial = documentName ? documentName : u"";
  if (!keepName && !initial.empty()) {
    size_t start = initial.find_last_of(u"\\/:*?\"<>|");
    start = start == std::u16string::npos ? 0 : start + 1;
    while (start < initial.size() && initial[start] == u' ') ++start;
    size_t dot = initial.find_last_of(u'.');
    if (dot != std::u16string::npos && dot >= 1 && dot > start) initial = initial.substr(start, dot - start);
  }
  initial += u".pdf";
  for (int shown = 1;; ++shown) {
    WCHAR name[kOutputPathUnits] = {};
    // A proposal that does not fit the buffer is offered by its file name alone.
    KtwCopyWide(name, kOutputPathUnits,
                initial.size() < kOutputPathUnits ? initial : FileNameWithExtension(initial));
    HWND owner = GetActiveWindow();
    if (GetAddinLanguage() && GetAddinLanguage()->GetLanguageId() == kRightToLeftLanguageId)
      InstallRtlLayoutHook();
    DWORD error = 0;
    if (!ShowOutputSaveDialog(owner, SaveDialogTitle(), name, &error)) {
      if (error == 0) return 0;
      Ask(kStringSaveNameError, MB_ICONINFORMATION);
      return 0;
    }
    std::u16string chosen = name;
    if (!EndsWithPdf(chosen)) chosen += u".pdf";
    if (CanWriteOutput(chosen)) {
      Store(chosen, outPath);
      return 1;
    }
    if (shown == kMaxSaveDialogs) {
      Ask(kStringCannotWriteFile, MB_ICONINFORMATION);
      return 0;
    }
    if (Ask(kStringCannotWrite, MB_YESNO | MB_ICONINFORMATION) == IDNO) return 0;
  }
}
