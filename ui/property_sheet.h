// A property sheet and its pages over the platform's property sheet.
//
// When a page refuses OK (its command handling answers 1 for IDOK), the sheet stays open and
// its own OK operation does not run, so settings are applied only once every page accepted.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/property_sheets.h"
#include "ui/dialog.h"

class CBL_PropertyPage : public CBL_Dialog {
 public:
  // The page starts with the title "NoName".
  CBL_PropertyPage(HINSTANCE instance, UINT templateId);
  // 1.
  BOOL OnInitDialog() override;
  // The page kind's operations, without behaviour of their own (0).
  // The page's size in pixels at 96 DPI; 0 when the template is to be measured.
  virtual BOOL GetTemplateSize(LONG& width, LONG& height);
  virtual BOOL OnSetActive();
  virtual BOOL OnKillActive();
  virtual BOOL OnReset();
  virtual BOOL OnQueryCancel();
  virtual BOOL OnWizardFinish();

  // Fills the platform's page record for the sheet's page index.
  void Prepare(int index);

  std::u16string m_title = u"NoName";
  int m_nIndex = -1;
  PROPSHEETPAGEW m_psp = {};

 private:
  static INT_PTR PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

class CBL_PropertySheet {
 public:
  CBL_PropertySheet(HINSTANCE instance, HWND owner);
  CBL_PropertySheet(const CBL_PropertySheet&) = delete;
  CBL_PropertySheet& operator=(const CBL_PropertySheet&) = delete;

  virtual ~CBL_PropertySheet();
  // Lets the page prepare itself with the next index and appends it.
  virtual BOOL AddPage(CBL_PropertyPage* page);
  virtual void OnReserved();
  virtual void SetStartPage(int index);
  virtual int GetPageCount() const;
  virtual void SetCaption(const std::u16string& caption);
  virtual std::u16string GetCaption() const;
  // 0.
  virtual BOOL OnHelp();
  // Whether at least one page was added.
  virtual bool HasPages() const;
  // The index after index, 0 after the last page.
  virtual int NextPageIndex(int index) const;
  // The sheet's own OK and Cancel operations; 1.
  virtual BOOL OnOK();
  virtual BOOL OnCancel();

  // Measures the pages, runs the platform's property sheet (with the right-to-left layout hook
  // when asked) and answers its result.
  INT_PTR DoModal(const WCHAR* title, bool rightToLeft);

  // The largest page size measured by the last DoModal (process-wide).
  static LONG LargestPageWidth();
  static LONG LargestPageHeight();

  // The message that places the sheet's buttons again.
  static constexpr UINT kPlaceButtons = 2024;
  static constexpr int kBroadcastCommand = 10000;

  HINSTANCE m_hInstance = nullptr;
  HWND m_hOwner = nullptr;
  std::vector<CBL_PropertyPage*> m_pages;
  int m_nStartPage = 0;
  std::u16string m_caption;
  HWND m_hSheet = nullptr;

 private:
  static int SheetCallback(HWND sheet, UINT message, LPARAM lParam);
  static LRESULT SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static INT_PTR MeasureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void SendToPages(WPARAM wParam, LPARAM lParam, bool* anyRefused);
  void PlaceButtons();
  void FitToPages();

  WNDPROC m_pPreviousProc = nullptr;
  bool m_bRightToLeft = false;
};
