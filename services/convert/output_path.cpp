#include "services/convert/output_path.h"

#include <cstdlib>

#include "platform/win32/common_dialogs.h"
#include "platform/win32/file_api.h"
#include "platform/win32/format.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/path_api.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/utf16.h"
#include "services/convert/addin_localization.h"

namespace {

constexpr UINT kStringReplaceExisting = 371;
constexpr UINT kStringCannotWrite = 386;
constexpr UINT kStringSaveTitle = 256;
constexpr UINT kStringSaveNameError = 823;
// FNERR_BUFFERTOOSMALL: the chosen name does not fit the output path buffer.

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
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    // The converter writes the file anew.
    DeleteFileW(path.c_str());
    return Store(path, outPath) ? 1 : 0;
  }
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
  for (;;) {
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
    HANDLE file = chosen.size() < kOutputPathUnits
                      ? CreateFileW(chosen.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr)
                      : INVALID_HANDLE_VALUE;
    if (file != INVALID_HANDLE_VALUE) {
      bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
      CloseHandle(file);
      if (!existed) DeleteFileW(chosen.c_str());
      Store(chosen, outPath);
      return 1;
    }
    if (Ask(kStringCannotWrite, MB_YESNO | MB_ICONINFORMATION) == IDNO) return 0;
  }
}
