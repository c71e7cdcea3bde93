/*
 * Runs PDF conversions through a plug-in library that is loaded on first use and then held, with
 * its one converter object, in two globals. ConvertAndPostProcess drives a run: it points the
 * settings record at a reserved file, calls ConvertWithConverter, which fetches the object through
 * InitConvertDll, then has PostProcessPdf finish the file before renaming it into place. The
 * record's szOutputPath carries the path between these steps and may change in each of them.
 * Failure codes go through ShowConvertError, which picks the message. Pointers obtained from
 * InitConvertDll are valid until ReleaseConvertDll runs.
 */
#include "services/convert/converter_bridge.h"

#include <string>

#include "platform/win32/file_api.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/module_resources.h"
#include "platform/win32/printers.h"
#include "platform/win32/utf16.h"
#include "services/convert/output_path.h"
#include "services/convert/post_process.h"
#include "services/localization/addin_localization.h"
#include "services/logging/log_text.h"
#include "services/logging/module_log.h"
#include "services/util/product_identity.h"

namespace {

// ShowConvertError maps this code to string 853, the text without the offer to try another file.
constexpr int32_t kCodeCannotWrite = -118;

// Both set by the first successful InitConvertDll, cleared together by ReleaseConvertDll.
HMODULE g_hConvertModule = nullptr;
IQVPDFConvertor* g_pConvertor = nullptr;

// The English texts of the bridge's messages, part of the string table of the module the bridge
// is linked into; a language file supplies the texts of other languages.
const KTW_STRING_ENTRY kConverterStrings[] = {
    {232, u"There is no data can convert."},
    {235, u"Can't find folders!"},
    {245, u"Missing ConvertToPDF.dll"},
    {249, u"The PDF you have selected is a PDF porfolio. Please choose a PDF file. "},
    {263, u"There are no slides to convert."},
    {276, u"The PDF/A creation failed. The PDF generated is not compliant with PDF/A-1b standard."},
    {386,
     u"Could not write to the file. It might be an invalid path, or the file is in use by another "
     u"application.\nDo you want to try another file?"},
    {388, u"Can't print blank excel document."},
    {389, u"An unexpected error occurred while printing the file."},
    {472, u"You have selected an empty folder for conversion. Please select a folder containing some mails."},
    {474, u"This PDF file has been damaged. You cannot append another PDF file to it."},
    {478, u"An error occurred while creating the PDF file."},
    {821, u"The PDF you have selected is a protected PDF. Please unprotect it before the operation."},
    {853,
     u"Could not write to the file. It might be an invalid path, or the file is in use by another "
     u"application."},
};

// The function-local static makes the registration run once per process, also when several threads
// show their first message together.
void RegisterConverterStrings() {
  static const bool registered = [] {
    // The handle is looked up from this function's own address, so the strings are registered
    // under the module that holds this code, be it a program or a DLL. The lookup adds no
    // reference, so no FreeLibrary is owed.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&RegisterConverterStrings), &self);
    return KtwRegisterStringTable(self, kConverterStrings,
                                  sizeof kConverterStrings / sizeof kConverterStrings[0]);
  }();
  (void)registered;
}

int ShowMessage(HWND owner, UINT stringId, UINT flags) {
  RegisterConverterStrings();
  return MessageBoxById(owner, stringId, flags);
}

// An empty name when no language is loaded.
std::u16string CurrentCultureName() {
  Localization::ILanguage* language = GetAddinLanguage();
  return language ? language->GetCultureName() : std::u16string();
}

// Undoes a load that did not reach the cache: the object (when made) goes back to the library
// before the library is freed.
void ReleaseUncached(HMODULE module, IQVPDFConvertor* convertor) {
  if (convertor) {
    auto destroy =
        reinterpret_cast<PFN_DestorQVPDFConvertor>(GetProcAddress(module, kDestorQVPDFConvertorName));
    if (destroy) destroy(convertor);
  }
  FreeLibrary(module);
}

}  // namespace

int32_t InitConvertDll(IQVPDFConvertor** convertor, HMODULE* module) {
  // The module handle alone tells whether the cache is filled, because both globals are set
  // together. Either out pointer may be null.
  if (g_hConvertModule) {
    if (convertor) *convertor = g_pConvertor;
    if (module) *module = g_hConvertModule;
    return 0;
  }
  // Cleared before the first step that can fail, because ConvertWithConverter judges the load by
  // these pointers and not by the code returned.
  if (convertor) *convertor = nullptr;
  if (module) *module = nullptr;

  std::u16string path = GetInstallPath(AddinAppType).c_str();
  path += kConverterRelativePath;
  if (g_pModuleLog)
    g_pModuleLog->Debug(SimpleLog::FormatLogText(u"InitConvertDll-wsConvertorPath: %s", path.c_str()));
  HMODULE loaded = LoadPluginLibrary(path.c_str(), 3, AddinAppType);
  if (!loaded) return -1;
  auto create = reinterpret_cast<PFN_CreateQVPDFConvertor>(GetProcAddress(loaded, kCreateQVPDFConvertorName));
  if (!create) {
    FreeLibrary(loaded);
    return -1;
  }
  IQVPDFConvertor* object = create();
  if (!object) {
    FreeLibrary(loaded);
    return -3;
  }
  // The culture name is a temporary string that lives only until this call returns.
  object->Initialize(AddinAppType, CurrentCultureName().c_str());
  object->SetOption(23);

  WCHAR printer[100] = {};
  // A missing printer is no failure: the step is skipped and the load goes on. A printer the
  // converter refuses undoes the whole load, and the refusal's code is the answer.
  if (IsPdfPrinterInstalled(printer)) {
    int32_t result = object->SetPrinter(printer);
    if (result != 0) {
      ReleaseUncached(loaded, object);
      return result;
    }
  }
  // The globals are filled only after the last step that can fail, so a call after a failed one
  // starts again from the beginning.
  g_hConvertModule = loaded;
  g_pConvertor = object;
  if (convertor) *convertor = object;
  if (module) *module = loaded;
  if (g_pModuleLog) {
    g_pModuleLog->Debug(SimpleLog::FormatLogText(u"InitConvertDll-g_hConvertModule: %d",
                                                 static_cast<int32_t>(reinterpret_cast<intptr_t>(loaded))));
    g_pModuleLog->Debug(SimpleLog::FormatLogText(u"InitConvertDll-g_pConvertor: %d",
                                                 static_cast<int32_t>(reinterpret_cast<intptr_t>(object))));
  }
  return 0;
}

void ReleaseConvertDll() {
  if (!g_hConvertModule || !g_pConvertor) return;
  ReleaseUncached(g_hConvertModule, g_pConvertor);
  g_hConvertModule = nullptr;
  g_pConvertor = nullptr;
}

int IsPdfPrinterInstalled(WCHAR* nameBuffer) {
  if (!nameBuffer) return 0;
  HANDLE printer = nullptr;
  // Opening the printer is the test for its presence; the handle has no other use and is closed at
  // once.
  if (!OpenPrinterW(kPdfPrinterName, &printer, nullptr)) return 0;
  ClosePrinter(printer);
  // The array's size includes the terminating zero: 24 characters and the zero make the 25 units
  // the buffer must have.
  std::char_traits<WCHAR>::copy(nameBuffer, kPdfPrinterName, sizeof kPdfPrinterName / sizeof(WCHAR));
  return 1;
}

int32_t ConvertWithConverter(ConvertSettings* settings, const ConvertProgress& progress, const WCHAR*) {
  if (!settings) return -3;
  const bool silent = (settings->dwFlags & kSettingsSilent) != 0;
  IQVPDFConvertor* convertor = nullptr;
  HMODULE module = nullptr;
  int32_t result = InitConvertDll(&convertor, &module);
  // Any failed load, whichever code it gave, ends here as -3 with the message for the missing
  // library.
  if (!convertor || !module) {
    if (!silent) ShowMessage(GetActiveWindow(), 245, MB_ICONERROR);
    return -3;
  }
  // The converter gets the address of a local copy, so the caller's record stays as it is; that
  // address is good only until this function returns.
  ConvertProgress copy = progress;
  result = convertor->Convert(settings, &copy, 0);
  if (result == 0) return 0;
  return silent ? result : ShowConvertError(result, nullptr);
}

int32_t ConvertAndPostProcess(ConvertSettings* settings, const ConvertProgress& progress, const WCHAR* text,
                              bool redact, bool postProcess, const MarkedAreaMap* markedAreas,
                              int32_t redactionOption, int32_t reserved, ConvertEntryList* headings,
                              WCHAR* identityBuffer) {
  // ConvertWithConverter answers a null record with -3 before it reads anything from it.
  if (!settings) return ConvertWithConverter(settings, progress, text);
  const bool silent = (settings->dwFlags & kSettingsSilent) != 0;
  // Kept aside because the record's path is overwritten below and must be put back when the run
  // fails.
  const std::u16string target = settings->szOutputPath;
  const std::u16string staged = ReserveFileBeside(target);
  if (staged.empty()) return silent ? kCodeCannotWrite : ShowConvertError(kCodeCannotWrite, nullptr);
  // The converter takes its output path from the record, so the reserved file has to be named
  // there before it is called.
  KtwCopyWide(settings->szOutputPath, kOutputPathUnits, staged);
  int32_t result = ConvertWithConverter(settings, progress, text);
  // Post-processing runs only on a conversion that answered 0, and it may leave another path in
  // the record.
  bool complete = result == 0 && PostProcessPdf(settings, redact, postProcess, markedAreas, redactionOption,
                                                reserved, headings, identityBuffer);
  // The plug-in's protected file is named as it names it: the path's last four characters
  // become ".ppdf".
  const std::u16string produced = settings->szOutputPath;
  // With target "C:\a\Report.pdf" and reserved file "C:\a\~ktw0000002a.pdf", an unchanged path
  // delivers to "Report.pdf"; a path changed to "~ktw0000002a.ppdf" delivers to
  // "C:\a\Report.ppdf".
  const std::u16string delivered =
      produced == staged ? target : target.substr(0, target.size() >= 4 ? target.size() - 4 : 0) + u".ppdf";
  if (complete)
    complete = MoveFileExW(produced.c_str(), delivered.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  // When the result has a name of its own, the reserved file is a leftover, whether the run
  // succeeded or not.
  if (produced != staged) DeleteFileW(staged.c_str());
  if (!complete) {
    DeleteFileW(produced.c_str());
    KtwCopyWide(settings->szOutputPath, kOutputPathUnits, target);
    // A non-zero conversion code has had its message in ConvertWithConverter; only a failure after
    // a good conversion still needs one here.
    if (result != 0) return result;
    return silent ? kCodeCannotWrite : ShowConvertError(kCodeCannotWrite, nullptr);
  }
  // The protected file takes the place of the PDF the user agreed to replace.
  if (delivered != target) DeleteFileW(target.c_str());
  KtwCopyWide(settings->szOutputPath, kOutputPathUnits, delivered);
  return 0;
}

int32_t ShowConvertError(int32_t code, HWND owner) {
  struct Message {
    int32_t code;
    UINT stringId;
  };
  static const Message kMessages[] = {{-124, 276}, {-122, 478}, {-121, 472}, {-120, 474},
                                      {-118, 853}, {-117, 249}, {-116, 235}, {-112, 821},
                                      {-103, 232}, {-55, 388},  {-45, 263},  {-6, 386}};
  if (code == -119) return code;
  // The text for codes the table does not list: -55 gives string 388, while -7 stays with 389.
  UINT stringId = 389;
  for (const Message& message : kMessages)
    if (message.code == code) stringId = message.stringId;
  ShowMessage(owner ? owner : GetActiveWindow(), stringId, MB_ICONINFORMATION);
  return code;
}
