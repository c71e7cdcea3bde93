// The one file of the downloads that includes the SDK's headers (see sdk_urlmon.h).
#include <windows.h>
// After <windows.h>, which these need.
#include <servprov.h>
#include <urlmon.h>

#include "platform/win32/windows/sdk_urlmon.h"

namespace {

// URLMon saves whatever the server sends, an error page too, and answers S_OK. The transfer's
// callback hears the HTTP status (IHttpNegotiate, which URLMon finds on the callback itself or
// through its IServiceProvider), so an error status can fail the download. It lives on the
// caller's stack for the one synchronous call.
class StatusListener : public IBindStatusCallback, public IHttpNegotiate, public IServiceProvider {
 public:
  DWORD status() const { return m_status; }

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback))
      *object = static_cast<IBindStatusCallback*>(this);
    else if (IsEqualIID(riid, IID_IHttpNegotiate))
      *object = static_cast<IHttpNegotiate*>(this);
    else if (IsEqualIID(riid, IID_IServiceProvider))
      *object = static_cast<IServiceProvider*>(this);
    else
      *object = nullptr;
    return *object ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP OnStartBinding(DWORD, IBinding*) override { return S_OK; }
  STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP OnLowResource(DWORD) override { return S_OK; }
  STDMETHODIMP OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
  STDMETHODIMP OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
  STDMETHODIMP GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
  STDMETHODIMP OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
  STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

  STDMETHODIMP BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* additionalHeaders) override {
    if (additionalHeaders) *additionalHeaders = nullptr;
    return S_OK;
  }
  STDMETHODIMP OnResponse(DWORD status, LPCWSTR, LPCWSTR, LPWSTR* additionalHeaders) override {
    m_status = status;
    if (additionalHeaders) *additionalHeaders = nullptr;
    return S_OK;
  }

  STDMETHODIMP QueryService(REFGUID, REFIID riid, void** object) override {
    return QueryInterface(riid, object);
  }

 private:
  DWORD m_status = 0;
};

}  // namespace

namespace KtwSdk {

int32_t URLDownloadToFileW(const wchar_t* url, const wchar_t* fileName) {
  StatusListener listener;
  HRESULT hr = ::URLDownloadToFileW(nullptr, url, fileName, 0, &listener);
  // No status is heard for other schemes (file:); a heard one must be a success.
  if (hr == S_OK && listener.status() != 0 && (listener.status() < 200 || listener.status() > 299))
    hr = INET_E_DOWNLOAD_FAILURE;
  return hr;
}

}  // namespace KtwSdk
