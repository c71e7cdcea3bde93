// The process-wide face of the add-in's UI-language library: the language object, a table of
// strings by id that the add-in fills at start-up, the texts that replace the standard
// message-box button captions, a default caption, a message box that shows those texts, the
// positional formatter and the language's decimal separator.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "core/runtime/wide_string.h"
#include "platform/win32/types.h"
#include "platform/win32/window_types.h"
#include "services/localization/language.h"

namespace Localization {

class ILocalization {
 public:
  virtual ~ILocalization() = default;
  virtual bool Initialize(int32_t& appType, const CQV_WideString& languageFolder, HINSTANCE module) = 0;
  virtual ILanguage* GetLanguage() = 0;
  virtual bool SetString(int32_t& id, const std::u16string& text) = 0;
  virtual const std::u16string& GetString(int32_t& id) = 0;
  virtual const std::u16string& GetString0() = 0;
  virtual const std::u16string& GetString1() = 0;
  virtual const std::u16string& GetString2() = 0;
  virtual const std::u16string& GetString3() = 0;
  virtual const std::u16string& GetString4() = 0;
  virtual bool IsNonEnglishLanguage() = 0;
  virtual void SetButtonTexts(const std::map<int32_t, std::u16string>& texts) = 0;
  virtual void SetButtonText(int32_t& controlId, const std::u16string& text) = 0;
  virtual void SetDefaultCaption(const std::u16string& caption) = 0;
  virtual int MessageBox(HWND owner, const WCHAR* text, UINT& style, const WCHAR* caption,
                         bool separateThread) = 0;
  virtual std::u16string Format(const WCHAR* format, ...) = 0;
  virtual char GetDecimalSeparator() = 0;
  virtual bool IsDecimalSeparator(char& character) = 0;
  virtual void NormalizeDecimalSeparators(WCHAR* text, bool& toDot) = 0;
  virtual bool IsNonCoreLanguage() = 0;
};

class CLocalization : public ILocalization {
 public:
  CLocalization() = default;
  ~CLocalization() override;
  CLocalization(const CLocalization&) = delete;
  CLocalization& operator=(const CLocalization&) = delete;

  // Creates the language object and loads the language chosen automatically. Always false.
  bool Initialize(int32_t& appType, const CQV_WideString& languageFolder, HINSTANCE module) override;
  ILanguage* GetLanguage() override { return m_pLanguage; }
  bool SetString(int32_t& id, const std::u16string& text) override;
  // The entry, or an empty text that lives until process exit.
  const std::u16string& GetString(int32_t& id) override;
  const std::u16string& GetString0() override;
  const std::u16string& GetString1() override;
  const std::u16string& GetString2() override;
  const std::u16string& GetString3() override;
  const std::u16string& GetString4() override;
  bool IsNonEnglishLanguage() override;
  void SetButtonTexts(const std::map<int32_t, std::u16string>& texts) override;
  void SetButtonText(int32_t& controlId, const std::u16string& text) override;
  void SetDefaultCaption(const std::u16string& caption) override;
  // Shows the box with the translated button captions; an empty caption is the default one.
  int MessageBox(HWND owner, const WCHAR* text, UINT& style, const WCHAR* caption,
                 bool separateThread) override;
  std::u16string Format(const WCHAR* format, ...) override;
  char GetDecimalSeparator() override;
  bool IsDecimalSeparator(char& character) override;
  void NormalizeDecimalSeparators(WCHAR* text, bool& toDot) override;
  bool IsNonCoreLanguage() override;

  const std::u16string& GetDefaultCaption() const { return m_defaultCaption; }
  const std::map<int32_t, std::u16string>& GetButtonTexts() const { return m_buttonTexts; }

  // One message-box call: what is shown, and the hook and lock that set up its buttons.
  struct MessageBoxRequest;

 private:
  friend LRESULT MessageBoxCbtHook(int code, WPARAM wParam, LPARAM lParam);
  friend DWORD MessageBoxThreadProc(LPVOID parameter);
  int ShowMessageBox(MessageBoxRequest& request);
  int32_t CurrentLanguageId();

  std::map<int32_t, std::u16string> m_strings;
  std::u16string m_defaultCaption;
  std::map<int32_t, std::u16string> m_buttonTexts;
  ILanguage* m_pLanguage = nullptr;
  // Held from the hook's installation until the buttons are named (or the box returned).
  std::mutex m_messageBoxLock;
};

// The process-wide service, constructed on first use.
CLocalization& GetLocalization();

// Whether the process is the print spooler's 64-bit thunk host.
bool IsSpoolerThunkHost();

}  // namespace Localization
