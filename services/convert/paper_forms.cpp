/*
 * Finds paper sizes in the print spooler's form list and builds printer settings from them.
 * GetFormSizeByIndex and GetFormSizeByName list the forms afresh at each call, GetDevModePaperSize
 * chooses between them by what a DEVMODE declares, and BuildDefaultDevMode uses that choice to
 * complete the record it fills. GetFilteredForms keeps one process-wide list, thinned by the rules
 * of an ini file, from which GetFormCapabilities answers. Sizes leave these functions in tenths of
 * a millimetre, and out parameters keep their values when a form is not found.
 */
#include "services/convert/paper_forms.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "core/runtime/wide_string.h"
#include "platform/win32/code_page_api.h"  // ERROR_INSUFFICIENT_BUFFER
#include "platform/win32/file_api.h"
#include "platform/win32/handle.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf16.h"
#include "services/settings/data_exchange.h"
#include "services/util/product_identity.h"

namespace {

// Tenths of a millimetre, the unit of DEVMODE: A4 is 297.0 by 210.0 mm, Letter 279.4 by 215.9 mm.
constexpr int32_t kMetricLength = 2970, kMetricWidth = 2100;
constexpr int32_t kLetterLength = 2794, kLetterWidth = 2159;
constexpr size_t kLineBytes = 1023;
constexpr size_t kNameBytes = 31;
// The DC_PAPERNAMES answer of Windows has fixed slots of 64 characters for each name.
constexpr size_t kCapabilityNameUnits = 64;

// The spooler's forms in its order; false when it cannot list them (the size query must ask
// for a buffer first).
bool ListForms(HANDLE printer, std::vector<FormRecord>& forms) {
  forms.clear();
  DWORD needed = 0;
  DWORD count = 0;
  // With no buffer the call is expected to fail and report the size it needs; success here would
  // mean there is nothing to list, which also counts as a failure.
  if (EnumFormsW(printer, 1, nullptr, 0, &needed, &count) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      needed == 0)
    return false;
  std::vector<BYTE> buffer(needed);
  if (!EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count)) return false;
  const auto* records = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  // The name pointers lead into the same buffer as the records, so the names are copied out before
  // the buffer is freed.
  for (DWORD i = 0; i < count; ++i)
    forms.push_back({records[i].Flags, records[i].pName ? records[i].pName : u"", records[i].Size,
                     records[i].ImageableArea});
  return true;
}

void DefaultSize(int32_t* length, int32_t* width) {
  const bool metric = IsMetricCountry();
  if (length) *length = metric ? kMetricLength : kLetterLength;
  if (width) *width = metric ? kMetricWidth : kLetterWidth;
}

// One line as the C library's line reader gives it: at most 1023 bytes, through its line feed.
bool ReadLine(std::istream& stream, std::string& line) {
  line.clear();
  char c = 0;
  // The limit is tested before a byte is taken, so nothing is lost: a line of 1500 bytes comes as
  // 1023 bytes, then as the other 477 with the line feed.
  while (line.size() < kLineBytes && stream.get(c)) {
    line += c;
    if (c == '\n') break;
  }
  // False only when nothing was left to read; an empty line still holds its line feed.
  return !line.empty();
}

// Both characters are removed because the file is read as raw bytes, with its carriage returns.
std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// Cuts the name to fit and ends it with a zero: 40 characters into 32 units leave 31 and the zero.
// The buffer must have at least one unit, and units behind the zero are not cleared.
void CopyName(const std::u16string& name, WCHAR* out, size_t units) {
  const size_t n = std::min(name.size(), units - 1);
  std::char_traits<WCHAR>::copy(out, name.data(), n);
  out[n] = 0;
}

std::u16string FormNameOf(const DEVMODEW* devMode) {
  // A form name that fills the whole field has no terminating zero, so the field's length bounds
  // the search.
  size_t n = 0;
  while (n < CCHFORMNAME && devMode->dmFormName[n]) ++n;
  return std::u16string(devMode->dmFormName, n);
}

// The process-wide list: released at exit with its records and names.
struct FormListState {
  // A reload puts a new vector here and frees the old one, so pointers GetFilteredForms gave out
  // before are then dead.
  std::unique_ptr<std::vector<FormRecord>> list;
  bool loaded = false;
};
FormListState& Forms() {
  static FormListState state;
  return state;
}

bool ReadFilterFile(int32_t appType, PaperFilterRules& rules) {
  const std::u16string path =
      std::u16string(GetInstallPath(appType).c_str()) + u"\\plugins\\Rivider\\VarnePaperFilter.ini";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string bytes;
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read) bytes.append(chunk, read);
  CloseHandle(file);
  std::istringstream stream(bytes);
  std::string line;
  // The first line is read and dropped; the second is the one tested below.
  if (!ReadLine(stream, line) || !ReadLine(stream, line)) return false;
  // The line must have ':' as its eighth byte and the number 1 behind it: "abcdefg:1" passes,
  // while "abcdefg:2" and "abc:1" do not. The length test comes first, so the byte at index 7
  // exists.
  if (line.size() < 9 || line[7] != ':' || std::strtol(line.c_str() + 8, nullptr, 10) != 1) return false;
  // The stream now stands at the third line, where the rules begin.
  return ReadPaperFilterRules(stream, rules);
}

bool IsHidden(const FormRecord& form, const PaperFilterRules& rules) {
  // The four rules work independently, and one that matches is enough to hide the form.
  return ((rules.Flags & kPaperFilterBuiltIn) && (form.Flags & FORM_BUILTIN)) ||
         ((rules.Flags & kPaperFilterPrinter) && (form.Flags & FORM_PRINTER)) ||
         (rules.Flags & kPaperFilterAll) ||
         ((rules.Flags & kPaperFilterNamed) && rules.HiddenNames.count(form.Name));
}

}  // namespace

// Decides between A4 and Letter as the default from the current user's country code; a setting
// that is missing or not a string counts as metric.
bool IsMetricCountry() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return true;
  WCHAR text[16] = {};
  // One unit is held back because registry strings may be stored without a terminating zero; the
  // cleared array then supplies it.
  DWORD size = sizeof(text) - sizeof(WCHAR);
  DWORD type = REG_NONE;
  const LSTATUS status =
      RegQueryValueExW(key, u"iCountry", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return true;
  const long code = std::strtol(KtwUtf16ToUtf8(text).c_str(), nullptr, 10);
  // Codes 1, 2, 50 to 59 and 500 to 599 get Letter: 52 is not metric, 49 and 60 are.
  return !(code == 1 || code == 2 || (code >= 50 && code <= 59) || (code >= 500 && code <= 599));
}

void GetFormSizeByIndex(HANDLE printer, int32_t number, int32_t* length, int32_t* width, WCHAR* name) {
  std::vector<FormRecord> forms;
  // Numbers start at 1, so number 1 is the first form of the list; 0, negative numbers and those
  // past the end change nothing.
  if (!ListForms(printer, forms) || number <= 0 || static_cast<size_t>(number) > forms.size()) return;
  const FormRecord& form = forms[number - 1];
  // The spooler measures in thousandths of a millimetre: a width of 210000 becomes 2100. The
  // height is given as the length.
  if (length) *length = form.Size.cy / 100;
  if (width) *width = form.Size.cx / 100;
  // The caller's buffer must hold 32 units.
  if (name) CopyName(form.Name, name, 32);
}

void GetFormSizeByName(HANDLE printer, const WCHAR* formName, int32_t* length, int32_t* width,
                       int32_t* number) {
  std::vector<FormRecord> forms;
  if (!formName || !ListForms(printer, forms)) return;
  // Only the first 256 forms are searched; the first with exactly this name wins, and its number
  // counts from 1 as in GetFormSizeByIndex.
  for (size_t i = 0; i < forms.size() && i < 256; ++i) {
    if (forms[i].Name != formName) continue;
    if (length) *length = forms[i].Size.cy / 100;
    if (width) *width = forms[i].Size.cx / 100;
    if (number) *number = static_cast<int32_t>(i + 1);
    return;
  }
}

void GetDevModePaperSize(HANDLE printer, const DEVMODEW* devMode, int32_t* length, int32_t* width) {
  if (!devMode) return;
  const DWORD fields = devMode->dmFields;
  // A paper number from 1 to 255 comes before everything else and is taken as a place in the
  // spooler's list. DMPAPER_USER is 256, so it falls through to the branches below.
  if ((fields & DM_PAPERSIZE) && devMode->dmPaperSize >= 1 && devMode->dmPaperSize <= 255) {
    GetFormSizeByIndex(printer, devMode->dmPaperSize, length, width, nullptr);
  } else if (!(fields & DM_FORMNAME)) {
    // Both measures must be declared; with only one of them, the country's default size is used
    // for both.
    if ((fields & DM_PAPERLENGTH) && (fields & DM_PAPERWIDTH)) {
      if (length) *length = devMode->dmPaperLength;
      if (width) *width = devMode->dmPaperWidth;
    } else {
      DefaultSize(length, width);
    }
  } else if (devMode->dmPaperSize == DMPAPER_USER) {
    if (length) *length = devMode->dmPaperLength;
    if (width) *width = devMode->dmPaperWidth;
  } else {
    // The name is the last resort, used when it is declared and the paper number is neither in
    // range nor DMPAPER_USER.
    const std::u16string name = FormNameOf(devMode);
    GetFormSizeByName(printer, name.c_str(), length, width, nullptr);
  }
}

int32_t BuildDefaultDevMode(DEVMODEW* devMode, HANDLE printer, CBL_DataExchange* profile, bool forceLetter) {
  if (!devMode || !printer) return 0;
  std::memset(devMode, 0, sizeof(DEVMODEW));
  DWORD needed = 0;
  // A printer whose name cannot be read leaves the device name empty, and the record is still
  // completed.
  if (!GetPrinterW(printer, 1, nullptr, 0, &needed) && GetLastError() == ERROR_INSUFFICIENT_BUFFER &&
      needed) {
    std::vector<BYTE> buffer(needed);
    if (GetPrinterW(printer, 1, buffer.data(), needed, &needed)) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_1W*>(buffer.data());
      if (info->pName) CopyName(info->pName, devMode->dmDeviceName, CCHDEVICENAME);
    }
  }
  const bool metric = IsMetricCountry();
  // Without a profile, each setting takes its fallback.
  auto readInt = [profile](const char* section, const char* attribute, int32_t fallback) {
    return profile ? profile->GetInt(section, attribute, fallback) : fallback;
  };
  devMode->dmSpecVersion = 0x0401;
  devMode->dmDriverVersion = 0x0401;
  devMode->dmSize = sizeof(DEVMODEW);
  // Announces 1044 bytes of driver data behind the structure; this function writes the DEVMODEW
  // part alone.
  devMode->dmDriverExtra = 1044;
  devMode->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_NUP |
                      DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION |
                      DM_TTOPTION | DM_COLLATE | DM_FORMNAME | DM_ICMMETHOD | DM_ICMINTENT | DM_MEDIATYPE |
                      DM_DITHERTYPE;
  std::u16string formName;
  // Forcing Letter overrides the profile's paper number and form name only; orientation, scaling
  // and resolution still come from the profile.
  if (forceLetter) {
    devMode->dmPaperSize = DMPAPER_LETTER;
    formName = u"Letter";
  } else {
    devMode->dmPaperSize =
        static_cast<short>(readInt("Layout", "PaperSize", metric ? DMPAPER_A4 : DMPAPER_LETTER));
    const WCHAR* fallback = metric ? u"A4" : u"Letter";
    formName =
        profile ? std::u16string(profile->GetString("Layout", "FormName", fallback).c_str()) : fallback;
  }
  CopyName(formName, devMode->dmFormName, CCHFORMNAME);
  devMode->dmOrientation = static_cast<short>(readInt("Layout", "Orientation", 1));
  devMode->dmScale = static_cast<short>(readInt("Layout", "ImageScaling", 100));
  devMode->dmCopies = 1;
  devMode->dmDefaultSource = 7;
  const short dpi = static_cast<short>(readInt("General", "DPI", 600));
  devMode->dmPrintQuality = dpi;
  devMode->dmYResolution = dpi;
  devMode->dmColor = 2;
  devMode->dmDuplex = 1;
  devMode->dmTTOption = 2;
  devMode->dmCollate = 0;
  devMode->dmNup = 2;
  devMode->dmICMMethod = 2;
  devMode->dmICMIntent = 1;
  devMode->dmMediaType = 1;
  devMode->dmDitherType = 1;
  // A user-defined paper is no form of the spooler, so its measures come from the profile or the
  // country's default.
  if (devMode->dmPaperSize == DMPAPER_USER) {
    devMode->dmPaperLength =
        static_cast<short>(readInt("Layout", "PaperLength", metric ? kMetricLength : kLetterLength));
    devMode->dmPaperWidth =
        static_cast<short>(readInt("Layout", "PaperWidth", metric ? kMetricWidth : kLetterWidth));
  } else {
    int32_t length = 0;
    int32_t width = 0;
    // The lookup reads the fields, paper number and form name set above, so it has to come after
    // them. The measures start at 0 and stay so when the form is not found.
    GetDevModePaperSize(printer, devMode, &length, &width);
    devMode->dmPaperLength = static_cast<short>(length);
    devMode->dmPaperWidth = static_cast<short>(width);
  }
  return 1;
}

const std::vector<FormRecord>* GetFilteredForms(HANDLE printer, const int32_t* appType, const bool* reload) {
  FormListState& state = Forms();
  if (!state.list) state.list = std::make_unique<std::vector<FormRecord>>();
  if (reload && *reload) {
    state.loaded = false;
    state.list = std::make_unique<std::vector<FormRecord>>();
  }
  // Once loaded, the list is returned whatever printer or appType is passed; only a reload makes
  // them count again.
  if (state.loaded) return state.list.get();
  std::vector<FormRecord> forms;
  // The state stays unloaded on this failure, so the next call asks the spooler again.
  if (!ListForms(printer, forms)) return nullptr;
  PaperFilterRules rules;
  // A filter file that is missing or malformed is no error: the forms are then judged by
  // default-built rules.
  if (!ReadFilterFile(appType ? *appType : AddinAppType, rules)) rules = PaperFilterRules();
  for (FormRecord& form : forms)
    if (!IsHidden(form, rules)) state.list->push_back(std::move(form));
  state.loaded = true;
  return state.list.get();
}

int32_t GetFormCapabilities(HANDLE printer, WORD capability, void* output, const int32_t* appType) {
  const bool noReload = false;
  const std::vector<FormRecord>* forms = GetFilteredForms(printer, appType, &noReload);
  if (!forms) return -1;
  const int32_t count = static_cast<int32_t>(forms->size());
  // A null output asks for the number of entries: the visible forms and one more for the
  // user-defined size.
  if (!output) return count + 1;
  switch (capability) {
    case DC_PAPERNAMES:
    case DC_MEDIAREADY: {
      auto* slot = static_cast<WCHAR*>(output);
      for (const FormRecord& form : *forms) {
        // The slot is cleared first because CopyName writes nothing behind the terminating zero.
        std::memset(slot, 0, kCapabilityNameUnits * sizeof(WCHAR));
        CopyName(form.Name, slot, kCapabilityNameUnits);
        slot += kCapabilityNameUnits;
      }
      break;
    }
    case DC_PAPERS: {
      auto* numbers = static_cast<WORD*>(output);
      // The numbers are places in the filtered list: three visible forms give 1, 2, 3 and then
      // DMPAPER_USER, so the buffer needs four entries.
      for (int32_t i = 0; i < count; ++i) numbers[i] = static_cast<WORD>(i + 1);
      numbers[count] = DMPAPER_USER;
      break;
    }
    case DC_PAPERSIZE: {
      // Each entry is a pair of 32-bit values, width before length, as in a POINT.
      auto* sizes = static_cast<int32_t*>(output);
      for (const FormRecord& form : *forms) {
        *sizes++ = form.Size.cx / 100;
        *sizes++ = form.Size.cy / 100;
      }
      // The loop has moved the pointer past the last form, so this pair is the extra entry, 1 mm
      // by 1 mm.
      sizes[0] = 10;
      sizes[1] = 10;
      break;
    }
    // An unknown capability writes nothing but is still answered with the number of entries.
    default:
      break;
  }
  return count + 1;
}

bool ReadPaperFilterRules(std::istream& stream, PaperFilterRules& rules) {
  std::string line;
  if (!ReadLine(stream, line)) return false;
  const size_t colon = line.find(':');
  // The ':' must be the seventh byte, with the flags as a decimal number behind it: "abcdef:12"
  // gives 12.
  if (colon != 6) return false;
  rules.Flags = static_cast<uint32_t>(std::strtoul(line.c_str() + 7, nullptr, 10));
  // The lines that follow matter only when names are to be hidden; otherwise they are not read.
  if (!(rules.Flags & kPaperFilterNamed)) return true;
  while (ReadLine(stream, line)) {
    const std::string name = WithoutLineEnd(line);
    // A name of more than 31 bytes ends the list, while the names before it stay in force and the
    // rules count as read. The limit counts UTF-8 bytes, so 16 letters of two bytes each are
    // already too long.
    if (name.size() > kNameBytes) break;
    rules.HiddenNames.insert(KtwUtf8ToUtf16(name));
  }
  return true;
}
