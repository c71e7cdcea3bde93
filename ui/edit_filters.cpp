#include "ui/edit_filters.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/win32/format.h"
#include "platform/win32/utf16.h"
#include "ui/window_maps.h"

namespace {

constexpr int kKeptTextUnits = 200;

bool ControlHeld() {
  return GetKeyState(VK_CONTROL) < 0;
}

std::u16string WindowText(HWND window, int capacity) {
  std::u16string text(static_cast<size_t>(capacity) + 1, u'\0');
  GetWindowTextW(window, text.data(), capacity + 1);
  text.resize(KtwWideLength(text.c_str()));
  return text;
}

int DigitCount(double maximum) {
  int count = 0;
  for (double value = maximum; value > 1.0 && count < 400; value /= 10.0) ++count;
  return count;
}

}  // namespace

CBL_Edit::CBL_Edit(HWND dialog, int controlId, UINT reactions, NotifyCallback callback)
    : m_nControlId(controlId),
      // Any number by default: the lowest double, not the smallest positive one, so 0 and
      // negatives pass until a range says otherwise.
      m_dMinimum(-DBL_MAX),
      m_dMaximum(DBL_MAX),
      m_nMaxLength(INT_MAX),
      m_nReactions(reactions),
      m_pCallback(callback) {
  m_nMaxDigits = DigitCount(m_dMaximum);
  m_hEdit = GetDlgItem(dialog, controlId);
  if (!m_hEdit) return;
  m_pPreviousProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(m_hEdit, GWLP_WNDPROC));
  SetWindowLongPtrW(m_hEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CBL_Edit::EditProc));
  CBL_WindowMaps::Edits()[m_hEdit] = this;
}

CBL_Edit::~CBL_Edit() {
  CBL_WindowMaps::Forget(CBL_WindowMaps::Edits(), this);
  if (m_hEdit && IsWindow(m_hEdit) &&
      GetWindowLongPtrW(m_hEdit, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CBL_Edit::EditProc))
    SetWindowLongPtrW(m_hEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pPreviousProc));
}

void CBL_Edit::SetRange(double minimum, double maximum) {
  m_dMinimum = minimum;
  m_dMaximum = maximum;
  m_nMaxDigits = DigitCount(maximum);
}

void CBL_Edit::SetLimits(WCHAR separator, int maximumLength, UINT checks) {
  m_cSeparator = separator;
  m_nMaxLength = maximumLength;
  m_nChecks = checks;
}

UINT CBL_Edit::Validate(const std::u16string& text) const {
  UINT failures = 0;
  if ((m_nChecks & kCheckLength) && static_cast<int64_t>(text.size()) > m_nMaxLength)
    failures |= kCheckLength;
  std::string number;
  for (char16_t unit : text) {
    if (unit == m_cSeparator)
      number += '.';
    else if (unit < 0x80)
      number += static_cast<char>(unit);
    else
      number += '?';
  }
  const double value = std::strtod(number.c_str(), nullptr);  // no digits give 0
  if ((m_nChecks & kCheckMinimum) && value < m_dMinimum) failures |= kCheckMinimum;
  if ((m_nChecks & kCheckMaximum) && value > m_dMaximum) failures |= kCheckMaximum;
  return failures;
}

std::u16string CBL_Edit::CurrentText() const {
  return WindowText(m_hEdit, std::max(GetWindowTextLengthW(m_hEdit), 1));
}

void CBL_Edit::SetValue(double number) {
  WCHAR text[400] = {};
  FormatCounted(text, 400, u"%.f", number);
  SetWindowTextW(m_hEdit, text);
  m_strBefore = m_strAfter = text;
}

void CBL_Edit::SetText(const WCHAR* text) {
  const std::u16string value = text ? text : u"";
  if (Validate(value)) return;
  SetWindowTextW(m_hEdit, value.c_str());
  m_strBefore = m_strAfter = value;
}

void CBL_Edit::SetSelection(int start, int end) {
  const int length = GetWindowTextLengthW(m_hEdit);
  auto clamp = [&](int position) { return position < 0 ? 0 : position > length ? length : position; };
  SendMessageW(m_hEdit, EM_SETSEL, static_cast<WPARAM>(clamp(start)), static_cast<LPARAM>(clamp(end)));
}

bool CBL_Edit::OnChar(WCHAR character) {
  if (ControlHeld() || character == 8) return false;
  const bool digit = character >= u'0' && character <= u'9';
  if (!digit && character != m_cSeparator && character != u'-') return true;
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(m_hEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  std::u16string text = CurrentText();
  start = std::min<DWORD>(start, static_cast<DWORD>(text.size()));
  end = std::min<DWORD>(std::max(end, start), static_cast<DWORD>(text.size()));
  std::u16string rest = text.substr(0, start) + text.substr(end);
  // A sign only first, a separator only once.
  if (character == u'-' && (start != 0 || rest.find(u'-') != std::u16string::npos)) return true;
  if (character == m_cSeparator && rest.find(m_cSeparator) != std::u16string::npos) return true;
  std::u16string copy = text.substr(0, start) + character + text.substr(end);
  const UINT failures = Validate(copy);
  if (failures && (m_nReactions & kReactRefuse)) {
    if (!m_pCallback) return true;
    return !m_pCallback(this, failures, kReactRefuse);
  }
  return false;
}

void CBL_Edit::OnSetFocus() {
  m_strBefore = WindowText(m_hEdit, kKeptTextUnits);
}

void CBL_Edit::OnKillFocus() {
  const std::u16string text = CurrentText();
  if (text != m_strBefore) m_bModified = true;
  m_strBefore = text;
}

void CBL_Edit::OnKeyUp() {
  m_strAfter = CurrentText();
}

LRESULT CBL_Edit::EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& edits = CBL_WindowMaps::Edits();
  auto it = edits.find(window);
  if (it == edits.end()) return DefWindowProcW(window, message, wParam, lParam);
  CBL_Edit* edit = it->second;
  WNDPROC previous = edit->m_pPreviousProc;
  switch (message) {
    case WM_SETFOCUS:
      edit->OnSetFocus();
      break;
    case WM_KILLFOCUS:
      edit->OnKillFocus();
      break;
    case WM_KEYUP:
      edit->OnKeyUp();
      break;
    case WM_CHAR:
      if (edit->OnChar(static_cast<WCHAR>(wParam))) return 0;
      break;
    case WM_PASTE:
      edit->m_bModified = true;
      break;
    case WM_NCDESTROY:
      // The control goes: so does its entry (the object stays with its owner).
      edits.erase(it);
      edit->m_hEdit = nullptr;
      break;
    default:
      break;
  }
  return previous ? CallWindowProcW(previous, window, message, wParam, lParam)
                  : DefWindowProcW(window, message, wParam, lParam);
}

CBL_EditEx::CBL_EditEx(HWND dialog, int controlId) {
  m_hEdit = GetDlgItem(dialog, controlId);
  if (!m_hEdit) return;
  m_pPreviousProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(m_hEdit, GWLP_WNDPROC));
  SetWindowLongPtrW(m_hEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CBL_EditEx::EditExProc));
  CBL_WindowMaps::EditExes()[m_hEdit] = this;
}

CBL_EditEx::~CBL_EditEx() {
  CBL_WindowMaps::Forget(CBL_WindowMaps::EditExes(), this);
  if (m_hEdit && IsWindow(m_hEdit) &&
      GetWindowLongPtrW(m_hEdit, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CBL_EditEx::EditExProc))
    SetWindowLongPtrW(m_hEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pPreviousProc));
}

bool CBL_EditEx::RejectChar(WCHAR character) {
  if (ControlHeld()) return false;
  if (character == 8 || (character >= u'0' && character <= u'9') || character == m_cSeparator) return false;
  return true;
}

void CBL_EditEx::OnKillFocus() {
  if (GetWindowTextLengthW(m_hEdit) != 0) return;
  WCHAR text[16] = {};
  FormatCounted(text, 16, u"%d%c%d%d", 0, static_cast<int>(m_cSeparator), 0, 0);
  SetWindowTextW(m_hEdit, text);
}

void CBL_EditEx::OnReserved1() {}
void CBL_EditEx::OnReserved2() {}

LRESULT CBL_EditEx::EditExProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& edits = CBL_WindowMaps::EditExes();
  auto it = edits.find(window);
  if (it == edits.end()) return DefWindowProcW(window, message, wParam, lParam);
  CBL_EditEx* edit = it->second;
  WNDPROC previous = edit->m_pPreviousProc;
  if (message == WM_CHAR && edit->RejectChar(static_cast<WCHAR>(wParam))) return 0;
  if (message == WM_KILLFOCUS) edit->OnKillFocus();
  if (message == WM_NCDESTROY) {
    edits.erase(it);
    edit->m_hEdit = nullptr;
  }
  return previous ? CallWindowProcW(previous, window, message, wParam, lParam)
                  : DefWindowProcW(window, message, wParam, lParam);
}
