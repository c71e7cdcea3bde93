#include "tools/excel-host/excel_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/com/bstr.h"
#include "platform/com/com_runtime.h"
#include "platform/com/guid.h"
#include "platform/com/picture.h"
#include "platform/office/command_bars.h"
#include "platform/office/dispatch_only.h"
#include "platform/office/excel_application.h"
#include "platform/office/office_com_util.h"
#include "platform/office/office_xml.h"
#include "platform/office/ribbon_ui.h"
#ifdef _WIN32
#include "platform/outside/printer/printer_setup.h"
#include "platform/outside/stand_in_system.h"
#endif
#include "platform/win32/file_api.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/module_resources.h"
#include "platform/win32/path_api.h"
#include "platform/win32/printers.h"
#include "platform/win32/registry.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/utf16.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC and MSVC announce the address sanitizer with this macro. Clang is asked through
// __has_feature in a nested #if, because a preprocessor without that operator could not parse it
// in the same condition.
#define KTW_HOST_PINS_MODULES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KTW_HOST_PINS_MODULES 1
#endif
#endif
#ifndef KTW_HOST_PINS_MODULES
// The macro must end up defined as 0 or 1, as Cleanup tests its value with #if rather than its
// existence.
#define KTW_HOST_PINS_MODULES 0
#endif

namespace {

using DllGetClassObjectFn = HRESULT(STDMETHODCALLTYPE*)(REFCLSID, REFIID, LPVOID*);
using DllSimpleFn = HRESULT(STDMETHODCALLTYPE*)();

// HRESULT is signed, so the cast makes a failure such as E_NOTIMPL print as 0x80004001. Ten
// characters and the terminator fit the 16-byte buffer.
std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// A null value removes the variable. On Windows that is done by passing "NAME=", which _putenv
// takes as a removal, so an empty string removes the variable there too, while setenv keeps it as
// an empty one.
void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
  // The C runtime's copy of the environment, which the add-in's runtime (the same DLL) reads.
  _putenv((std::string(name) + "=" + (value ? value : "")).c_str());
#else
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
#endif
}

// The result ends in a separator, and JournalReader appends a file name to it directly.
std::string TempFolder() {
#ifdef _WIN32
  WCHAR folder[1024] = {};
  // GetTempPathW returns the length without the terminator, or the size it needs when the buffer
  // is too small. A result of 1024 or more therefore means the buffer holds no usable path, and
  // the fallback below is used.
  const DWORD length = GetTempPathW(1024, folder);
  if (length > 0 && length < 1024) return KtwUtf16ToUtf8(std::u16string_view(folder, length));
#endif
  return "/tmp/";
}

// An object of Excel's as the add-in gets it (the pointer takes over `object`'s reference unless
// addRef). On Windows the add-in must reach Excel through IDispatch alone, as a real
// Excel's vtables do not match our declarations: it gets a proxy that answers nothing else.
IDispatchPtr ForAddin(IDispatch* object, bool addRef = false) {
  // With addRef false this takes over the caller's reference, which suits a fresh object from
  // CRibbonControl::Create. Objects that Session goes on holding itself, the application and the
  // ribbon, are passed with addRef true, or their count would drop once too often.
  IDispatchPtr held(object, addRef);
#ifdef _WIN32
  // Outlives every session: the add-in may still hold proxies when a session ends.
  static auto* world = new CDispatchOnlyWorld;
  // The false makes the pointer adopt the reference that KtwDispatchOnly returns, where adding
  // another would leak the proxy.
  if (held) held = IDispatchPtr(KtwDispatchOnly(held, world), false);
#endif
  return held;
}

// OnStartupComplete and OnBeginShutdown have nothing to do in this add-in, which answers them
// E_NOTIMPL; the trace says so rather than show the answer as a failure.
std::string NothingToDoAnswer(HRESULT hr) {
  // Only E_NOTIMPL gets the friendly wording; other codes, success included, print as the plain
  // number.
  if (hr == E_NOTIMPL) return Hex(hr) + " (E_NOTIMPL: nothing to do there, as expected)";
  return Hex(hr);
}

// What the add-in showed through the UI journal since the last look.
class JournalReader {
 public:
  // Must run before the add-in module is loaded, so that the module finds KTW_UI_JOURNAL set.
  // Session holds the reader as a member, which puts this ahead of Run.
  JournalReader() {
    const char* set = std::getenv("KTW_UI_JOURNAL");
    if (set && *set) {
      m_path = set;
      std::ifstream existing(m_path, std::ios::binary | std::ios::ate);
      // A journal named by the user may hold lines from earlier runs. Starting at its present end
      // keeps them out of this run's output, and a file that does not exist yet leaves the offset
      // at 0.
      if (existing) m_offset = static_cast<std::streamoff>(existing.tellg());
    } else {
      m_path = TempFolder() + "excel-host-journal-" + std::to_string(GetCurrentProcessId()) + ".jsonl";
      // Process ids are reused, so a file left by an earlier process could carry this very name.
      // It is removed because the offset starts at 0 and its lines would be printed as new.
      std::remove(m_path.c_str());
      SetVariable("KTW_UI_JOURNAL", m_path.c_str());
      m_owned = true;
    }
  }
  ~JournalReader() {
    // Only a journal this object created is deleted and its variable cleared; a file the user
    // named stays. As a member, the reader is destroyed after the body of Session's destructor, so
    // Cleanup can still print from it.
    if (m_owned) {
      std::remove(m_path.c_str());
      SetVariable("KTW_UI_JOURNAL", nullptr);
    }
  }
  // Prints the lines from m_offset to the end of the file and moves the offset there, so a second
  // call with nothing new prints nothing. A file that cannot be opened, for instance because
  // nothing has been recorded yet, is passed over silently.
  void Print(std::ostream& out) {
    std::ifstream in(m_path, std::ios::binary);
    if (!in) return;
    in.seekg(m_offset);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      // The label is picked by plain text search in the JSON line. "ShellExecute" is matched
      // without its closing quote, so longer names such as ShellExecuteExW count too, and
      // FileNameW with the quote matches calls whose name ends that way, such as GetOpenFileNameW.
      // Anything else stays a plain journal line.
      const char* kind = "journal: ";
      if (line.find("\"call\":\"MessageBoxW\"") != std::string::npos)
        kind = "message box: ";
      else if (line.find("\"call\":\"ShellExecute") != std::string::npos)
        kind = "shell: ";
      else if (line.find("FileNameW\"") != std::string::npos ||
               line.find("\"call\":\"FileDialog\"") != std::string::npos)
        kind = "file dialog: ";
      out << kind << line << "\n";
    }
    // Reading to the end leaves the stream in a failed state, in which seekg and tellg do not
    // work. Without the clear, the offset would become -1.
    in.clear();
    in.seekg(0, std::ios::end);
    m_offset = in.tellg();
  }

 private:
  std::string m_path;
  std::streamoff m_offset = 0;
  bool m_owned = false;
};

#ifndef _WIN32
// The driver file of the product's PDF printer carries a Windows version resource, found by its
// "VS_VERSION_INFO" block as in a real driver module.
std::string DriverFileBytes(WORD major, WORD minor, WORD build, WORD revision) {
  // The version block must start on a 4-byte boundary. This text is 56 bytes long, so the loop
  // below adds nothing now, but it keeps the alignment if the text changes.
  std::string bytes = "stand-in printer driver of the Varne Reader PDF Printer\n";
  while (bytes.size() % 4) bytes.push_back('\0');
  auto put16 = [&](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
  const char16_t key[] = u"VS_VERSION_INFO";
  // The block's offsets and padding count from here. With these values it has three 16-bit fields
  // (6 bytes), the key with its terminator (16 units, 32 bytes), 2 bytes of padding up to 40, and
  // the 52-byte VS_FIXEDFILEINFO, which makes a length of 92.
  size_t start = bytes.size();
  put16(0);  // the block's length, filled in below
  put16(sizeof(VS_FIXEDFILEINFO));
  put16(0);
  // The range covers the whole array, so the terminating zero is written as well; the block format
  // needs it after the key.
  for (char16_t unit : key) put16(unit);
  while ((bytes.size() - start) % 4) bytes.push_back('\0');
  VS_FIXEDFILEINFO fixed = {};
  fixed.dwSignature = VS_FFI_SIGNATURE;
  fixed.dwStrucVersion = 0x00010000;
  fixed.dwFileVersionMS = fixed.dwProductVersionMS = (DWORD{major} << 16) | minor;
  fixed.dwFileVersionLS = fixed.dwProductVersionLS = (DWORD{build} << 16) | revision;
  fixed.dwFileOS = 0x40004;  // VOS_NT_WINDOWS32
  fixed.dwFileType = 3;      // VFT_DRV
  bytes.append(reinterpret_cast<const char*>(&fixed), sizeof fixed);
  // The length is known only now, so it is copied over the zero written first. It covers the block
  // alone and not the text in front of it.
  uint16_t length = static_cast<uint16_t>(bytes.size() - start);
  std::memcpy(&bytes[start], &length, 2);
  return bytes;
}

// CREATE_ALWAYS replaces an existing file, so installing again over the same profile works.
bool WriteWholeFile(const std::u16string& path, const std::string& bytes) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  // A write can succeed and still be short, so the count is compared as well as the result.
  return ok && written == bytes.size();
}
#endif

// Writes the product's registry values first and then puts in the printer and its driver. Each
// failure is explained on out and gives false, and what was done up to then is not rolled back
// here. Run wraps the call in a registry change set.
bool InstallProduct(const std::string& folder, std::ostream& out) {
  std::u16string install = KtwUtf8ToUtf16(AbsoluteWorkbookPath(folder));
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Varne Software\\Varne Reader", 0, nullptr,
                      0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    out << "excel-host: cannot write the product's key\n";
    return false;
  }
  // The size of a REG_SZ value is in bytes and includes the terminator, hence the + 1. The sizeof
  // of the program array below already counts its terminator.
  RegSetValueExW(key, u"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()),
                 static_cast<DWORD>((install.size() + 1) * sizeof(WCHAR)));
  const char16_t program[] = u"VarneReader.exe";
  RegSetValueExW(key, u"InstallAppName", 0, REG_SZ, reinterpret_cast<const BYTE*>(program), sizeof program);
  RegCloseKey(key);
  const char16_t printer[] = u"Varne Reader PDF Printer";
#ifdef _WIN32
  // The stand-in driver (a DLL carrying the version resource, 9.0.0.1 as the Linux host's) through
  // the spooler, as the product's installer puts its driver in; it lies in the build's outside
  // folder beside bin.
  std::string driver = KtwStandInSetting("KTW_PRINTER_DRIVER_FILE");
  if (driver.empty())
    driver = KtwStandInModuleFolder(reinterpret_cast<const void*>(&InstallProduct)) +
             "..\\outside\\printer_driver_host\\vrdvpr_drv.dll";
  std::string why;
  if (!KtwInstallStandInPrinter(printer, KtwUtf8ToUtf16(driver), why)) {
    out << "excel-host: cannot install the PDF printer with " << driver << ": " << why << "\n";
    return false;
  }
#else
  // The API fills a byte buffer that is read as WCHARs further down, so the array is aligned for
  // WCHAR. Its size is passed in bytes, not characters.
  alignas(WCHAR) BYTE directory[1024 * sizeof(WCHAR)] = {};
  DWORD needed = 0;
  if (!KtwSetPrinterInstalled(printer, TRUE) ||
      !GetPrinterDriverDirectoryW(nullptr, nullptr, 1, directory, sizeof directory, &needed)) {
    out << "excel-host: cannot install the PDF printer\n";
    return false;
  }
  std::u16string driverFolder = std::u16string(reinterpret_cast<const WCHAR*>(directory)) + u"/3";
  // The result is not checked here: if the folder could not be made, writing the driver file into
  // it fails and is reported.
  SHCreateDirectoryExW(nullptr, driverFolder.c_str(), nullptr);
  std::u16string driverPath = driverFolder + u"/vrdvpr_drv.dll";
  if (!WriteWholeFile(driverPath, DriverFileBytes(9, 0, 0, 1))) {
    out << "excel-host: cannot write the printer driver " << KtwUtf16ToUtf8(driverPath) << "\n";
    return false;
  }
  const std::string driver = KtwUtf16ToUtf8(driverPath);
#endif
  out << "excel-host: installed the product in " << KtwUtf16ToUtf8(install) << " with the printer "
      << KtwUtf16ToUtf8(printer) << " (driver " << driver << ")\n";
  return true;
}

#ifdef _WIN32
// The module the class's registration names (its InprocServer32 key under HKEY_CLASSES_ROOT\CLSID).
std::u16string InprocServer(const CLSID& clsid) {
  // Returns an empty string when the class has no such key, the value cannot be read, or its type
  // is anything but REG_SZ, REG_EXPAND_SZ included.
  WCHAR text[64] = {};
  if (!StringFromGUID2(clsid, text, 64)) return u"";
  const std::u16string path = u"CLSID\\" + std::u16string(text) + u"\\InprocServer32";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"";
  WCHAR value[1024] = {};
  // Stored strings need not be terminated. Offering 2046 of the 2048 bytes leaves the last WCHAR
  // at zero, so the conversion to a string below cannot run past the array.
  DWORD size = sizeof(value) - sizeof(WCHAR);
  DWORD type = 0;
  const LSTATUS status =
      RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_SZ ? std::u16string(value) : u"";
}
#endif

// One run of the host, from installing to unloading. It keeps references to the options and the
// output stream, so both must outlive it. It belongs to the thread that constructs it, which
// Report labels the host thread.
class Session {
 public:
  Session(const CExcelHostOptions& options, std::ostream& out) : m_options(options), m_out(out) {}
  // Run's local pointers to the add-in are gone by the time this runs, which leaves Cleanup the
  // members as the last references held by the session.
  ~Session() { Cleanup(); }
  int Run();

 private:
  bool FindClsid(CLSID& clsid);
  // The arguments are given in the order of the callback's signature; the definition turns them
  // round for IDispatch. What they point to stays the caller's to free.
  HRESULT InvokeByName(const std::string& name, std::vector<VARIANT> args, VARIANT* result);
  // A control of the ribbon, or an item of a dynamic menu's content (menu: that dynamic menu).
  const COfficeXmlElement* FindControl(const std::string& id, const COfficeXmlElement** menu = nullptr);
  // What the dynamic menu's getContent callback answers, asked again when the menu drops with
  // invalidateContentOnDrop or was invalidated since; null when it gives nothing that parses.
  const COfficeXmlElement* DynamicMenuContent(const COfficeXmlElement& menu);
  // True (and said) when Excel would not let the control be used: its getEnabled answers false.
  bool Disabled(const COfficeXmlElement& control, const std::string& id);
  void PressControl(const std::string& id);
  void PressItem(const std::string& id);
  void PrintState(const std::string& id);
  void SaveImage(const std::string& request);
  void WaitEnabled(const std::string& id);
  // Prints only what is new, by keeping the count of command bar calls and invalidations already
  // shown. If 3 invalidations were seen and there are now 5, entries 3 and 4 are printed. Run
  // calls it after each action so that the effects appear below the step that caused them.
  void Report() {
    SampleConverterTime();
    m_journal.Print(m_out);
    // Excel's own commands the add-in ran (the rectangle tool the marks are drawn with).
    if (m_app && m_app->m_commandBars) {
      const std::vector<CCommandBarsCall> calls = m_app->m_commandBars->Calls();
      for (size_t i = m_seenCommandBarCalls; i < calls.size(); ++i)
        if (calls[i].method == "ExecuteMso") m_out << "excel: ExecuteMso " << calls[i].idMso << "\n";
      m_seenCommandBarCalls = calls.size();
    }
    // There is no ribbon until its XML has parsed, nor after Cleanup released it, so the
    // invalidation part is left out then.
    if (!m_ribbon) return;
    auto all = m_ribbon->Invalidations();
    for (size_t i = m_seenInvalidations; i < all.size(); ++i) {
      // An empty control id stands for an invalidation of the whole ribbon. The thread is shown
      // because an add-in may invalidate from one of its workers.
      const auto& inv = all[i];
      m_out << "ribbon: " << (inv.controlId.empty() ? "Invalidate" : "InvalidateControl " + inv.controlId)
            << (inv.threadId == m_thread ? " (host thread)"
                                         : " (thread " + std::to_string(inv.threadId) + ")")
            << "\n";
    }
    m_seenInvalidations = all.size();
  }
  void Cleanup();
  void SampleConverterTime();
  void PrintTimeSplit();

  const CExcelHostOptions& m_options;
  const std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
  // Fed by SampleConverterTime with differences, as the converter's own count restarts when the
  // module is loaded again.
  int64_t m_libreOfficeUs = 0;     // the converter's LibreOffice runs, summed over its loads
  int64_t m_converterSeenUs = -1;  // what the loaded converter reported last (-1: none loaded)
  std::ostream& m_out;
  JournalReader m_journal;
  // Taken when the session is constructed and compared with the thread recorded for each
  // invalidation.
  DWORD m_thread = GetCurrentThreadId();
  // Set only when CoInitialize succeeded, because each success, S_FALSE included, needs exactly
  // one CoUninitialize and a failure needs none.
  bool m_comStarted = false;
  // How the handle was obtained decides its release. LoadLibraryW gives a reference that must be
  // freed, while the GetModuleHandleW used on Windows without --register gives none.
  HMODULE m_module = nullptr;
  ATL::CComPtr<CExcelApplication> m_app;
  ATL::CComPtr<CRibbonUI> m_ribbon;
  size_t m_seenInvalidations = 0;
  size_t m_seenCommandBarCalls = 0;
  IDispatchPtr m_addinDispatch;
  _IDTExtensibility2Ptr m_addin;
  // Owns the element tree. The element pointers that FindControl finds on the ribbon itself point
  // into it and stay valid until Cleanup resets it.
  std::unique_ptr<COfficeXmlElement> m_ribbonXml;
  // One cached answer of a getContent callback. A null xml records that the last answer failed,
  // was empty or did not parse.
  struct CMenuContent {
    std::unique_ptr<COfficeXmlElement> xml;
    size_t invalidationsSeen = 0;  // the ribbon's invalidations when it was asked
  };
  std::map<std::string, CMenuContent> m_menuContent;  // by dynamic menu id
  // Tells Cleanup that OnConnection was called, so that the two shutdown calls are sent once and
  // only after it.
  bool m_connected = false;
  std::u16string m_previousFolder;  // the current folder before the workbook's, given back at the end
};

// A class id given by the user wins and the registry is then not looked at. Otherwise the first
// listed add-in that resolves to a class id is taken, the current user's list before the
// machine's.
bool Session::FindClsid(CLSID& clsid) {
  if (!m_options.clsid.empty()) {
    std::u16string text = KtwUtf8ToUtf16(m_options.clsid);
    if (FAILED(CLSIDFromString(text.c_str(), &clsid))) {
      m_out << "excel-host: --clsid \"" << m_options.clsid << "\" is not a braced GUID\n";
      return false;
    }
    return true;
  }
  // As Excel does: every add-in listed under the Excel add-ins key, its ProgID resolved to a CLSID.
  for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    HKEY addins = nullptr;
    if (RegOpenKeyExW(hive, u"Software\\Microsoft\\Office\\Excel\\Addins", 0, KEY_READ, &addins) !=
        ERROR_SUCCESS)
      continue;
    // The enumeration ends at the first call that does not succeed, which is normally the end of
    // the list.
    for (DWORD i = 0;; ++i) {
      WCHAR progId[256];
      DWORD length = 256;
      if (RegEnumKeyExW(addins, i, progId, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      // On return, length is the number of characters without the terminator, so the name is built
      // from exactly that many.
      std::u16string path = std::u16string(progId, length) + u"\\CLSID";
      HKEY key = nullptr;
      // An add-in whose ProgID has no class id is skipped, so a stale entry does not hide a usable
      // one after it.
      if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
      WCHAR value[64] = {};
      // One WCHAR is held back so that the zero-filled buffer stays terminated whatever is stored.
      // A braced GUID has 38 characters and fits easily.
      DWORD size = sizeof(value) - sizeof(WCHAR);
      DWORD type = 0;
      LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
      RegCloseKey(key);
      if (status != ERROR_SUCCESS || type != REG_SZ) continue;
      if (SUCCEEDED(CLSIDFromString(value, &clsid))) {
        m_out << "excel-host: add-in " << KtwUtf16ToUtf8(std::u16string_view(progId, length)) << " "
              << KtwUtf16ToUtf8(value) << "\n";
        RegCloseKey(addins);
        return true;
      }
    }
    RegCloseKey(addins);
  }
  m_out << "excel-host: no add-in is registered under Software\\Microsoft\\Office\\Excel\\Addins; pass "
           "--clsid or "
           "--register\n";
  return false;
}

// Calls a method of the add-in by name, in the two steps of IDispatch: the name gives an id, and
// the id is invoked. A name the add-in does not know returns the lookup's failure without a call.
// The result may be null when the caller wants no return value.
HRESULT Session::InvokeByName(const std::string& name, std::vector<VARIANT> args, VARIANT* result) {
  std::u16string wide = KtwUtf8ToUtf16(name);
  LPOLESTR names[] = {wide.data()};
  DISPID dispid = DISPID_UNKNOWN;
  HRESULT hr = m_addinDispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid);
  if (FAILED(hr)) return hr;
  // IDispatch takes positional arguments last first. A gallery's {control, id, index} therefore
  // goes out as {index, id, control}.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                       static_cast<UINT>(reversed.size()), 0};
  EXCEPINFO info = {};
  UINT argErr = 0;
  hr = m_addinDispatch->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, result, &info, &argErr);
  // When the callee raises an exception it fills these strings and the caller must free them. info
  // starts zeroed, and SysFreeString accepts null, so this also holds for a call that succeeded.
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  return hr;
}

// The gallery (or drop-down) that holds the item with the id, and the item's index among its
// items; null when no such control holds it.
const COfficeXmlElement* ItemOwner(const COfficeXmlElement& element, const std::string& id, int& index) {
  // Searches depth first, so the first holder in document order wins. index is written only when
  // the item is found.
  const std::string_view kind = element.LocalName();
  if (kind == "gallery" || kind == "dropDown" || kind == "comboBox") {
    int position = 0;
    for (const auto& child : element.children) {
      // Only item elements advance the position, so other children of a gallery, such as buttons,
      // do not shift it. With a button followed by items A and B, B gets index 1.
      if (child->LocalName() != "item") continue;
      const std::string* itemId = child->Attribute("id");
      if (itemId && *itemId == id) {
        index = position;
        return &element;
      }
      ++position;
    }
  }
  for (const auto& child : element.children)
    if (const COfficeXmlElement* owner = ItemOwner(*child, id, index)) return owner;
  return nullptr;
}

void CollectElements(const COfficeXmlElement& element, std::string_view name,
                     std::vector<const COfficeXmlElement*>& found) {
  // The element itself is tested before its children, which gives document order and includes the
  // root.
  if (element.LocalName() == name) found.push_back(&element);
  for (const auto& child : element.children) CollectElements(*child, name, found);
}

// The returned pointer belongs to m_menuContent and stays valid until the same menu's callback is
// asked again. Callers should use it at once and not keep it across another lookup.
const COfficeXmlElement* Session::DynamicMenuContent(const COfficeXmlElement& menu) {
  const std::string* id = menu.Attribute("id");
  const std::string* getContent = menu.Attribute("getContent");
  if (!id || !getContent) return nullptr;
  // Taken before the callback runs, and its size is what gets stored. An invalidation raised while
  // getContent is running thus counts as newer and makes the next lookup ask again.
  const std::vector<CRibbonInvalidation> invalidations =
      m_ribbon ? m_ribbon->Invalidations() : std::vector<CRibbonInvalidation>();
  auto cached = m_menuContent.find(*id);
  if (cached != m_menuContent.end()) {
    bool stale = false;
    // Only invalidations after the stored count matter. If 5 were there when the content was
    // fetched and there are now 7, entries 5 and 6 are checked, and either a whole-ribbon one or
    // one for this menu makes the content stale.
    for (size_t i = cached->second.invalidationsSeen; i < invalidations.size(); ++i)
      stale = stale || invalidations[i].controlId.empty() || invalidations[i].controlId == *id;
    const std::string* onDrop = menu.Attribute("invalidateContentOnDrop");
    if (!stale && !(onDrop && *onDrop == "true")) return cached->second.xml.get();
  }
  const std::string* tag = menu.Attribute("tag");
  IDispatchPtr ribbonControl = ForAddin(CRibbonControl::Create(*id, tag ? *tag : std::string()));
  if (!ribbonControl) return nullptr;
  VARIANT controlArg, out;
  controlArg.vt = VT_DISPATCH;
  // The VARIANT only borrows the pointer from ribbonControl, so ribbonControl must live until the
  // call is over and VariantClear must not be run on the VARIANT. The other methods that build a
  // controlArg rely on the same rule.
  controlArg.pdispVal = ribbonControl.GetInterfacePtr();
  BSTR xml = nullptr;
  // The callback returns its text by writing a BSTR through this pointer. The string then belongs
  // to the host, which copies it and frees it below.
  out.vt = VT_BYREF | VT_BSTR;
  out.pbstrVal = &xml;
  HRESULT hr = InvokeByName(*getContent, {controlArg, out}, nullptr);
  const std::string text = KtwTextOf(xml);
  SysFreeString(xml);
  m_out << "excel-host: " << *getContent << " of " << *id << " returned " << Hex(hr) << ": " << text << "\n";
  // The entry is stored on failure too, with a null xml. A menu that gave nothing is therefore not
  // asked at each lookup, but only after an invalidation or when it carries
  // invalidateContentOnDrop.
  CMenuContent& entry = m_menuContent[*id];
  entry.invalidationsSeen = invalidations.size();
  entry.xml.reset();
  if (SUCCEEDED(hr) && !text.empty()) {
    std::string error;
    entry.xml = ParseOfficeXml(text, &error);
    if (!entry.xml) m_out << "excel-host: the content of " << *id << " does not parse: " << error << "\n";
  }
  return entry.xml.get();
}

// Looks on the ribbon first, since a miss there can make the add-in run the getContent callback of
// the dynamic menus one after another until one holds the id. When the hit comes from a menu, menu
// is set to it; otherwise it is left untouched, so callers start it at null.
const COfficeXmlElement* Session::FindControl(const std::string& id, const COfficeXmlElement** menu) {
  if (!m_ribbonXml) return nullptr;
  if (const COfficeXmlElement* control = m_ribbonXml->FindByAttribute("id", id)) return control;
  // Not on the ribbon itself: an item the user reaches by dropping a dynamic menu.
  std::vector<const COfficeXmlElement*> menus;
  CollectElements(*m_ribbonXml, "dynamicMenu", menus);
  for (const COfficeXmlElement* dynamic : menus) {
    const COfficeXmlElement* content = DynamicMenuContent(*dynamic);
    const COfficeXmlElement* control = content ? content->FindByAttribute("id", id) : nullptr;
    if (control) {
      if (menu) *menu = dynamic;
      return control;
    }
  }
  return nullptr;
}

// Counts a control as usable unless the callback clearly says no: a missing callback, a failing
// call or an answer that is not a VT_BOOL all give false. Only when no control object can be made
// does it return true without a message.
bool Session::Disabled(const COfficeXmlElement& control, const std::string& id) {
  const std::string* getEnabled = control.Attribute("getEnabled");
  if (!getEnabled) return false;
  const std::string* tag = control.Attribute("tag");
  IDispatchPtr ribbonControl = ForAddin(CRibbonControl::Create(id, tag ? *tag : std::string()));
  if (!ribbonControl) return true;
  VARIANT controlArg;
  controlArg.vt = VT_DISPATCH;
  controlArg.pdispVal = ribbonControl.GetInterfacePtr();
  // Here the answer is read from the call's return value, whereas PrintState and WaitEnabled pass
  // a by-reference argument for it.
  VARIANT enabled;
  VariantInit(&enabled);
  HRESULT hr = InvokeByName(*getEnabled, {controlArg}, &enabled);
  bool off = SUCCEEDED(hr) && enabled.vt == VT_BOOL && enabled.boolVal == VARIANT_FALSE;
  VariantClear(&enabled);
  if (off) m_out << "excel-host: " << id << " is disabled (" << *getEnabled << ")\n";
  return off;
}

// Works by the kind of element: a dynamic menu is dropped, an item goes to PressItem, a gallery
// only gets a hint, and the rest have their onAction called. A refusal at any step is printed and
// the run goes on with the next action.
void Session::PressControl(const std::string& id) {
  const COfficeXmlElement* menu = nullptr;
  const COfficeXmlElement* control = FindControl(id, &menu);
  if (!control) {
    m_out << "excel-host: the ribbon has no control \"" << id << "\"\n";
    return;
  }
  // Excel does not let a disabled menu drop, nor a disabled control be pressed.
  const std::string* menuId = menu ? menu->Attribute("id") : nullptr;
  // The menu is checked before the control inside it, and before anything is called for that
  // control.
  if (menuId && Disabled(*menu, *menuId)) return;
  if (control->LocalName() == "dynamicMenu") {
    // The content is not needed here. Dropping the menu is the effect wanted, and the trace in
    // DynamicMenuContent prints the text when the callback is asked; content that is still fresh
    // in the cache prints nothing.
    if (!Disabled(*control, id)) DynamicMenuContent(*control);
    return;
  }
  if (control->LocalName() == "item") {
    PressItem(id);
    return;
  }
  if (control->LocalName() == "gallery") {
    m_out << "excel-host: " << id << " is a gallery: press one of its items\n";
    return;
  }
  const std::string* tag = control->Attribute("tag");
  IDispatchPtr ribbonControl = ForAddin(CRibbonControl::Create(id, tag ? *tag : std::string()));
  if (!ribbonControl) return;
  VARIANT controlArg;
  controlArg.vt = VT_DISPATCH;
  controlArg.pdispVal = ribbonControl.GetInterfacePtr();
  if (Disabled(*control, id)) return;
  const std::string* onAction = control->Attribute("onAction");
  if (!onAction) {
    m_out << "excel-host: " << id << " has no onAction\n";
    return;
  }
  // A plain button's onAction takes just the control; the toggling kinds below get the new state
  // as a second argument.
  std::vector<VARIANT> args = {controlArg};
  std::string kind(control->LocalName());
  if (kind == "checkBox" || kind == "toggleButton") {
    // The new state: the opposite of what getPressed answers now.
    bool pressed = false;
    // Without a getPressed callback, or when it fails or answers something other than a VT_BOOL,
    // the control counts as not pressed and the new state sent is true. If it answers true, false
    // is sent.
    if (const std::string* getPressed = control->Attribute("getPressed")) {
      VARIANT state;
      VariantInit(&state);
      if (SUCCEEDED(InvokeByName(*getPressed, {controlArg}, &state)) && state.vt == VT_BOOL)
        pressed = state.boolVal != VARIANT_FALSE;
      VariantClear(&state);
    }
    VARIANT next;
    next.vt = VT_BOOL;
    next.boolVal = pressed ? VARIANT_FALSE : VARIANT_TRUE;
    // A copy of next goes into the list, and a VT_BOOL owns nothing, so there is nothing to free
    // after the call.
    args.push_back(next);
  }
  m_out << "excel-host: press " << id << " -> " << *onAction << "\n";
  HRESULT hr = InvokeByName(*onAction, args, nullptr);
  m_out << "excel-host: " << *onAction << " returned " << Hex(hr) << "\n";
}

// As Office calls a gallery's onAction when one of its items is chosen: the gallery control,
// the item's id and its index.
void Session::PressItem(const std::string& id) {
  // Receives the zero-based position from ItemOwner: the third item of a gallery is pressed with
  // index 2.
  int index = 0;
  const COfficeXmlElement* gallery = m_ribbonXml ? ItemOwner(*m_ribbonXml, id, index) : nullptr;
  const std::string* galleryId = gallery ? gallery->Attribute("id") : nullptr;
  const std::string* onAction = gallery ? gallery->Attribute("onAction") : nullptr;
  if (!galleryId || !onAction) {
    m_out << "excel-host: the item " << id << " belongs to no control with an onAction\n";
    return;
  }
  const std::string* tag = gallery->Attribute("tag");
  // The control object carries the gallery's id and tag, not the item's; the item travels as the
  // separate second argument.
  IDispatchPtr ribbonControl = ForAddin(CRibbonControl::Create(*galleryId, tag ? *tag : std::string()));
  if (!ribbonControl) return;
  VARIANT controlArg, idArg, indexArg;
  controlArg.vt = VT_DISPATCH;
  controlArg.pdispVal = ribbonControl.GetInterfacePtr();
  std::u16string wideId = KtwUtf8ToUtf16(id);
  idArg.vt = VT_BSTR;
  idArg.bstrVal = SysAllocStringLen(wideId.data(), static_cast<UINT>(wideId.size()));
  indexArg.vt = VT_I4;
  indexArg.lVal = index;
  m_out << "excel-host: press " << id << " (item " << index << " of " << *galleryId << ") -> " << *onAction
        << "\n";
  HRESULT hr = InvokeByName(*onAction, {controlArg, idArg, indexArg}, nullptr);
  // The string is an input argument, so it remains the host's to free, whether or not the call
  // succeeded.
  SysFreeString(idArg.bstrVal);
  m_out << "excel-host: " << *onAction << " returned " << Hex(hr) << "\n";
}

void Session::PrintState(const std::string& id) {
  // An item inside a dynamic menu is found too, which may make the add-in run getContent before
  // the state is asked.
  const COfficeXmlElement* control = FindControl(id);
  if (!control) {
    m_out << "excel-host: the ribbon has no control \"" << id << "\"\n";
    return;
  }
  const std::string* tag = control->Attribute("tag");
  IDispatchPtr ribbonControl = ForAddin(CRibbonControl::Create(id, tag ? *tag : std::string()));
  if (!ribbonControl) return;
  VARIANT controlArg;
  controlArg.vt = VT_DISPATCH;
  controlArg.pdispVal = ribbonControl.GetInterfacePtr();
  // Gives one callback's answer as text: "-" for no callback or no answer, "?" for a name the
  // add-in does not know, an error with its code, or 0 or 1. It calls Invoke itself instead of
  // going through InvokeByName.
  auto ask = [&](const char* attribute) -> std::string {
    const std::string* callback = control->Attribute(attribute);
    if (!callback) return "-";
    // As Excel does, the out parameter is a VARIANT_BOOL the callback may leave alone.
    VARIANT_BOOL answer = 0x7777;
    VARIANT arguments[2];
    // The array is already in IDispatch's reversed order: the out parameter, last in the
    // signature, comes first and the control second.
    arguments[0].vt = VT_BYREF | VT_BOOL;
    arguments[0].pboolVal = &answer;
    arguments[1] = controlArg;
    DISPPARAMS params = {arguments, nullptr, 2, 0};
    std::u16string wide = KtwUtf8ToUtf16(*callback);
    LPOLESTR names[] = {wide.data()};
    DISPID dispid = DISPID_UNKNOWN;
    if (FAILED(m_addinDispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid))) return "?";
    EXCEPINFO info = {};
    UINT argErr = 0;
    HRESULT hr =
        m_addinDispatch->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &info, &argErr);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    if (FAILED(hr)) return "error " + Hex(hr);
    // VARIANT_FALSE is 0 and VARIANT_TRUE is -1, so 0x7777 is neither. Finding it unchanged shows
    // that the callback succeeded without writing an answer.
    if (answer == 0x7777) return "-";
    return answer == VARIANT_FALSE ? "0" : "1";
  };
  m_out << "excel-host: state " << id << " enabled=" << ask("getEnabled") << " visible=" << ask("getVisible")
        << " pressed=" << ask("getPressed");
  if (const std::string* getLabel = control->Attribute("getLabel")) {
    // Excel hands in an empty string the callback may replace; "-" when it is left alone.
    BSTR label = nullptr;
    VARIANT out;
    out.vt = VT_BYREF | VT_BSTR;
    out.pbstrVal = &label;
    HRESULT hr = InvokeByName(*getLabel, {controlArg, out}, nullptr);
    // A failure is reported before the label is looked at. A callback that wrote an empty but
    // non-null string prints as a pair of quotes, which tells it apart from the "-" of one that
    // wrote nothing.
    m_out << " label=" << (FAILED(hr) ? "error " + Hex(hr) : label ? "\"" + KtwTextOf(label) + "\"" : "-");
    SysFreeString(label);
  }
  m_out << "\n";
}

// Takes "ID=PATH" or just "ID". "logo=out.pam" writes the image logo to out.pam, while "logo"
// writes it to logo.pam. Only the first equals sign splits, so the path may contain others.
void Session::SaveImage(const std::string& request) {
  const size_t equals = request.find('=');
  const std::string imageId = request.substr(0, equals);
  const std::string path = equals == std::string::npos ? imageId + ".pam" : request.substr(equals + 1);
  IPictureDisp* picture = nullptr;
  HRESULT hr = E_FAIL;
  // A control with a getImage callback (the user's picture on the sign-in gallery) is asked
  // with the control, as Excel asks it; any other id goes to the ribbon's loadImage callback.
  const COfficeXmlElement* control = m_ribbonXml ? m_ribbonXml->FindByAttribute("id", imageId) : nullptr;
  const std::string* getImage = control ? control->Attribute("getImage") : nullptr;
  if (getImage) {
    const std::string* tag = control->Attribute("tag");
    IDispatchPtr ribbonControl = ForAddin(CRibbonControl::Create(imageId, tag ? *tag : std::string()));
    if (!ribbonControl) return;
    VARIANT controlArg, out;
    controlArg.vt = VT_DISPATCH;
    controlArg.pdispVal = ribbonControl.GetInterfacePtr();
    out.vt = VT_BYREF | VT_DISPATCH;
    // IPictureDisp derives from IDispatch, so the callback can store its picture straight into
    // this pointer. The reference it hands over is released on the paths below.
    out.ppdispVal = reinterpret_cast<IDispatch**>(&picture);
    hr = InvokeByName(*getImage, {controlArg, out}, nullptr);
  } else {
    const std::string* loadImage = m_ribbonXml ? m_ribbonXml->Attribute("loadImage") : nullptr;
    if (!loadImage) {
      m_out << "excel-host: the ribbon names no loadImage callback\n";
      return;
    }
    VARIANT idArg, out;
    std::u16string wideId = KtwUtf8ToUtf16(imageId);
    idArg.vt = VT_BSTR;
    idArg.bstrVal = SysAllocStringLen(wideId.data(), static_cast<UINT>(wideId.size()));
    out.vt = VT_BYREF | VT_DISPATCH;
    out.ppdispVal = reinterpret_cast<IDispatch**>(&picture);
    hr = InvokeByName(*loadImage, {idArg, out}, nullptr);
    SysFreeString(idArg.bstrVal);
  }
  if (FAILED(hr) || !picture) {
    m_out << "excel-host: image " << imageId << ": no picture (" << Hex(hr) << ")\n";
    // A callback may fail and still have stored a picture, which would leak without this release.
    if (picture) picture->Release();
    return;
  }
  // The pixels are not part of IPictureDisp and need the platform's own interface. GetPixels gives
  // a bare pointer that nothing here frees, so bits is held until the last pixel has been read.
  IKtwPictureBits* bits = nullptr;
  LONG width = 0, height = 0, stride = 0;
  const BYTE* pixels = nullptr;
  if (FAILED(picture->QueryInterface(KtwUuidOf<IKtwPictureBits>(), reinterpret_cast<void**>(&bits))) ||
      !bits || FAILED(bits->GetPixels(&width, &height, &stride, &pixels))) {
    m_out << "excel-host: image " << imageId << ": the picture holds no pixels\n";
    if (bits) bits->Release();
    picture->Release();
    return;
  }
  std::ofstream file(path, std::ios::binary);
  // The PAM header is plain text, and the pixel bytes must follow ENDHDR and its newline directly.
  // The file is opened as binary so that no byte is translated.
  file << "P7\nWIDTH " << width << "\nHEIGHT " << height
       << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      // Rows are stride bytes apart, which need not be 4 times the width. With a stride of 64, the
      // pixel at x 3, y 2 starts at 2 * 64 + 12 = 140.
      const BYTE* p = pixels + static_cast<size_t>(y) * stride + 4 * x;  // blue, green, red, alpha
      const char rgba[4] = {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0]),
                            static_cast<char>(p[3])};
      file.write(rgba, 4);
    }
  }
  // Closing flushes what is still buffered and marks the stream on an error, so the test of file
  // in the message below covers the whole write.
  file.close();
  m_out << "excel-host: image " << imageId << ": " << width << "x" << height << " picture written to " << path
        << (file ? "" : " (write failed)") << "\n";
  bits->Release();
  picture->Release();
}

// Looks for the control on the ribbon itself, not in the content of dynamic menus. It blocks this
// thread until the control is enabled, a call fails or the attempts run out, and none of these
// ends the session.
void Session::WaitEnabled(const std::string& id) {
  const COfficeXmlElement* control = m_ribbonXml ? m_ribbonXml->FindByAttribute("id", id) : nullptr;
  const std::string* getEnabled = control ? control->Attribute("getEnabled") : nullptr;
  if (!getEnabled) {
    m_out << "excel-host: the ribbon has no control \"" << id << "\" with a getEnabled callback\n";
    return;
  }
  const std::string* tag = control->Attribute("tag");
  IDispatchPtr ribbonControl = ForAddin(CRibbonControl::Create(id, tag ? *tag : std::string()));
  if (!ribbonControl) return;
  VARIANT controlArg;
  controlArg.vt = VT_DISPATCH;
  controlArg.pdispVal = ribbonControl.GetInterfacePtr();
  // Excel asks again after every invalidation; each call also lets the add-in run what its
  // workers handed to this thread.
  for (int attempt = 0; attempt < 1500; ++attempt) {
    // Set to false again on each round, so a callback that leaves the answer alone counts as
    // disabled.
    VARIANT_BOOL answer = VARIANT_FALSE;
    VARIANT out;
    out.vt = VT_BYREF | VT_BOOL;
    out.pboolVal = &answer;
    HRESULT hr = InvokeByName(*getEnabled, {controlArg, out}, nullptr);
    if (FAILED(hr)) {
      m_out << "excel-host: " << *getEnabled << " returned " << Hex(hr) << "\n";
      return;
    }
    if (answer != VARIANT_FALSE) {
      m_out << "excel-host: " << id << " is enabled\n";
      return;
    }
    // 1500 rounds of 20 ms make about 30 seconds of waiting, plus the time spent in the callbacks.
    Sleep(20);
  }
  m_out << "excel-host: " << id << " stayed disabled\n";
}

// Returns 0 when the actions have been run, even if some of them failed. 2 means that the
// installation, the module or the first workbook failed, 3 that the add-in's class was not found
// or created, and 4 that the add-in, the application or the ribbon object lacks what the session
// needs. Returning early is fine at any point, as Cleanup tests what was set up.
int Session::Run() {
  if (!m_options.installFolder.empty()) {
    // The product's keys and its printer's reach the registry file in one write.
    KtwRegistryBeginChangeSet();
    const bool installed = InstallProduct(m_options.installFolder, m_out);
    // The change set is closed before installed is looked at, so a failed installation does not
    // leave it open.
    const LSTATUS written = KtwRegistryEndChangeSet();
    if (!installed) return 2;
    if (written != ERROR_SUCCESS) {
      m_out << "excel-host: cannot write the product's keys (error " << written << ")\n";
      return 2;
    }
  }
  HRESULT hr = CoInitialize(nullptr);
  // SUCCEEDED also covers S_FALSE, the answer when COM was already initialised on this thread,
  // which needs its CoUninitialize as well.
  m_comStarted = SUCCEEDED(hr);
  // Set before the module is loaded so that it is in place from the add-in's first trace. A value
  // the user has set is kept.
  if (!std::getenv("KTW_DEBUG_OUTPUT")) SetVariable("KTW_DEBUG_OUTPUT", "1");  // the add-in's traces, live

  std::u16string modulePath = m_options.addinPath.empty() ? std::u16string(u"KTW_ExcelAddin_x64.dll")
                                                          : KtwUtf8ToUtf16(m_options.addinPath);
  IUnknown* object = nullptr;
#ifdef _WIN32
  // As Office does: the class of the ProgID its add-ins key lists, created by COM from the module
  // the class's registration names. The module is loaded here only to register it.
  if (m_options.registerModule) {
    // This load takes a reference of the host's own, which Cleanup gives back when registerModule
    // is set.
    m_module = LoadLibraryW(modulePath.c_str());
    if (!m_module) {
      m_out << "excel-host: cannot load the add-in module " << KtwUtf16ToUtf8(modulePath) << ": "
            << KtwLastLoadError() << "\n";
      return 2;
    }
    auto reg = reinterpret_cast<DllSimpleFn>(GetProcAddress(m_module, "DllRegisterServer"));
    // A module that does not export the function shows up as E_NOTIMPL in the trace. A failed
    // registration does not stop the run, because the class may be registered already or named by
    // --clsid.
    hr = reg ? reg() : E_NOTIMPL;
    m_out << "excel-host: DllRegisterServer returned " << Hex(hr) << "\n";
  }
  CLSID clsid{};
  if (!FindClsid(clsid)) return 3;
  hr =
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
  if (FAILED(hr) || !object) {
    m_out << "excel-host: the add-in class could not be created (" << Hex(hr) << ")\n";
    return 3;
  }
  const std::u16string server = InprocServer(clsid);
  // GetModuleHandleW adds no reference: COM's load keeps the module in place, and Cleanup must not
  // free this handle.
  if (!m_module) m_module = GetModuleHandleW(server.c_str());
  m_out << "excel-host: loaded " << KtwUtf16ToUtf8(server) << "\n";
  Report();
#else
  m_module = LoadLibraryW(modulePath.c_str());
  if (!m_module) {
    m_out << "excel-host: cannot load the add-in module " << KtwUtf16ToUtf8(modulePath) << ": "
          << KtwLastLoadError() << "\n";
    return 2;
  }
  m_out << "excel-host: loaded " << KtwUtf16ToUtf8(modulePath) << "\n";
  Report();
  // Registration comes before FindClsid, which reads the add-ins key that it fills.
  if (m_options.registerModule) {
    auto reg = reinterpret_cast<DllSimpleFn>(GetProcAddress(m_module, "DllRegisterServer"));
    hr = reg ? reg() : E_NOTIMPL;
    m_out << "excel-host: DllRegisterServer returned " << Hex(hr) << "\n";
  }
  CLSID clsid{};
  if (!FindClsid(clsid)) return 3;
  auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(m_module, "DllGetClassObject"));
  if (!getClassObject) {
    m_out << "excel-host: the module exports no DllGetClassObject\n";
    return 3;
  }
  IClassFactory* factory = nullptr;
  hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (SUCCEEDED(hr) && factory) {
    hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
    // The factory is needed for this one object only; its reference would otherwise remain counted
    // against unloading the module.
    factory->Release();
  }
  if (FAILED(hr) || !object) {
    m_out << "excel-host: the add-in class could not be created (" << Hex(hr) << ")\n";
    return 3;
  }
#endif
  // Adopts the reference from the creation. The two assignments below query the object for their
  // interfaces and leave the pointer null when it does not answer, which the next test catches.
  IUnknownPtr unknown(object, false);
  m_addinDispatch = unknown;
  m_addin = unknown;
  if (!m_addin || !m_addinDispatch) {
    m_out << "excel-host: the add-in class could not be created: the object answers no _IDTExtensibility2\n";
    return 4;
  }

  if (FAILED(CExcelApplication::Create(m_app))) return 4;
  // Set before OnConnection, so that the add-in reads the requested version from its first call
  // on.
  m_app->m_version = m_options.version;
  // The workbook is opened before the add-in is connected, so a workbook is there when
  // OnConnection runs.
  if (!m_options.workbook.empty()) {
    std::string error;
    if (!m_app->OpenWorkbook(m_options.workbook, &error)) {
      m_out << "excel-host: cannot open the workbook: " << error << "\n";
      return 2;
    }
    m_out << "excel-host: opened " << m_options.workbook << "\n";
    // As Excel's Open dialog does, the workbook's folder becomes the current folder, which is
    // where a save dialog without a folder of its own starts.
    WCHAR previous[1024] = {};
    DWORD length = GetCurrentDirectoryW(1024, previous);
    std::string folder = AbsoluteWorkbookPath(m_options.workbook);
    // Keeps the trailing separator: "/data/book.xlsx" gives "/data/", and a book in the root
    // folder gives "/" rather than an empty string.
    folder = folder.substr(0, folder.find_last_of("/\\") + 1);
    // The old folder is remembered only if the change worked. An empty m_previousFolder tells
    // Cleanup that there is nothing to restore.
    if (length > 0 && length < 1024 && SetCurrentDirectoryW(KtwUtf8ToUtf16(folder).c_str()))
      m_previousFolder = previous;
  }
  IDispatchPtr application = ForAddin(static_cast<_Application*>(m_app.p), true);
  hr = m_addin->OnConnection(application, ext_cm_Startup, nullptr, nullptr);
  m_out << "excel-host: OnConnection returned " << Hex(hr) << "\n";
  // Set whatever OnConnection answered, so Cleanup sends the shutdown calls after a failure code
  // too.
  m_connected = true;
  Report();
  hr = m_addin->OnStartupComplete(nullptr);
  m_out << "excel-host: OnStartupComplete returned " << NothingToDoAnswer(hr) << "\n";

  // The same object is asked for the ribbon interface. An add-in without one is reported, and the
  // session goes on without a ribbon.
  IRibbonExtensibilityPtr ribbonProvider = unknown;
  if (ribbonProvider) {
    BSTR xml = nullptr;
    BSTR ribbonId = SysAllocString(u"Microsoft.Excel.Workbook");
    hr = ribbonProvider->GetCustomUI(ribbonId, &xml);
    SysFreeString(ribbonId);
    m_out << "excel-host: GetCustomUI returned " << Hex(hr) << "\n";
    std::string text = KtwTextOf(xml);
    SysFreeString(xml);
    if (SUCCEEDED(hr)) {
      m_out << text << "\n";
      std::string error;
      m_ribbonXml = ParseOfficeXml(text, &error);
      if (!m_ribbonXml) m_out << "excel-host: the ribbon XML does not parse: " << error << "\n";
    }
    // The ribbon object is made only once the XML has parsed; otherwise m_ribbon stays null, which
    // Report and DynamicMenuContent allow for.
    if (m_ribbonXml && FAILED(KtwCreateObject(m_ribbon))) return 4;
    if (const std::string* onLoad = m_ribbonXml ? m_ribbonXml->Attribute("onLoad") : nullptr) {
      // The session keeps its own reference in m_ribbon and reads the invalidations from it later,
      // so the add-in gets an additional one.
      IDispatchPtr ribbon = ForAddin(static_cast<IRibbonUI*>(m_ribbon.p), true);
      VARIANT arg;
      arg.vt = VT_DISPATCH;
      arg.pdispVal = ribbon;
      hr = InvokeByName(*onLoad, {arg}, nullptr);
      m_out << "excel-host: " << *onLoad << " returned " << Hex(hr) << "\n";
    }
    Report();
  } else {
    m_out << "excel-host: the add-in answers no IRibbonExtensibility\n";
  }

  // The action names are the option names without their dashes, as the parser stores them. A new
  // action needs a branch here as well as an entry in the parser; a name that matches no branch
  // does nothing.
  for (const auto& [action, value] : m_options.actions) {
    if (action == "press") {
      PressControl(value);
    } else if (action == "activate") {
      std::string error;
      if (m_app->OpenWorkbook(value, &error))
        m_out << "excel-host: activated " << value << "\n";
      else
        m_out << "excel-host: cannot open " << value << ": " << error << "\n";
    } else if (action == "sheet") {
      CExcelWorkbook* book = m_app->ActiveWorkbook();
      // The name is compared exactly, case included. Without an active workbook the loop does not
      // start, and the same "no sheet" message is printed as for an unknown name.
      size_t index = 0;
      while (book && index < book->m_package.sheets.size() && book->m_package.sheets[index].name != value)
        ++index;
      if (book && index < book->m_package.sheets.size()) {
        book->ActivateSheet(index);
        m_out << "excel-host: activated sheet " << value << "\n";
      } else {
        m_out << "excel-host: no sheet " << value << "\n";
      }
    } else if (action == "save") {
      CExcelWorkbook* book = m_app->ActiveWorkbook();
      hr = book ? book->Save(0) : E_FAIL;
      m_out << "excel-host: save returned " << Hex(hr)
            << (book && FAILED(hr) ? " (" + book->m_lastError + ")" : "") << "\n";
    } else if (action == "state") {
      PrintState(value);
    } else if (action == "image") {
      SaveImage(value);
    } else if (action == "wait-enabled") {
      WaitEnabled(value);
    } else if (action == "protected-view") {
      // Any value other than "on" turns protected view off.
      m_app->m_protectedViews->m_count = value == "on" ? 1 : 0;
      m_out << "excel-host: protected view " << value << "\n";
    }
    Report();
  }
  return 0;
}

// The stand-in converter counts the time of its LibreOffice runs since it was loaded; the add-in
// may unload and load it again, so the count is followed after every step.
void Session::SampleConverterTime() {
  using CounterFn = int64_t (*)();
  HMODULE converter = GetModuleHandleW(u"ConvertToPDF_x64.dll");
  // The converter is looked up by name on each call and no handle is kept, because the add-in may
  // unload it between two samples.
  FARPROC proc = converter ? GetProcAddress(converter, "KtwConverterLibreOfficeMicroseconds") : nullptr;
  if (!proc) {
    // Forgets the old count, so that a converter loaded later is counted from its own zero.
    m_converterSeenUs = -1;
    return;
  }
  const int64_t now = reinterpret_cast<CounterFn>(proc)();
  // Adds the growth since the last sample, or the whole count when the converter is new or its
  // count went backwards, which shows a reload. Samples of 500, 800 and then 200 after a reload
  // add 500, 300 and 200, which makes 1000.
  m_libreOfficeUs += m_converterSeenUs >= 0 && now >= m_converterSeenUs ? now - m_converterSeenUs : now;
  m_converterSeenUs = now;
}

void Session::PrintTimeSplit() {
  // The time runs from the construction of the session, so installing, loading and teardown are
  // included.
  const double all = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
  const double libreOffice = m_libreOfficeUs / 1e6;
  char text[160];
  std::snprintf(text, sizeof text,
                "%.3f s in all: %.3f s in the converter's LibreOffice runs, %.3f s elsewhere", all,
                libreOffice, all - libreOffice);
  m_out << "excel-host: time: " << text << "\n";
}

// Takes the session down in dependency order: shutdown calls, add-in references, workbooks and
// application, ribbon, module, COM, current folder. Each part is guarded or harmless when it was
// not set up, since Run may have stopped anywhere.
void Session::Cleanup() {
  if (m_connected && m_addin) {
    HRESULT hr = m_addin->OnBeginShutdown(nullptr);
    m_out << "excel-host: OnBeginShutdown returned " << NothingToDoAnswer(hr) << "\n";
    hr = m_addin->OnDisconnection(ext_dm_HostShutdown, nullptr);
    m_out << "excel-host: OnDisconnection returned " << Hex(hr) << "\n";
    m_connected = false;
  }
  // Both references must be gone before the module is unloaded further down, because releasing
  // them runs code inside the module.
  m_addin = nullptr;
  m_addinDispatch = nullptr;
  // Shows what the shutdown calls caused while the application and the ribbon are still there to
  // be asked.
  Report();
  m_ribbonXml.reset();
  if (m_app) {
    // Closing the workbooks lets the add-in see them go, as when Excel quits.
    while (!m_app->WorkbookList().empty())
      if (!m_app->CloseWorkbook(m_app->WorkbookList().front())) break;
    // Released before DllCanUnloadNow is asked, as is the ribbon, so that the answer reflects the
    // state after the host has let go of its objects.
    m_app.Release();
  }
  m_ribbon.Release();
  if (m_module) {
    auto canUnload = reinterpret_cast<DllSimpleFn>(GetProcAddress(m_module, "DllCanUnloadNow"));
    if (canUnload) m_out << "excel-host: DllCanUnloadNow returned " << Hex(canUnload()) << "\n";
#if KTW_HOST_PINS_MODULES
    // Under the leak checker the module stays mapped until the process ends: what its statics
    // still hold would count as leaked once its data were unmapped.
    m_module = nullptr;
    m_out << "excel-host: the add-in module stays loaded (leak-checking build)\n";
#elif defined(_WIN32)
    // COM loaded the module for the class and unloads it when COM ends here; the host's own load
    // (to register it) goes first.
    if (m_options.registerModule) FreeLibrary(m_module);
    m_module = nullptr;
    // COM is ended here and not at the bottom because this is what lets the module go. Clearing
    // the flag keeps the call below from ending it a second time.
    if (m_comStarted) CoUninitialize();
    m_comStarted = false;
    m_out << "excel-host: unloaded the add-in module\n";
#else
    FreeLibrary(m_module);
    m_module = nullptr;
    m_out << "excel-host: unloaded the add-in module\n";
#endif
  }
  // Reached with the flag still set when no module was loaded, off Windows, and in builds that
  // keep the module mapped.
  if (m_comStarted) CoUninitialize();
  m_comStarted = false;
  if (!m_previousFolder.empty()) SetCurrentDirectoryW(m_previousFolder.c_str());
  m_previousFolder.clear();
  PrintTimeSplit();
}

}  // namespace

// Serves as the answer to --help and is appended to the parser's error messages. The option list,
// the action names and the 30 seconds repeat what the parser, Run and WaitEnabled do, so a change
// there needs one here.
std::string ExcelHostUsage() {
  return "usage: excel-host [--install FOLDER] [--addin MODULE] [--clsid {GUID}] [--register] [--version "
         "16.0]\n"
         "                  [--workbook BOOK.xlsx] [--press CONTROL_ID] [--activate OTHER.xlsx]\n"
         "                  [--sheet NAME] [--save] [--protected-view on|off] [--state CONTROL_ID]\n"
         "                  [--image IMAGE_ID=OUT.pam] [--wait-enabled CONTROL_ID] ...\n"
         "Plays Excel for the add-in module (KTW_ExcelAddin_x64 beside the program unless --addin names\n"
         "another): creates the add-in, connects it over the workbook, loads its ribbon and presses its\n"
         "controls through IDispatch as Excel does.\n"
         "--install FOLDER installs the product first, as its installer would: the install folder (where\n"
         "the converter library and the plug-ins are), the PDF printer and its driver. Creating a PDF\n"
         "needs it once per profile; bash scripts/run.sh passes the build's outside/reader_install.\n"
         "--register runs the module's DllRegisterServer, which lists the add-in under Excel's add-ins key.\n"
         "On Windows the add-in is created as Office creates it, through COM from the class its ProgID\n"
         "names (registered by regsvr32 or --register, the module then the one its registration names), and\n"
         "gets an Application that answers only IDispatch.\n"
         "Actions (--press, --activate, --sheet, --save, --protected-view, --state, --image, "
         "--wait-enabled)\n"
         "run in the order given. --wait-enabled asks the control's getEnabled callback until it answers\n"
         "true (at most about 30 s), as Excel asks again after each invalidation.\n"
         "--state prints the control's enabled, visible and pressed answers (- when it has no such\n"
         "callback or the callback gave nothing) and its label when it has a getLabel callback; --image "
         "asks\n"
         "the control's getImage callback when IMAGE_ID names a control that has one, else the ribbon's\n"
         "loadImage callback for the image, and writes the picture's pixels as a PAM file (RGB_ALPHA, the\n"
         "colours as the picture holds them).\n"
         "\n"
         "Controls of the add-in's ribbon (--press; the ribbon shows some groups only where the product\n"
         "and the cloud service are installed):\n"
         "  VarneCreateButton VarneEmailButton                 create a PDF; create one and e-mail it\n"
         "  VarneViewResult VarnePromptName VarneDocInfo VarnePDFA_1b   option check boxes (toggled)\n"
         "  VarneRMSProtect                                    rights-management settings\n"
         "  SplitMarkButton VarneSplitMenuMark VarneSplitMenuSelect   mark (the last way again, an area,\n"
         "                                                     the selection)\n"
         "  VarneSplitMenuRemove                               remove every mark of the visible sheets\n"
         "  VarneRedactDynamicMenu                             the redaction menu: prints its content;\n"
         "                                                     its items: VarneRedactStandardButton,\n"
         "                                                     VarneRedactRMSButton, Menu<i>Button<j> and\n"
         "                                                     CustomMenu<i>Button<k> (rights templates)\n"
         "  VarneOPDFHomePageButton VarneOPDFRemoveOPDFButton  document home page; remove the OstrelPDF ID\n"
         "  VarneSignInButton                                  sign in\n"
         "  VarnePersonalHomePageItem VarneSignOutItem         items of the signed-in gallery\n"
         "                                                     (VarneSignInGallery)\n"
         "  VarnePDFToWordButton VarneTranslateButton          special features\n"
         "An item of a dynamic menu is pressed by its id: the menu's getContent callback is asked first,\n"
         "as when the menu drops.\n"
         "\n"
         "The stand-in machine (environment settings):\n"
         "  KTW_REGISTRY_FILE      the registry file (default ~/.ktw/registry.txt)\n"
         "  KTW_PROFILE_ROOT       the user's profile: application data, documents, Windows folder\n"
         "                         (default ~/.ktw/profile)\n"
         "  KTW_NAMED_OBJECTS_DIR  named events and mutexes (default $XDG_RUNTIME_DIR/ktw-objects)\n"
         "  KTW_UI_JOURNAL         the file that records every message box, dialog and shell request\n"
         "                         (default: a temporary file this program prints and removes)\n"
         "  KTW_MESSAGEBOX_REPLY   the button message boxes answer (a number or a name such as IDYES)\n"
         "  KTW_FILEDIALOG_REPLY   the path file dialogs answer (else they are cancelled)\n"
         "  KTW_DIALOG_PRESS       the control id dialogs press\n"
         "  KTW_MAPI_OUTBOX        where the mail client stand-in puts e-mailed PDFs\n"
         "  KTW_PROXY_IDLE_MS      how long the local proxy server waits idle before it ends\n"
         "  KTW_SIGNING_KEY_FILE   the key that signs the settings files\n"
         "  KTW_ACP                the ANSI code page (default 1252)\n"
         "  KTW_DEBUG_OUTPUT       1 (set by this program): the add-in's traces on stderr\n"
         "Without these settings every run shares the default profile under ~/.ktw/.\n";
}

// Returns false when the program should not go on, with the text to show in message. That includes
// --help, so false alone does not mean an error. Options read before a bad argument stay filled
// in.
bool ParseExcelHostArguments(int argc, const char* const* argv, CExcelHostOptions& options,
                             std::string& message) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as the option's value and steps i past it, which works because the
    // lambda captures i by reference. It returns false with a message when the option is the last
    // argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        message = arg + " needs a value\n" + ExcelHostUsage();
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      message = ExcelHostUsage();
      return false;
    } else if (arg == "--addin") {
      if (!value(options.addinPath)) return false;
    } else if (arg == "--clsid") {
      if (!value(options.clsid)) return false;
    } else if (arg == "--workbook") {
      if (!value(options.workbook)) return false;
    } else if (arg == "--version") {
      if (!value(options.version)) return false;
    } else if (arg == "--install") {
      if (!value(options.installFolder)) return false;
    } else if (arg == "--register") {
      options.registerModule = true;
    } else if (arg == "--save") {
      // Save takes no value, but the list holds pairs, so an empty string fills the place.
      options.actions.emplace_back("save", "");
    } else if (arg == "--press" || arg == "--activate" || arg == "--sheet" || arg == "--protected-view" ||
               arg == "--state" || arg == "--image" || arg == "--wait-enabled") {
      if (!value(v)) return false;
      // Dropping the two dashes turns "--wait-enabled" into "wait-enabled", the name Run compares
      // with. Appending keeps the order of the command line, and an option may be repeated, for
      // example to press two controls in turn.
      options.actions.emplace_back(arg.substr(2), v);
    } else {
      message = "unknown argument " + arg + "\n" + ExcelHostUsage();
      return false;
    }
  }
  return true;
}

int RunExcelHost(const CExcelHostOptions& options, std::ostream& out) {
  int code = 0;
  {
    // The inner block ends the session before the function returns, so the teardown and its
    // output, the time split last, are complete when the caller gets the code.
    Session session(options, out);
    code = session.Run();
  }
  return code;
}
