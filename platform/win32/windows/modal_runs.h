// What the dialog and property-sheet calls of the Windows side share: the registered templates
// in the form the dialog manager reads, and the modal driver's hold on a running modal loop.
// Private to platform/win32/windows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win32/property_sheets.h"
#include "platform/win32/windows/sdk_windowing.h"

namespace KtwWindowing {

// The extended template (DLGTEMPLATEEX, DWORD aligned) registered for the module (null: the
// program) under an integer name; null when none is. The block lives as long as the process, since
// a property page reads its template only when it is first shown.
std::shared_ptr<const std::vector<uint32_t>> RegisteredTemplate(HINSTANCE module, LPCWSTR name);

// One modal dialog or sheet run by the real dialog manager. While a modal driver is set
// (KtwSetModalDriver), the run learns its window from the procedure or callback it hands on in
// place of the caller's, and a thread timer asks the driver to act whenever the loop is idle:
// the timer's message comes only once the queue is otherwise empty. Without a driver the run
// hands the caller's procedures on untouched and the user answers, as always on Windows.
class ModalRun {
 public:
  ModalRun(DLGPROC procedure, PFNPROPSHEETCALLBACK callback, bool sheet);
  ~ModalRun();
  ModalRun(const ModalRun&) = delete;
  ModalRun& operator=(const ModalRun&) = delete;

  KtwSdk::DialogProc Procedure() const;
  // The callback the sheet's header is to carry (null when it carries none).
  PFNPROPSHEETCALLBACK Callback() const;
  bool Driven() const { return m_driven; }

 private:
  static INT_PTR CapturingProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  static int CapturingCallback(HWND sheet, UINT message, LPARAM lParam);
  static void Drive(HWND, UINT, UINT_PTR, DWORD);
  void AnswerByDefault();

  DLGPROC m_procedure;
  PFNPROPSHEETCALLBACK m_callback;
  bool m_sheet;
  bool m_driven = false;
  HWND m_window = nullptr;
  bool m_acting = false;
  int m_acts = 0;
  int m_step = 0;
};

}  // namespace KtwWindowing
