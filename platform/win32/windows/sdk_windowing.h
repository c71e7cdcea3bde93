// The real window manager, dialog manager, property sheets and common dialogs as the Windows side
// of the layer calls them, in the manner of sdk.h: only sdk_windowing.cpp includes the SDK's
// headers, everything crosses as plain C++ types, and the records the layer shares with the SDK
// pass as void* with their sizes checked on both sides against the constants below.
//
// Procedures: the layer's window, dialog, timer, hook and callback procedures have the SDK's
// parameters with the layer's handle and integer types, which have the SDK's widths (HWND a
// pointer, UINT 32 bits, WPARAM, LPARAM, LRESULT and INT_PTR 64 bits), and x64 has one calling
// convention; so they are handed to the SDK as they stand, through the types below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KtwSdk {

constexpr std::size_t kWndClassExWSize = 80;
constexpr std::size_t kInitCommonControlsExSize = 8;
// The third version of the page record and the second of the sheet's header, the ones the layer
// declares.
constexpr std::size_t kPropSheetPageWSize = 96;
constexpr std::size_t kPropSheetHeaderWSize = 96;
constexpr std::size_t kOpenFileNameWSize = 152;
constexpr std::size_t kBrowseInfoWSize = 64;
constexpr std::size_t kMsgSize = 48;

// Flags the layer's headers do not declare.
constexpr uint32_t kPspDlgIndirect = 0x0001;
constexpr uint32_t kPshPropSheetPage = 0x0008;
constexpr uint32_t kPshUseCallback = 0x0100;
constexpr uint32_t kPscbInitialized = 1;
// The first two words of an extended dialog template.
constexpr uint16_t kDialogTemplateExVersion = 1;
constexpr uint16_t kDialogTemplateExSignature = 0xFFFF;

using WindowProc = intptr_t (*)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
using DialogProc = intptr_t (*)(void* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
using TimerProc = void (*)(void* window, uint32_t message, uintptr_t id, uint32_t time);
using SheetCallback = int (*)(void* sheet, uint32_t message, intptr_t lParam);

// A procedure as another type of the same ABI, cast through the one function pointer type every
// cast is allowed to.
template <typename To, typename From>
To SameAbi(From procedure) {
  return reinterpret_cast<To>(reinterpret_cast<void (*)()>(procedure));
}

// Windows and messages. A null procedure gives 0 without a call.
intptr_t CallWindowProcW(WindowProc procedure, void* window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam);
intptr_t DefWindowProcW(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The record is the SDK's WNDCLASSEXW.
uint16_t RegisterClassExW(const void* windowClass);
int PostMessageW(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The message record is the SDK's MSG.
int GetMessageW(void* message, void* window, uint32_t filterMin, uint32_t filterMax);
int PeekMessageW(void* message, void* window, uint32_t filterMin, uint32_t filterMax, uint32_t removeFlags);
int TranslateMessage(const void* message);
intptr_t DispatchMessageW(const void* message);
intptr_t SendDlgItemMessageW(void* dialog, int id, uint32_t message, uintptr_t wParam, intptr_t lParam);
int GetWindowTextLengthW(void* window);
uint32_t IsDlgButtonChecked(void* dialog, int id);
int ShowWindow(void* window, int command);
int IsWindowVisible(void* window);
int EnableWindow(void* window, int enable);
int IsWindowEnabled(void* window);
int UpdateWindow(void* window);
// Rectangles and points are the SDK's RECT and POINT.
int MoveWindow(void* window, int x, int y, int width, int height, int repaint);
int GetClientRect(void* window, void* rect);
int ClientToScreen(void* window, void* point);
int MapWindowPoints(void* from, void* to, void* points, uint32_t count);
uintptr_t SetTimer(void* window, uintptr_t id, uint32_t elapse, TimerProc procedure);
int KillTimer(void* window, uintptr_t id);
int16_t GetKeyState(int virtualKey);
// The thread's 256 key states.
int GetKeyboardState(unsigned char* keys);
int SetKeyboardState(const unsigned char* keys);
int GetCursorPos(void* point);
// Names are texts or MAKEINTRESOURCE values.
void* LoadIconW(void* instance, const wchar_t* name);
void* LoadCursorW(void* instance, const wchar_t* name);
int DestroyIcon(void* icon);
// The record is the SDK's INITCOMMONCONTROLSEX.
int InitCommonControlsEx(const void* controls);

// Dialogs: from the module's resources, or from an extended template in memory (DWORD aligned).
intptr_t DialogBoxParamW(void* instance, const wchar_t* name, void* owner, DialogProc procedure,
                         intptr_t initParam);
intptr_t DialogBoxIndirectParamW(void* instance, const void* dialogTemplate, void* owner,
                                 DialogProc procedure, intptr_t initParam);
void* CreateDialogParamW(void* instance, const wchar_t* name, void* parent, DialogProc procedure,
                         intptr_t initParam);
void* CreateDialogIndirectParamW(void* instance, const void* dialogTemplate, void* parent,
                                 DialogProc procedure, intptr_t initParam);
// Whether the module has a dialog resource of that name.
bool HasDialogResource(void* instance, const wchar_t* name);
int EndDialog(void* dialog, intptr_t result);
intptr_t DefDlgProcW(void* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Property sheets: the records are the SDK's PROPSHEETPAGEW and PROPSHEETHEADERW.
void* CreatePropertySheetPageW(const void* page);
intptr_t PropertySheetW(const void* header);

// Common dialogs: the record is the SDK's OPENFILENAMEW.
int GetSaveFileNameW(void* dialog);
uint32_t CommDlgExtendedError();

// Folder browsing: the record is the SDK's BROWSEINFOW; the list is freed with CoTaskMemFree.
void* SHBrowseForFolderW(void* info);
int SHGetPathFromIDListW(const void* list, wchar_t* path);

}  // namespace KtwSdk
