// Property sheets of the Windows stand-in (PropertySheetW, modal only).
//
// The sheet is a "#32770" dialog holding a tab control (id 0x3020), the OK (IDOK) and Cancel
// (IDCANCEL) buttons and, unless PSH_NOAPPLYNOW, the Apply button (ID_APPLY_NOW). Its size is the
// largest page template's plus the tab headers and the button row. A page is made (as a child
// dialog of its template with WS_CHILD | DS_CONTROL, WM_INITDIALOG given its PROPSHEETPAGEW) when
// it is first shown; PSN_SETACTIVE and PSN_KILLACTIVE follow the selection. OK sends
// PSN_KILLACTIVE to the current page (non-zero keeps the sheet open), then PSN_APPLY to every
// page made (PSNRET_INVALID or PSNRET_INVALID_NOCHANGEPAGE keeps it open) and ends the sheet
// with 1; Cancel sends PSN_QUERYCANCEL (non-zero keeps it open) and PSN_RESET and ends it with 0.
// The sheet runs in the modal loop of platform/win32/dialog_templates.h, so a modal driver
// presses its buttons. PSH_USECALLBACK's callback gets PSCB_INITIALIZED once the sheet and its
// first page exist.
#pragma once

#include "platform/win32/controls.h"
#include "platform/win32/dialog_templates.h"

struct _PSP;
using HPROPSHEETPAGE = _PSP*;
struct PROPSHEETPAGEW;
using LPFNPSPCALLBACKW = UINT (*)(HWND window, UINT message, PROPSHEETPAGEW* page);
using PFNPROPSHEETCALLBACK = int (*)(HWND sheet, UINT message, LPARAM lParam);

struct PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCWSTR pszTemplate;
  HICON hIcon;
  LPCWSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKW pfnCallback;
  UINT* pcRefParent;
  LPCWSTR pszHeaderTitle;
  LPCWSTR pszHeaderSubTitle;
  HANDLE hActCtx;
};
static_assert(sizeof(PROPSHEETPAGEW) == 96, "PROPSHEETPAGEW keeps the 64-bit size of its version 3");

struct PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  HICON hIcon;
  LPCWSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCWSTR pStartPage;
  };
  union {
    const PROPSHEETPAGEW* ppsp;
    HPROPSHEETPAGE* phpage;
  };
  PFNPROPSHEETCALLBACK pfnCallback;
  void* hbmWatermark;
  void* hplWatermark;
  void* hbmHeader;
};
static_assert(sizeof(PROPSHEETHEADERW) == 96, "PROPSHEETHEADERW keeps its 64-bit Windows size");

constexpr DWORD PSH_PROPTITLE = 0x00000001;
constexpr DWORD PSH_PROPSHEETPAGE = 0x00000008;
constexpr DWORD PSH_NOAPPLYNOW = 0x00000080;
constexpr DWORD PSH_USECALLBACK = 0x00000100;
constexpr DWORD PSH_MODELESS = 0x00000400;
constexpr DWORD PSH_NOCONTEXTHELP = 0x02000000;

constexpr DWORD PSP_DEFAULT = 0x0000;
constexpr DWORD PSP_USETITLE = 0x0008;
constexpr DWORD PSP_USECALLBACK = 0x0080;

constexpr UINT PSCB_INITIALIZED = 1;
constexpr UINT PSCB_PRECREATE = 2;

constexpr UINT PSM_SETCURSEL = WM_USER + 101;
constexpr UINT PSM_CHANGED = WM_USER + 104;
constexpr UINT PSM_UNCHANGED = WM_USER + 109;
constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;
constexpr UINT PSM_GETTABCONTROL = WM_USER + 116;
constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
constexpr WPARAM PSBTN_OK = 3;
constexpr WPARAM PSBTN_APPLYNOW = 4;
constexpr WPARAM PSBTN_CANCEL = 5;

constexpr int ID_APPLY_NOW = 0x3021;
constexpr int KTW_SHEET_TAB_ID = 0x3020;

constexpr UINT PSN_SETACTIVE = static_cast<UINT>(-200);
constexpr UINT PSN_KILLACTIVE = static_cast<UINT>(-201);
constexpr UINT PSN_APPLY = static_cast<UINT>(-202);
constexpr UINT PSN_RESET = static_cast<UINT>(-203);
constexpr UINT PSN_QUERYCANCEL = static_cast<UINT>(-209);
constexpr LRESULT PSNRET_NOERROR = 0;
constexpr LRESULT PSNRET_INVALID = 1;
constexpr LRESULT PSNRET_INVALID_NOCHANGEPAGE = 2;

struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
};

HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page);
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
// 1 after OK, 0 after Cancel, -1 when the sheet cannot be made (no pages, a missing start page
// template, PSH_MODELESS). Pages given by handle are destroyed when the sheet ends.
INT_PTR PropertySheetW(const PROPSHEETHEADERW* header);
