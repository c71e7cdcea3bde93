// A tiny add-in module for the excel-host tests: its object records the host's calls in message
// boxes (the UI journal) and serves a two-button ribbon whose onAction invalidates the control.
#include <atomic>
#include <cstring>
#include <string>

#include "platform/com/bstr.h"
#include "platform/office/excel_interfaces.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf16.h"

namespace {

// The class id that DllGetClassObject compares with and DllRegisterServer writes; the host tests
// pass the same text to --clsid.
inline constexpr CLSID kFakeClsid = KtwGuid("{6F0C5D2E-3B1A-4C8E-9F7D-2A4B6C8E0F13}");
// Number of FakeAddin objects alive, kept by the constructor and destructor and read by
// DllCanUnloadNow.
std::atomic<LONG> g_objects{0};

// A null BSTR becomes an empty string. The length comes from SysStringLen, so the text is not cut
// at an embedded null.
std::string Text(BSTR b) {
  return b ? KtwUtf16ToUtf8(std::u16string_view(b, SysStringLen(b))) : std::string();
}
void Show(const std::string& text) {
  std::u16string wide = KtwUtf8ToUtf16(text);
  MessageBoxW(nullptr, wide.c_str(), u"FakeAddin", 0);
}

// The position in this array fixes the DISPID: index plus one, so FakeOnLoad is 1, FakeOnPress 2
// and FakeGetEnabled 3. Invoke tests for these numbers, so reordering the names means changing it
// too.
const char16_t* const kNames[] = {u"FakeOnLoad", u"FakeOnPress", u"FakeGetEnabled"};

// One object serves both the add-in lifecycle and the ribbon. The host gets the ribbon XML from
// GetCustomUI, turns the callback names in it into DISPIDs with GetIDsOfNames and calls them
// through Invoke.
class FakeAddin final : public _IDTExtensibility2, public IRibbonExtensibility {
 public:
  FakeAddin() { ++g_objects; }
  ~FakeAddin() {
    // Gives back the reference that the onLoad callback took; it is null if onLoad did not run.
    if (m_ribbon) m_ribbon->Release();
    --g_objects;
  }
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown and IDispatch are answered through the same base each time, so the object has one
    // identity pointer whichever interface is asked.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(_IDTExtensibility2))
      *ppv = static_cast<_IDTExtensibility2*>(this);
    else if (riid == __uuidof(IRibbonExtensibility))
      *ppv = static_cast<IRibbonExtensibility*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
  STDMETHOD_(ULONG, Release)() override {
    // The new count is kept in a local because the member is gone once the object has deleted
    // itself.
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  STDMETHOD(GetTypeInfoCount)(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Looks up a single name with an exact, case-sensitive comparison. For example, "FakeGetEnabled"
  // matches at i = 2 and gets DISPID 3.
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1) return DISP_E_UNKNOWNNAME;
    for (DISPID i = 0; i < 3; ++i) {
      if (std::u16string_view(names[0]) == kNames[i]) {
        ids[0] = i + 1;
        return S_OK;
      }
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHOD(Invoke)
  (DISPID id, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT* result, EXCEPINFO*, UINT*) override {
    // DISPPARAMS holds arguments in reverse order, so the callback's first parameter is the last
    // element: with two arguments the control is rgvarg[1]. The vt check must come before pdispVal
    // is read from the union.
    if (!dp || dp->cArgs < 1 || dp->rgvarg[dp->cArgs - 1].vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    IDispatch* arg = dp->rgvarg[dp->cArgs - 1].pdispVal;
    if (id == 1) {
      // A second onLoad replaces the ribbon, so the earlier reference is released first. The
      // pointer is then cleared so that a failed query shows as "none".
      if (m_ribbon) m_ribbon->Release();
      m_ribbon = nullptr;
      arg->QueryInterface(__uuidof(IRibbonUI), reinterpret_cast<void**>(&m_ribbon));
      Show("onLoad ribbon " + std::string(m_ribbon ? "IRibbonUI" : "none"));
      return S_OK;
    }
    // Past onLoad the argument must be a ribbon control. This is checked before the id, so an
    // unknown id with some other object gives E_FAIL and not DISP_E_MEMBERNOTFOUND.
    IRibbonControl* control = nullptr;
    if (FAILED(arg->QueryInterface(__uuidof(IRibbonControl), reinterpret_cast<void**>(&control))))
      return E_FAIL;
    BSTR controlId = nullptr;
    BSTR tag = nullptr;
    control->get_Id(&controlId);
    control->get_Tag(&tag);
    // The control is no longer needed once its strings are fetched. controlId is kept until the
    // end because InvalidateControl takes it as a BSTR.
    control->Release();
    std::string idText = Text(controlId);
    std::string tagText = Text(tag);
    SysFreeString(tag);
    HRESULT hr = S_OK;
    if (id == 2) {
      Show("pressed " + idText + " tag " + tagText);
      // The result of the invalidation becomes the result of the press. If no ribbon was
      // delivered, the press still succeeds.
      if (m_ribbon) hr = m_ribbon->InvalidateControl(controlId);
    } else if (id == 3) {
      // A caller that passes no result pointer gets S_OK and no value. Both buttons share this
      // callback, so the id text decides: FakeDisabled gets false and FakeButton true.
      if (result) {
        result->vt = VT_BOOL;
        result->boolVal = idText == "FakeDisabled" ? VARIANT_FALSE : VARIANT_TRUE;
      }
    } else {
      hr = DISP_E_MEMBERNOTFOUND;
    }
    SysFreeString(controlId);
    return hr;
  }
  STDMETHOD(OnConnection)(IDispatch* app, ext_ConnectMode mode, IDispatch*, SAFEARRAY**) override {
    // Traced before the message box further down, an order the program test checks in the output.
    OutputDebugStringA("FakeAddin::OnConnection");
    std::string what = "OnConnection mode " + std::to_string(mode);
    _Application* excel = nullptr;
    // Without an application object that answers _Application, the message ends after the mode
    // number.
    if (app && SUCCEEDED(app->QueryInterface(__uuidof(_Application), reinterpret_cast<void**>(&excel)))) {
      BSTR version = nullptr;
      excel->get_Version(0, &version);
      what += " version " + Text(version);
      SysFreeString(version);
      _Workbook* book = nullptr;
      // The call can succeed and still give null, so both are tested; the workbook part is then
      // left out of the message.
      if (SUCCEEDED(excel->get_ActiveWorkbook(&book)) && book) {
        BSTR name = nullptr;
        book->get_Name(&name);
        what += " workbook " + Text(name);
        SysFreeString(name);
        book->Release();
      }
      excel->Release();
    }
    Show(what);
    return S_OK;
  }
  STDMETHOD(OnDisconnection)(ext_DisconnectMode mode, SAFEARRAY**) override {
    Show("OnDisconnection mode " + std::to_string(mode));
    return S_OK;
  }
  STDMETHOD(OnAddInsUpdate)(SAFEARRAY**) override { return E_NOTIMPL; }
  STDMETHOD(OnStartupComplete)(SAFEARRAY**) override { return E_NOTIMPL; }
  STDMETHOD(OnBeginShutdown)(SAFEARRAY**) override { return E_NOTIMPL; }
  // The caller owns the returned string. Callback names in the XML must match kNames exactly.
  // FakeDisabled has no tag attribute, while FakeButton carries "t1", which the press message
  // repeats.
  STDMETHOD(GetCustomUI)(BSTR, BSTR* xml) override {
    if (!xml) return E_POINTER;
    *xml = SysAllocString(
        u"<customUI xmlns=\"http://schemas.microsoft.com/office/2009/07/customui\" onLoad=\"FakeOnLoad\">"
        u"<ribbon><tabs><tab id=\"FakeTab\"><group id=\"FakeGroup\">"
        u"<button id=\"FakeButton\" tag=\"t1\" onAction=\"FakeOnPress\" getEnabled=\"FakeGetEnabled\"/>"
        u"<button id=\"FakeDisabled\" onAction=\"FakeOnPress\" getEnabled=\"FakeGetEnabled\"/>"
        u"</group></tab></tabs></ribbon></customUI>");
    return S_OK;
  }

 private:
  // Starts at zero, so whoever creates the object has to call AddRef before anything can call
  // Release.
  std::atomic<ULONG> m_refs{0};
  // An owned reference, held from the onLoad callback until the next one or the destructor.
  IRibbonUI* m_ribbon = nullptr;
};

// A single static object with constant reference counts: nothing deletes it, and QueryInterface
// can hand it out without AddRef.
class FakeFactory final : public IClassFactory {
 public:
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return 2; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new FakeAddin;
    // Holds the object at count 1 during the query. On success the count goes to 2 and Release
    // leaves the caller's 1; on failure Release takes it to 0 and the object deletes itself.
    object->AddRef();
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  STDMETHOD(LockServer)(BOOL) override { return S_OK; }
};
FakeFactory g_factory;

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // This is the 0x80040111 that the host reports for an unknown class id.
  if (clsid != kFakeClsid) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, ppv);
}

extern "C" HRESULT DllCanUnloadNow() {
  // S_OK appears as 0x00000000 in the host's output, so the host test also shows that the add-in
  // object was released before the question was asked.
  return g_objects == 0 ? S_OK : S_FALSE;
}

// Registers the class the way an installer would: a ProgID with its CLSID, listed under the
// Excel add-ins key of the user.
extern "C" HRESULT DllRegisterServer() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, u"FakeAddin.Connect\\CLSID", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  // A GUID in text form has 38 characters with its braces, 39 with the terminator, so 40 is
  // enough.
  OLECHAR text[40] = {};
  StringFromGUID2(kFakeClsid, text, 40);
  // The null name sets the key's default value. The size is in bytes and includes the terminator:
  // 39 characters of 2 bytes make 78.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 39 * sizeof(OLECHAR));
  // Closed before the variable is reused for the second key, or this handle would be lost.
  RegCloseKey(key);
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Office\\Excel\\Addins\\FakeAddin.Connect", 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  // A DWORD variable and not a literal, since the data is passed by address with its size.
  DWORD load = 3;
  RegSetValueExW(key, u"LoadBehavior", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&load), sizeof load);
  RegCloseKey(key);
  return S_OK;
}
