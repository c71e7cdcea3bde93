// Dialogs of the window library: CBL_Dialog adds dialog templates, modal and modeless creation
// and the controls' notifications to CBL_Window; CBL_MessageBox is a dialog kind of its own.
//
// A command without a control (a menu, an accelerator, or the dialog keys Enter and Escape of a
// dialog without such buttons) reaches OnCommand as a button click does, so Escape ends a dialog
// with IDCANCEL whether or not it has a Cancel button.
#pragma once

#include <set>

#include "ui/window.h"

class CBL_Dialog : public CBL_Window {
 public:
  CBL_Dialog(HINSTANCE instance, HWND parent, UINT templateId);
  // Ends a modal dialog that still runs with 0; the window goes with the base.
  ~CBL_Dialog() override;

  BOOL OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  // True while the dialog has a window.
  virtual BOOL OnInitDialog();
  virtual BOOL OnEditChange(HWND control, int id);
  virtual BOOL OnEditUpdate(HWND control, int id);
  virtual BOOL OnSelectionChange(HWND control, int id);
  virtual BOOL OnNotify(int controlId, NMHDR* record);
  virtual BOOL OnReserved1();
  virtual BOOL OnListItemChanged(int controlId, NMHDR* record);
  virtual BOOL OnClick(int controlId, NMHDR* record);
  virtual BOOL OnReserved2();
  virtual BOOL OnKillFocusNotify(int controlId, NMHDR* record);
  virtual BOOL OnReserved3();
  virtual BOOL OnReserved4();
  // IDOK goes to OnOK, IDCANCEL to OnCancel; other ids answer 0.
  virtual BOOL OnCommand(HWND control, int id);
  virtual BOOL OnButtonDoubleClicked(HWND control, int id);
  virtual BOOL OnSetFocus(HWND control, int id);
  virtual BOOL OnKillFocus(HWND control, int id);
  // PSN_APPLY of a property page; 0.
  virtual BOOL OnApply(NMHDR* record);
  // Ends the dialog with 1 (OnOK) or 2 (OnCancel, OnClose) and forgets the handle; 1.
  virtual BOOL OnOK();
  virtual BOOL OnCancel();
  virtual BOOL OnClose();
  // Flag 1 fits the combo boxes' drop-down widths, flag 2 sets their selection fields' height
  // for the screen's scaling (once per combo box). ids null: every child combo box.
  virtual void OnInitControls(const int* ids, int count, UINT flags);

  // The DialogBoxParamW result (-1 when the platform cannot make the dialog).
  INT_PTR DoModal();
  // The modeless dialog's handle (also stored), null on failure.
  HWND Create();
  void EndDialogWith(INT_PTR code);

  // The library's dialog procedure: binds the object being created on the first message.
  static INT_PTR StartDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  bool m_bInInit = false;
  UINT m_nTemplateId = 0;
  // The combo boxes whose selection field OnInitControls has already adjusted.
  std::set<HWND> m_adjustedCombos;

 protected:
  // The parent property sheet's Apply button is enabled: a page reports unsaved changes.
  void MarkChanged(HWND window);

 private:
  BOOL DispatchCommand(HWND window, WPARAM wParam, LPARAM lParam, LRESULT* result);
  BOOL DispatchNotify(HWND window, WPARAM wParam, LPARAM lParam, LRESULT* result);
};

class CBL_MessageBox : public CBL_Dialog {
 public:
  CBL_MessageBox(HINSTANCE instance, HWND parent);
  ~CBL_MessageBox() override;
};
