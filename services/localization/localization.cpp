#include "services/localization/localization.h"

#include <cstdarg>

#include "platform/win32/headless_windows.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/synchronization.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/utf16.h"
#include "services/localization/positional_format.h"

namespace Localization {

struct CLocalization::MessageBoxRequest {
  CLocalization* service = nullptr;
  HWND owner = nullptr;
  std::u16string text;
  std::u16string caption;
  UINT style = 0;
  HHOOK hook = nullptr;
  bool locked = false;
  int result = 0;
};

namespace {

const std::u16string& EmptyText() {
  static const std::u16string empty;  // lives until process exit
  return empty;
}

// The request whose box is being set up on this thread.
thread_local CLocalization::MessageBoxRequest* t_pendingRequest = nullptr;

}  // namespace

LRESULT MessageBoxCbtHook(int code, WPARAM wParam, LPARAM lParam) {
  CLocalization::MessageBoxRequest* request = t_pendingRequest;
  if (code != HCBT_ACTIVATE || !request) return CallNextHookEx(nullptr, code, wParam, lParam);
  HWND box = reinterpret_cast<HWND>(wParam);
  for (int id : {IDYES, IDNO, IDOK, IDCANCEL}) {
    HWND button = GetDlgItem(box, id);
    auto text = request->service->m_buttonTexts.find(id);
    if (button && text != request->service->m_buttonTexts.end()) SetWindowTextW(button, text->second.c_str());
  }
  HHOOK hook = request->hook;
  request->hook = nullptr;
  if (hook) UnhookWindowsHookEx(hook);
  if (request->locked) {
    request->locked = false;
    request->service->m_messageBoxLock.unlock();
  }
  t_pendingRequest = nullptr;
  return CallNextHookEx(hook, code, wParam, lParam);
}

DWORD MessageBoxThreadProc(LPVOID parameter) {
  auto* request = static_cast<CLocalization::MessageBoxRequest*>(parameter);
  request->result = request->service->ShowMessageBox(*request);
  return 0;
}

CLocalization& GetLocalization() {
  static CLocalization service;
  return service;
}

bool IsSpoolerThunkHost() {
  WCHAR path[1024] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, 1024);
  if (length < 12) return false;
  return KtwEqualNoCase(std::u16string_view(path, 12), u"splwow64.exe");
}

CLocalization::~CLocalization() {
  delete m_pLanguage;
  m_pLanguage = nullptr;
}

bool CLocalization::Initialize(int32_t& appType, const CQV_WideString& languageFolder, HINSTANCE module) {
  delete m_pLanguage;
  auto* language =
      new CLanguage(module, std::u16string(languageFolder.c_str()), appType, GetExtraModuleOfLang());
  m_pLanguage = language;
  language->Load(0);
  return false;
}

bool CLocalization::SetString(int32_t& id, const std::u16string& text) {
  m_strings[id] = text;
  return true;
}

const std::u16string& CLocalization::GetString(int32_t& id) {
  auto entry = m_strings.find(id);
  return entry == m_strings.end() ? EmptyText() : entry->second;
}

const std::u16string& CLocalization::GetString0() {
  int32_t id = 0;
  return GetString(id);
}
const std::u16string& CLocalization::GetString1() {
  int32_t id = 1;
  return GetString(id);
}
const std::u16string& CLocalization::GetString2() {
  int32_t id = 2;
  return GetString(id);
}
const std::u16string& CLocalization::GetString3() {
  int32_t id = 3;
  return GetString(id);
}
const std::u16string& CLocalization::GetString4() {
  int32_t id = 4;
  return GetString(id);
}

int32_t CLocalization::CurrentLanguageId() {
  return m_pLanguage ? m_pLanguage->GetLanguageId() : kLanguageEnglish;
}

bool CLocalization::IsNonEnglishLanguage() {
  int32_t id = CurrentLanguageId();
  return id != 49001 && id != 49011 && id != 49111;
}

void CLocalization::SetButtonTexts(const std::map<int32_t, std::u16string>& texts) {
  for (const auto& [id, text] : texts) {
    int32_t controlId = id;
    SetButtonText(controlId, text);
  }
}

void CLocalization::SetButtonText(int32_t& controlId, const std::u16string& text) {
  m_buttonTexts[controlId] = text;
}

void CLocalization::SetDefaultCaption(const std::u16string& caption) {
  m_defaultCaption = caption;
}

int CLocalization::ShowMessageBox(MessageBoxRequest& request) {
  m_messageBoxLock.lock();
  request.locked = true;
  request.service = this;
  t_pendingRequest = &request;
  request.hook = SetWindowsHookExW(WH_CBT, &MessageBoxCbtHook, nullptr, GetCurrentThreadId());
  int result = MessageBoxW(request.owner, request.text.c_str(), request.caption.c_str(), request.style);
  // The box may never have activated: the hook and the lock end here at the latest.
  if (request.hook) {
    UnhookWindowsHookEx(request.hook);
    request.hook = nullptr;
  }
  t_pendingRequest = nullptr;
  if (request.locked) {
    request.locked = false;
    m_messageBoxLock.unlock();
  }
  return result;
}

int CLocalization::MessageBox(HWND owner, const WCHAR* text, UINT& style, const WCHAR* caption,
                              bool separateThread) {
  MessageBoxRequest request;
  request.service = this;
  request.owner = owner ? owner : GetActiveWindow();
  request.text = text ? text : u"";
  request.caption = (caption && *caption) ? std::u16string(caption) : m_defaultCaption;
  request.style = style;
  if (separateThread && IsSpoolerThunkHost()) {
    HANDLE thread = CreateThread(nullptr, 0, &MessageBoxThreadProc, &request, 0, nullptr);
    if (thread) {
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
      return request.result;
    }
  }
  return ShowMessageBox(request);
}

std::u16string CLocalization::Format(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out = FormatPositionalV(format, args);
  va_end(args);
  return out;
}

char CLocalization::GetDecimalSeparator() {
  switch (CurrentLanguageId()) {
    case 49006:
    case 49009:
    case 49010:
    case 49013:
    case 49014:
    case 49016:
    case 49018:
    case 49022:
    case 49023:
    case 49024:
    case 49025:
    case 49027:
    case 49030:
    case 49039:
      return ',';
    default:
      return '.';
  }
}

bool CLocalization::IsDecimalSeparator(char& character) {
  return character == GetDecimalSeparator();
}

void CLocalization::NormalizeDecimalSeparators(WCHAR* text, bool& toDot) {
  if (!text) return;
  WCHAR separator = toDot ? u'.' : static_cast<WCHAR>(GetDecimalSeparator());
  for (WCHAR* p = text; *p; ++p)
    if (*p == u'.' || *p == u',') *p = separator;
}

bool CLocalization::IsNonCoreLanguage() {
  if (!m_pLanguage) return true;
  int32_t id = m_pLanguage->GetLanguageId();
  return id != 49001 && id != 49007 && id != 49008 && id != 49019;
}

}  // namespace Localization
