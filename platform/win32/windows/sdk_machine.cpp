// The file of the layer that includes IP Helper's, WMI's, the shell's and the spooler's headers
// (see sdk_machine.h).
#include <windows.h>
// After <windows.h>, which these need.
#include <iphlpapi.h>
#include <objbase.h>
#include <shellapi.h>
#include <wbemidl.h>
#include <winspool.h>

#include <new>

#include "platform/win32/windows/sdk_count.h"
#include "platform/win32/windows/sdk_machine.h"

static_assert(sizeof(FORM_INFO_1W) == KtwSdk::kFormInfo1WSize);
static_assert(sizeof(PRINTER_INFO_1W) == KtwSdk::kPrinterInfo1WSize);

using DwordInOut = KtwSdk::CountInOut<DWORD>;

namespace {

// The longest WMI may take to hand over one firmware record.
constexpr LONG kWmiWaitMs = 10000;

// Releases a COM interface when the scope ends.
template <typename Interface>
class CReleased {
 public:
  CReleased() = default;
  ~CReleased() {
    if (m_pointer) m_pointer->Release();
  }
  CReleased(const CReleased&) = delete;
  CReleased& operator=(const CReleased&) = delete;
  Interface* operator->() const { return m_pointer; }
  Interface** Out() { return &m_pointer; }
  void** OutVoid() { return reinterpret_cast<void**>(&m_pointer); }
  Interface* get() const { return m_pointer; }

 private:
  Interface* m_pointer = nullptr;
};

// COM on this thread for the length of a query: an apartment of the caller's kind stays as it is.
class CComOnThread {
 public:
  CComOnThread() : m_result(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~CComOnThread() {
    if (SUCCEEDED(m_result)) ::CoUninitialize();
  }
  CComOnThread(const CComOnThread&) = delete;
  CComOnThread& operator=(const CComOnThread&) = delete;
  bool Running() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

 private:
  HRESULT m_result;
};

}  // namespace

namespace KtwSdk {

bool BiosManufacturers(std::vector<std::wstring>& values) {
  values.clear();
  CComOnThread com;
  if (!com.Running()) return false;
  CReleased<IWbemLocator> locator;
  if (FAILED(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                locator.OutVoid())))
    return false;
  BSTR space = ::SysAllocString(L"ROOT\\CIMV2");
  CReleased<IWbemServices> services;
  const HRESULT connected =
      locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Out());
  ::SysFreeString(space);
  if (FAILED(connected)) return false;
  // The process's own security is the host's to set; the proxy gets the identity WMI needs.
  if (FAILED(::CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                 RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE)))
    return false;
  BSTR language = ::SysAllocString(L"WQL");
  BSTR query = ::SysAllocString(L"SELECT Manufacturer FROM Win32_BIOS");
  CReleased<IEnumWbemClassObject> objects;
  const HRESULT asked = services->ExecQuery(
      language, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, objects.Out());
  ::SysFreeString(language);
  ::SysFreeString(query);
  if (FAILED(asked)) return false;
  for (;;) {
    CReleased<IWbemClassObject> object;
    ULONG returned = 0;
    // Bounded: a service that does not answer must not hold the caller.
    const HRESULT next = objects->Next(kWmiWaitMs, 1, object.Out(), &returned);
    if (next == WBEM_S_TIMEDOUT) return false;
    if (next != WBEM_S_NO_ERROR || returned == 0) break;
    VARIANT value;
    ::VariantInit(&value);
    std::wstring manufacturer;
    if (SUCCEEDED(object->Get(L"Manufacturer", 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR &&
        value.bstrVal)
      manufacturer.assign(value.bstrVal, ::SysStringLen(value.bstrVal));
    ::VariantClear(&value);
    values.push_back(manufacturer);
  }
  return true;
}

uint32_t GetAdapters(std::vector<AdapterEntry>& adapters) {
  adapters.clear();
  // The list may grow between the size query and the read: asked again with the new size.
  std::vector<unsigned char> block;
  ULONG size = 0;
  DWORD status = ::GetAdaptersInfo(nullptr, &size);
  for (int attempt = 0; status == ERROR_BUFFER_OVERFLOW && attempt < 4; ++attempt) {
    try {
      block.assign(size, 0);
    } catch (const std::bad_alloc&) {
      return ERROR_NOT_ENOUGH_MEMORY;
    }
    status = ::GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(block.data()), &size);
  }
  // A list that keeps growing is not read; the caller's own buffer rule is not IP Helper's.
  if (status == ERROR_BUFFER_OVERFLOW) return ERROR_NOT_ENOUGH_MEMORY;
  if (status != ERROR_SUCCESS) return status;
  for (const IP_ADAPTER_INFO* from = reinterpret_cast<const IP_ADAPTER_INFO*>(block.data()); from;
       from = from->Next) {
    AdapterEntry entry;
    entry.name = from->AdapterName;
    entry.description = from->Description;
    const UINT length =
        from->AddressLength < MAX_ADAPTER_ADDRESS_LENGTH ? from->AddressLength : MAX_ADAPTER_ADDRESS_LENGTH;
    entry.address.assign(from->Address, from->Address + length);
    entry.comboIndex = from->ComboIndex;
    entry.index = from->Index;
    entry.type = from->Type;
    entry.dhcpEnabled = from->DhcpEnabled;
    adapters.push_back(entry);
  }
  return adapters.empty() ? ERROR_NO_DATA : ERROR_SUCCESS;
}

int GetUserNameW(wchar_t* buffer, uint32_t* size) {
  DwordInOut count(size);
  return ::GetUserNameW(buffer, count.Get());
}
void GetSystemTime(void* time) {
  ::GetSystemTime(static_cast<SYSTEMTIME*>(time));
}
uint32_t GetTickCount() {
  return ::GetTickCount();
}
uint64_t GetTickCount64() {
  return ::GetTickCount64();
}
uint32_t GetCurrentDirectoryW(uint32_t bufferLength, wchar_t* buffer) {
  return ::GetCurrentDirectoryW(bufferLength, buffer);
}
intptr_t ShellExecuteW(void* owner, const wchar_t* operation, const wchar_t* file, const wchar_t* parameters,
                       const wchar_t* directory, int showCommand) {
  return reinterpret_cast<intptr_t>(
      ::ShellExecuteW(static_cast<HWND>(owner), operation, file, parameters, directory, showCommand));
}

int OpenPrinterW(const wchar_t* printerName, void** printer) {
  HANDLE opened = nullptr;
  const BOOL done = ::OpenPrinterW(const_cast<wchar_t*>(printerName), &opened, nullptr);
  if (printer) *printer = done ? opened : nullptr;
  return done;
}
int ClosePrinter(void* printer) {
  return ::ClosePrinter(printer);
}
int EnumFormsW(void* printer, uint32_t level, unsigned char* forms, uint32_t size, uint32_t* needed,
               uint32_t* returned) {
  DwordInOut neededOut(needed), returnedOut(returned);
  return ::EnumFormsW(printer, level, forms, size, neededOut.Get(), returnedOut.Get());
}
int GetPrinterW(void* printer, uint32_t level, unsigned char* info, uint32_t size, uint32_t* needed) {
  DwordInOut neededOut(needed);
  return ::GetPrinterW(printer, level, info, size, neededOut.Get());
}

}  // namespace KtwSdk
