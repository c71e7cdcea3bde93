// The one file of the window and dialog calls that includes the SDK's headers (see sdk_windowing.h).
#include <windows.h>
// After <windows.h>, which these need.
#include <commctrl.h>
#include <commdlg.h>
#include <prsht.h>
#include <shlobj.h>

#include "platform/win32/windows/sdk_windowing.h"

static_assert(sizeof(WNDCLASSEXW) == KtwSdk::kWndClassExWSize);
static_assert(sizeof(INITCOMMONCONTROLSEX) == KtwSdk::kInitCommonControlsExSize);
static_assert(sizeof(PROPSHEETPAGEW_V3) == KtwSdk::kPropSheetPageWSize);
static_assert(sizeof(PROPSHEETHEADERW) == KtwSdk::kPropSheetHeaderWSize);
static_assert(sizeof(OPENFILENAMEW) == KtwSdk::kOpenFileNameWSize);
static_assert(sizeof(BROWSEINFOW) == KtwSdk::kBrowseInfoWSize);
static_assert(sizeof(MSG) == KtwSdk::kMsgSize);
static_assert(PSP_DLGINDIRECT == KtwSdk::kPspDlgIndirect);
static_assert(PSH_PROPSHEETPAGE == KtwSdk::kPshPropSheetPage);
static_assert(PSH_USECALLBACK == KtwSdk::kPshUseCallback);
static_assert(PSCB_INITIALIZED == KtwSdk::kPscbInitialized);

// The procedure types of sdk_windowing.h take the place of the SDK's: the same parameter widths.
static_assert(sizeof(HWND) == sizeof(void*) && sizeof(UINT) == sizeof(uint32_t));
static_assert(sizeof(WPARAM) == sizeof(uintptr_t) && sizeof(LPARAM) == sizeof(intptr_t));
static_assert(sizeof(LRESULT) == sizeof(intptr_t) && sizeof(INT_PTR) == sizeof(intptr_t));
static_assert(sizeof(UINT_PTR) == sizeof(uintptr_t) && sizeof(DWORD) == sizeof(uint32_t));

namespace {

HWND Window(void* window) {
  return static_cast<HWND>(window);
}
HINSTANCE Instance(void* instance) {
  return static_cast<HINSTANCE>(instance);
}

}  // namespace

namespace KtwSdk {

intptr_t CallWindowProcW(WindowProc procedure, void* window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) {
  // The procedure may be a handle the window manager gave out for GWLP_WNDPROC rather than an
  // address, so it is always called through the window manager.
  if (!procedure) return 0;
  return ::CallWindowProcW(KtwSdk::SameAbi<WNDPROC>(procedure), Window(window), message, wParam, lParam);
}
intptr_t DefWindowProcW(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return ::DefWindowProcW(Window(window), message, wParam, lParam);
}
uint16_t RegisterClassExW(const void* windowClass) {
  return ::RegisterClassExW(static_cast<const WNDCLASSEXW*>(windowClass));
}
int PostMessageW(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return ::PostMessageW(Window(window), message, wParam, lParam);
}
int GetMessageW(void* message, void* window, uint32_t filterMin, uint32_t filterMax) {
  return ::GetMessageW(static_cast<MSG*>(message), Window(window), filterMin, filterMax);
}
int PeekMessageW(void* message, void* window, uint32_t filterMin, uint32_t filterMax, uint32_t removeFlags) {
  return ::PeekMessageW(static_cast<MSG*>(message), Window(window), filterMin, filterMax, removeFlags);
}
int TranslateMessage(const void* message) {
  return ::TranslateMessage(static_cast<const MSG*>(message));
}
intptr_t DispatchMessageW(const void* message) {
  return ::DispatchMessageW(static_cast<const MSG*>(message));
}
intptr_t SendDlgItemMessageW(void* dialog, int id, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return ::SendDlgItemMessageW(Window(dialog), id, message, wParam, lParam);
}
int GetWindowTextLengthW(void* window) {
  return ::GetWindowTextLengthW(Window(window));
}
uint32_t IsDlgButtonChecked(void* dialog, int id) {
  return ::IsDlgButtonChecked(Window(dialog), id);
}
int ShowWindow(void* window, int command) {
  return ::ShowWindow(Window(window), command);
}
int IsWindowVisible(void* window) {
  return ::IsWindowVisible(Window(window));
}
int EnableWindow(void* window, int enable) {
  return ::EnableWindow(Window(window), enable);
}
int IsWindowEnabled(void* window) {
  return ::IsWindowEnabled(Window(window));
}
int UpdateWindow(void* window) {
  return ::UpdateWindow(Window(window));
}
int MoveWindow(void* window, int x, int y, int width, int height, int repaint) {
  return ::MoveWindow(Window(window), x, y, width, height, repaint);
}
int GetClientRect(void* window, void* rect) {
  return ::GetClientRect(Window(window), static_cast<RECT*>(rect));
}
int ClientToScreen(void* window, void* point) {
  return ::ClientToScreen(Window(window), static_cast<POINT*>(point));
}
int MapWindowPoints(void* from, void* to, void* points, uint32_t count) {
  return ::MapWindowPoints(Window(from), Window(to), static_cast<POINT*>(points), count);
}
uintptr_t SetTimer(void* window, uintptr_t id, uint32_t elapse, TimerProc procedure) {
  return ::SetTimer(Window(window), id, elapse, KtwSdk::SameAbi<TIMERPROC>(procedure));
}
int KillTimer(void* window, uintptr_t id) {
  return ::KillTimer(Window(window), id);
}
int16_t GetKeyState(int virtualKey) {
  return ::GetKeyState(virtualKey);
}
int GetKeyboardState(unsigned char* keys) {
  return ::GetKeyboardState(keys);
}
int SetKeyboardState(const unsigned char* keys) {
  // The SDK declares the table writable; it only reads it.
  return ::SetKeyboardState(const_cast<unsigned char*>(keys));
}
int GetCursorPos(void* point) {
  return ::GetCursorPos(static_cast<POINT*>(point));
}
void* LoadIconW(void* instance, const wchar_t* name) {
  return ::LoadIconW(Instance(instance), name);
}
void* LoadCursorW(void* instance, const wchar_t* name) {
  return ::LoadCursorW(Instance(instance), name);
}
int DestroyIcon(void* icon) {
  return ::DestroyIcon(static_cast<HICON>(icon));
}
int InitCommonControlsEx(const void* controls) {
  return ::InitCommonControlsEx(static_cast<const INITCOMMONCONTROLSEX*>(controls));
}

intptr_t DialogBoxParamW(void* instance, const wchar_t* name, void* owner, DialogProc procedure,
                         intptr_t initParam) {
  return ::DialogBoxParamW(Instance(instance), name, Window(owner), KtwSdk::SameAbi<DLGPROC>(procedure),
                           initParam);
}
intptr_t DialogBoxIndirectParamW(void* instance, const void* dialogTemplate, void* owner,
                                 DialogProc procedure, intptr_t initParam) {
  return ::DialogBoxIndirectParamW(Instance(instance), static_cast<const DLGTEMPLATE*>(dialogTemplate),
                                   Window(owner), KtwSdk::SameAbi<DLGPROC>(procedure), initParam);
}
void* CreateDialogParamW(void* instance, const wchar_t* name, void* parent, DialogProc procedure,
                         intptr_t initParam) {
  return ::CreateDialogParamW(Instance(instance), name, Window(parent), KtwSdk::SameAbi<DLGPROC>(procedure),
                              initParam);
}
void* CreateDialogIndirectParamW(void* instance, const void* dialogTemplate, void* parent,
                                 DialogProc procedure, intptr_t initParam) {
  return ::CreateDialogIndirectParamW(Instance(instance), static_cast<const DLGTEMPLATE*>(dialogTemplate),
                                      Window(parent), KtwSdk::SameAbi<DLGPROC>(procedure), initParam);
}
bool HasDialogResource(void* instance, const wchar_t* name) {
  return ::FindResourceW(Instance(instance), name, MAKEINTRESOURCEW(5)) != nullptr;  // RT_DIALOG
}
int EndDialog(void* dialog, intptr_t result) {
  return ::EndDialog(Window(dialog), result);
}
intptr_t DefDlgProcW(void* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return ::DefDlgProcW(Window(dialog), message, wParam, lParam);
}

void* CreatePropertySheetPageW(const void* page) {
  return ::CreatePropertySheetPageW(static_cast<LPCPROPSHEETPAGEW>(page));
}
intptr_t PropertySheetW(const void* header) {
  return ::PropertySheetW(static_cast<LPCPROPSHEETHEADERW>(header));
}

int GetSaveFileNameW(void* dialog) {
  return ::GetSaveFileNameW(static_cast<OPENFILENAMEW*>(dialog));
}
uint32_t CommDlgExtendedError() {
  return ::CommDlgExtendedError();
}

void* SHBrowseForFolderW(void* info) {
  return ::SHBrowseForFolderW(static_cast<BROWSEINFOW*>(info));
}
int SHGetPathFromIDListW(const void* list, wchar_t* path) {
  return ::SHGetPathFromIDListW(static_cast<PCIDLIST_ABSOLUTE>(list), path);
}

}  // namespace KtwSdk
