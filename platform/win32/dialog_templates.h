// Dialogs of the Windows stand-in: dialog templates as data, the dialog manager (the "#32770"
// class, DefDlgProcW, IsDialogMessageW) and a modal loop a test can drive.
//
// Templates: Linux modules carry no dialog resources, so a module registers its templates at
// start-up (KtwRegisterDialogTemplate), in dialog units and with their font, as a resource
// script states them. The dialog manager converts dialog units with the base units of the
// template's font (platform/win32/gdi.h gives the fixed font figures).
//
// The modal loop (DialogBoxParamW, PropertySheetW) dispatches the thread's messages until the
// dialog ends. Each time the queue is empty it asks the modal driver (KtwSetModalDriver) to act
// as the user: click a button, type, advance the timer clock. When there is no driver, or the
// driver did nothing, the stand-in answers as a user who does not care would: first the preset
// press (KtwSetDialogPress, else the environment's KTW_DIALOG_PRESS, a control id) clicks that
// control; then the close box (WM_CLOSE); a dialog that still runs after that is ended with
// IDCANCEL and marked forced. Every modal dialog appends one line to the file journal
// (platform/win32/ui_journal.h) when it ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/window_system.h"

using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The dialog manager's slots in a dialog's extra bytes (64-bit layout).
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;
constexpr int DLGWINDOWEXTRA = 48;

constexpr LONG DS_ABSALIGN = 0x01;
constexpr LONG DS_SYSMODAL = 0x02;
constexpr LONG DS_SETFONT = 0x40;
constexpr LONG DS_MODALFRAME = 0x80;
constexpr LONG DS_NOIDLEMSG = 0x100;
constexpr LONG DS_SETFOREGROUND = 0x200;
constexpr LONG DS_3DLOOK = 0x0004;
constexpr LONG DS_FIXEDSYS = 0x0008;
constexpr LONG DS_CONTROL = 0x0400;
constexpr LONG DS_CENTER = 0x0800;
constexpr LONG DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

struct KtwDialogItem {
  std::u16string className;  // "Button", "Edit", "Static", "ComboBox", ...
  std::u16string text;
  LONG style = 0;  // WS_CHILD is added
  LONG exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  int id = 0;
};

struct KtwDialogTemplate {
  LONG style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  LONG exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;  // dialog units; cx, cy are the client area
  std::u16string caption;
  std::u16string className;  // empty: the dialog class "#32770"
  std::u16string fontFace;   // with DS_SETFONT
  WORD pointSize = 8;
  WORD weight = 400;
  BYTE italic = 0;
  BYTE charSet = 1;
  std::vector<KtwDialogItem> items;
};

// Registers (or replaces) a template under a numeric id for the module (null: the program).
BOOL KtwRegisterDialogTemplate(HINSTANCE module, UINT id, const KtwDialogTemplate& dialog);
// The registered template of a name (MAKEINTRESOURCEW id); false when there is none.
bool KtwFindDialogTemplate(HINSTANCE module, LPCWSTR name, KtwDialogTemplate* dialog);

// -1 with ERROR_RESOURCE_NAME_NOT_FOUND when the template is missing, -1 as well when the
// dialog cannot be made; else the value given to EndDialog.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC procedure,
                        LPARAM initParam);
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC procedure,
                        LPARAM initParam);
// Marks the dialog ended with the result and hides it; its modal loop then returns.
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Handles the dialog keys (Enter: the default button or IDOK; Escape: IDCANCEL; Tab: the next
// control with WS_TABSTOP) and dispatches every other message meant for the dialog.
BOOL IsDialogMessageW(HWND dialog, MSG* message);
BOOL MapDialogRect(HWND dialog, RECT* rect);
LONG GetDialogBaseUnits();

// ---- driving modal loops ----

// Called on the dialog's thread whenever its modal loop has nothing to do; returns true when it
// acted (the loop then runs again), false to let the default answer act.
using KtwModalDriver = std::function<bool(HWND dialog)>;
// Process-wide; an empty driver removes it.
void KtwSetModalDriver(KtwModalDriver driver);
// The control the default answer clicks first (0: none, then KTW_DIALOG_PRESS decides).
void KtwSetDialogPress(int controlId);

// ---- stand-in internals shared with the property sheet ----

// Makes a dialog from a template as the dialog manager does (font, controls, WM_INITDIALOG).
HWND KtwCreateDialogFromTemplate(HINSTANCE instance, const KtwDialogTemplate& dialog, HWND parent,
                                 DLGPROC procedure, LPARAM initParam, bool modal, UINT templateId);
// The size in pixels of a dialog made from the template (frame included).
SIZE KtwTemplatePixelSize(const KtwDialogTemplate& dialog);
// Runs the modal loop of a dialog until it ends; the value given to EndDialog.
INT_PTR KtwRunModalLoop(HWND dialog, const std::u16string& call);
