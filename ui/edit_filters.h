// Filters for numeric edit controls: each subclasses one edit control of a dialog and judges the
// characters typed into it.
//
// A CBL_Edit without a range accepts any number, 0 and negatives included; SetRange narrows it.
#pragma once

#include <string>

#include "ui/window.h"

class CBL_Edit {
 public:
  // Called when a typed character would break a check: the failure bits and the reaction (2);
  // non-zero lets the character through.
  using NotifyCallback = BOOL (*)(CBL_Edit* edit, UINT failures, UINT reaction);

  static constexpr UINT kCheckLength = 1;
  static constexpr UINT kCheckMaximum = 2;
  static constexpr UINT kCheckMinimum = 4;
  static constexpr UINT kReactRefuse = 2;

  // Subclasses the dialog's edit control with that id and enters it in the edit map.
  CBL_Edit(HWND dialog, int controlId, UINT reactions = kReactRefuse, NotifyCallback callback = nullptr);
  CBL_Edit(const CBL_Edit&) = delete;
  CBL_Edit& operator=(const CBL_Edit&) = delete;
  // Gives the control its own procedure back.
  virtual ~CBL_Edit();
  // True to refuse the character.
  virtual bool OnChar(WCHAR character);
  virtual void OnKillFocus();
  virtual void OnSetFocus();
  virtual void OnKeyUp();

  // Also recomputes the maximum digit count.
  void SetRange(double minimum, double maximum);
  void SetLimits(WCHAR separator, int maximumLength, UINT checks);
  // The failure bits: kCheckLength, kCheckMinimum, kCheckMaximum (each only when its check is on).
  UINT Validate(const std::u16string& text) const;
  // The number without decimals ("%.f") becomes the text.
  void SetValue(double number);
  // Shown (and kept) only when it validates.
  void SetText(const WCHAR* text);
  // Positions are clamped to the text's length.
  void SetSelection(int start, int end);

  WNDPROC m_pPreviousProc = nullptr;
  HWND m_hEdit = nullptr;
  int m_nControlId = 0;
  std::u16string m_strBefore;  // the text before the current edit
  std::u16string m_strAfter;   // the text after it
  double m_dMinimum;
  double m_dMaximum;
  int m_nMaxDigits = 0;
  WCHAR m_cSeparator = u'.';
  int m_nMaxLength;
  UINT m_nChecks = kCheckLength | kCheckMaximum | kCheckMinimum;
  UINT m_nReactions = kReactRefuse;
  NotifyCallback m_pCallback = nullptr;
  bool m_bModified = false;

 private:
  static LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  std::u16string CurrentText() const;
};

class CBL_EditEx {
 public:
  // Subclasses the dialog's edit control with that id; the decimal separator is '.'.
  CBL_EditEx(HWND dialog, int controlId);
  CBL_EditEx(const CBL_EditEx&) = delete;
  CBL_EditEx& operator=(const CBL_EditEx&) = delete;
  virtual ~CBL_EditEx();
  // True when refused: everything is accepted while Control is held; else only backspace, the
  // digits and the decimal separator.
  virtual bool RejectChar(WCHAR character);
  // An empty control gets "0", the separator and "00".
  virtual void OnKillFocus();
  virtual void OnReserved1();
  virtual void OnReserved2();

  HWND m_hEdit = nullptr;
  WCHAR m_cSeparator = u'.';

 private:
  static LRESULT EditExProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  WNDPROC m_pPreviousProc = nullptr;
};
