/*
 * Runs modal and modeless dialogs as objects and turns their messages into calls of overridable
 * handlers. DoModal or Create leaves the object in the slot behind Creating(), where
 * StartDialogProc finds it and binds it to the new window. OnMessage sorts the messages;
 * DispatchCommand and DispatchNotify then choose a handler by control class or notification code
 * and enable a property sheet's Apply button when a control changes. The closing handlers end the
 * dialog and clear m_hWnd, which the destructor tests.
 */
#include "ui/dialog.h"

#include <cmath>
#include <vector>

#include "platform/win32/dialog_templates.h"
#include "platform/win32/property_sheets.h"
#include "platform/win32/utf16.h"
#include "ui/window_maps.h"

namespace {

// If GetClassNameW fails, the zeroed buffer stays empty and matches none of the class names asked
// for here.
bool ClassIs(HWND window, const char16_t* name) {
  WCHAR text[201] = {};
  GetClassNameW(window, text, 201);  // at most 200 characters
  return KtwEqualNoCase(text, name);
}

// The button type is a number, not a set of flags: 2 to 6 cover check boxes, plain radio buttons
// and three-state boxes, while the automatic radio button is 9 and needs its own test.
bool IsToggleButton(HWND button) {
  const LONG type = GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK;
  return (type >= BS_CHECKBOX && type <= BS_AUTO3STATE) || type == BS_AUTORADIOBUTTON;
}

// Whether a list-view notification tells that an item's check box changed.
bool CheckBoxChanged(const NMHDR* record) {
  if (record->code != LVN_ITEMCHANGED && record->code != NM_CLICK) return false;
  // Other controls send NM_CLICK too, with other structures behind the header, so the class must
  // be known before the record is read as NMLISTVIEW.
  if (!ClassIs(record->hwndFrom, u"SysListView32")) return false;
  const auto styles = static_cast<DWORD>(SendMessageW(record->hwndFrom, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
  if (!(styles & LVS_EX_CHECKBOXES)) return false;
  const auto* item = reinterpret_cast<const NMLISTVIEW*>(record);
  // The state image index sits in bits 12 to 15: unchecked is 0x1000 and checked 0x2000, so a
  // toggle differs by 0x3000, while a mere selection change is masked away to 0.
  return ((item->uNewState ^ item->uOldState) & LVIS_STATEIMAGEMASK) != 0;
}

}  // namespace

CBL_Dialog::CBL_Dialog(HINSTANCE instance, HWND parent, UINT templateId)
    : CBL_Window(instance, parent), m_nTemplateId(templateId) {}

CBL_Dialog::~CBL_Dialog() {
  if (m_hWnd && IsWindow(m_hWnd)) EndDialog(m_hWnd, 0);
  m_adjustedCombos.clear();
}

// The object comes through Creating() and not through lParam, because messages such as WM_SETFONT
// arrive before WM_INITDIALOG carries its parameter. The first message is passed on after binding
// so that it is not lost.
INT_PTR CBL_Dialog::StartDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CBL_Window* object = Creating();
  // Without an object the dialog manager's defaults apply (a dialog procedure must not hand
  // messages to DefWindowProcW itself).
  if (!object) return FALSE;
  Bind(object, window);
  return WindowProc(window, message, wParam, lParam);
}

// Returns the code given to EndDialog: 1 from OnOK, 2 from OnCancel or OnClose. A failed creation
// gives the system's 0 or -1.
INT_PTR CBL_Dialog::DoModal() {
  Creating() = this;
  const INT_PTR result = DialogBoxParamW(m_hInstance, MAKEINTRESOURCEW(m_nTemplateId), m_hParent,
                                         &CBL_Dialog::StartDialogProc, 0);
  if (Creating() == this) Creating() = nullptr;  // no window was made
  m_hWnd = nullptr;
  return result;
}

HWND CBL_Dialog::Create() {
  Creating() = this;
  HWND window = CreateDialogParamW(m_hInstance, MAKEINTRESOURCEW(m_nTemplateId), m_hParent,
                                   &CBL_Dialog::StartDialogProc, 0);
  // A slot still holding this object would bind it to the next window created; a slot holding
  // another object is left alone.
  if (Creating() == this) Creating() = nullptr;
  if (window) m_hWnd = window;
  return window;
}

void CBL_Dialog::EndDialogWith(INT_PTR code) {
  EndDialog(m_hWnd, code);
  m_hWnd = nullptr;
}

// A property page's parent is the sheet, which owns the Apply button. In a dialog whose parent has
// no such button this does nothing.
void CBL_Dialog::MarkChanged(HWND window) {
  HWND parent = GetParent(window);
  HWND apply = parent ? GetDlgItem(parent, ID_APPLY_NOW) : nullptr;
  if (apply) EnableWindow(apply, TRUE);
}

BOOL CBL_Dialog::OnInitDialog() {
  return m_hWnd != nullptr;
}
// The default handlers answer 0, meaning not handled; derived dialogs override those they need.
BOOL CBL_Dialog::OnEditChange(HWND, int) {
  return 0;
}
BOOL CBL_Dialog::OnEditUpdate(HWND, int) {
  return 0;
}
BOOL CBL_Dialog::OnSelectionChange(HWND, int) {
  return 0;
}
BOOL CBL_Dialog::OnNotify(int, NMHDR*) {
  return 0;
}
BOOL CBL_Dialog::OnReserved1() {
  return 0;
}
BOOL CBL_Dialog::OnListItemChanged(int, NMHDR*) {
  return 0;
}
BOOL CBL_Dialog::OnClick(int, NMHDR*) {
  return 0;
}
BOOL CBL_Dialog::OnReserved2() {
  return 0;
}
BOOL CBL_Dialog::OnKillFocusNotify(int, NMHDR*) {
  return 0;
}
BOOL CBL_Dialog::OnReserved3() {
  return 0;
}
BOOL CBL_Dialog::OnReserved4() {
  return 0;
}

// An override must pass IDOK and IDCANCEL on to this method, or close the dialog itself.
BOOL CBL_Dialog::OnCommand(HWND, int id) {
  if (id == IDOK) return OnOK();
  if (id == IDCANCEL) return OnCancel();
  return 0;
}

BOOL CBL_Dialog::OnButtonDoubleClicked(HWND, int) {
  return 0;
}
BOOL CBL_Dialog::OnSetFocus(HWND, int) {
  return 0;
}
BOOL CBL_Dialog::OnKillFocus(HWND, int) {
  return 0;
}
BOOL CBL_Dialog::OnApply(NMHDR*) {
  return 0;
}

// Clearing m_hWnd keeps the destructor from ending the dialog again, so an override that calls
// this must not use m_hWnd afterwards.
BOOL CBL_Dialog::OnOK() {
  EndDialog(m_hWnd, 1);
  m_hWnd = nullptr;
  return 1;
}

BOOL CBL_Dialog::OnCancel() {
  EndDialog(m_hWnd, 2);
  m_hWnd = nullptr;
  return 1;
}

BOOL CBL_Dialog::OnClose() {
  EndDialog(m_hWnd, 2);
  m_hWnd = nullptr;
  return 1;
}

// Bit 1 of flags fits the dropped width, bit 2 adjusts the height. Without ids it takes the
// dialog's direct child combo boxes; ids that match no control are skipped.
void CBL_Dialog::OnInitControls(const int* ids, int count, UINT flags) {
  HWND dialog = m_hWnd;
  if (!dialog) return;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(dialog, &paint);
  std::vector<HWND> combos;
  if (!ids) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (ClassIs(child, u"ComboBox")) combos.push_back(child);
  } else {
    for (int i = 0; i < count; ++i)
      if (HWND item = GetDlgItem(dialog, ids[i])) combos.push_back(item);
  }
  for (HWND combo : combos) {
    if (flags & 1) FitComboDroppedWidth(combo, dc);
    // The new height is computed from the current one, so a second pass over the same combo would
    // add the change again.
    if ((flags & 2) && !m_adjustedCombos.count(combo)) {
      RECT rect = {};
      ::GetWindowRect(combo, &rect);
      // At 125 % the change is 2.5 - 5 = -2.5, rounded to -3, so a 24 pixel combo gets 21; at 200
      // % it is +5.
      const double scale = (dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96) / 96.0;
      // 5 pixels lower than the window at 100 %, as high at 150 %; halves away from zero.
      const double change = std::round(0.1 * (std::round(100.0 * scale) - 100.0) - 5.0);
      const LONG height = rect.bottom - rect.top + static_cast<LONG>(change);
      // Item index -1 addresses the selection field, not the rows of the list.
      SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height);
      m_adjustedCombos.insert(combo);
    }
  }
  EndPaint(dialog, &paint);
}

BOOL CBL_Dialog::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_CLOSE:
      OnClose();
      *result = 0;
      return 1;
    case WM_INITDIALOG: {
      m_bInInit = true;
      const BOOL answer = OnInitDialog();
      m_bInInit = false;
      // Runs after OnInitDialog so that combos created or filled there are included; if the dialog
      // was closed there, m_hWnd is null and nothing happens.
      OnInitControls(nullptr, 0, 3);
      *result = answer;
      return 1;
    }
    case WM_COMMAND:
      return DispatchCommand(window, wParam, lParam, result);
    case WM_NOTIFY:
      if (lParam) return DispatchNotify(window, wParam, lParam, result);
      break;
    default:
      break;
  }
  return CBL_Window::OnMessage(window, message, wParam, lParam, result);
}

// The control's class is checked before the code because the numbers overlap: CBN_SELCHANGE and
// LBN_SELCHANGE are both 1.
BOOL CBL_Dialog::DispatchCommand(HWND window, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  HWND control = reinterpret_cast<HWND>(lParam);
  const int id = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  *result = 0;
  // A click, or a command without control: an OnCommand that answers 0 keeps the message here.
  auto command = [&](HWND from) -> BOOL {
    if (OnCommand(from, id)) return 0;
    *result = 1;
    return 1;
  };
  // Menu items and accelerators come without a control handle, and their code is ignored.
  if (!control) return command(nullptr);
  if (ClassIs(control, u"Button")) {
    switch (code) {
      case BN_CLICKED:
        if (IsToggleButton(control)) MarkChanged(window);
        return command(control);
      case BN_DOUBLECLICKED:
        return OnButtonDoubleClicked(control, id);
      case BN_SETFOCUS:
        return OnSetFocus(control, id);
      case BN_KILLFOCUS:
        return OnKillFocus(control, id);
      default:
        break;
    }
  } else if (ClassIs(control, u"Edit")) {
    switch (code) {
      case EN_SETFOCUS:
        return OnSetFocus(control, id);
      case EN_KILLFOCUS:
        return OnKillFocus(control, id);
      case EN_CHANGE:
        MarkChanged(window);
        return OnEditChange(control, id);
      case EN_UPDATE:
        return OnEditUpdate(control, id);
      default:
        break;
    }
  } else if (ClassIs(control, u"ComboBox")) {
    switch (code) {
      // One pick from the list can send both codes, so OnSelectionChange must bear being called
      // twice.
      case CBN_SELCHANGE:
      case CBN_SELENDOK:
        MarkChanged(window);
        return OnSelectionChange(control, id);
      case CBN_SETFOCUS:
        return OnSetFocus(control, id);
      case CBN_KILLFOCUS:
        return OnKillFocus(control, id);
      case CBN_EDITCHANGE:
      case CBN_EDITUPDATE:
        MarkChanged(window);
        break;
      default:
        break;
    }
  } else if (ClassIs(control, u"ListBox")) {
    // Unlike a combo box, a list box does not enable Apply here; the handler has to call
    // MarkChanged itself.
    if (code == LBN_SELCHANGE) return OnSelectionChange(control, id);
  } else if (ClassIs(control, u"Static")) {
    if (code == STN_CLICKED) return OnCommand(control, id);
  }
  return CBL_Window::OnMessage(window, WM_COMMAND, wParam, lParam, result);
}

BOOL CBL_Dialog::DispatchNotify(HWND window, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* record = reinterpret_cast<NMHDR*>(lParam);
  const int id = static_cast<int>(record->idFrom);
  *result = 0;
  switch (record->code) {
    case UDN_DELTAPOS:
      return OnNotify(id, record);
    case PSN_APPLY:
      if (OnApply(record)) {
        *result = PSNRET_NOERROR;
        // The sheet reads a page's answer from DWLP_MSGRESULT, not from the dialog procedure's
        // return value, which only says that the message was handled.
        SetWindowLongPtrW(window, DWLP_MSGRESULT, PSNRET_NOERROR);
        return 1;
      }
      return OnNotify(id, record);
    case LVN_ITEMCHANGED:
      if (CheckBoxChanged(record)) MarkChanged(window);
      return OnListItemChanged(id, record);
    case NM_CLICK:
      if (CheckBoxChanged(record)) MarkChanged(window);
      return OnClick(id, record);
    case NM_KILLFOCUS:
      return OnKillFocusNotify(id, record);
    default:
      return CBL_Window::OnMessage(window, WM_NOTIFY, wParam, lParam, result);
  }
}

CBL_MessageBox::CBL_MessageBox(HINSTANCE instance, HWND parent) : CBL_Dialog(instance, parent, 0) {}

CBL_MessageBox::~CBL_MessageBox() = default;
