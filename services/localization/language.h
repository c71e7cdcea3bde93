// One UI language of the add-in: which of the 46 languages to use, its XML language file under
// the installation's Lang folder, and text lookups by numeric id for strings and dialogs.
// English (49001) has no file: its texts come from the module's own string table.
//
// The parsed language document is one for the process, whatever the number of CLanguage
// objects; Load, SetLanguage and Refresh must not run while other threads read texts.
#pragma once

#include <string>

#include "platform/win32/gdi.h"
#include "platform/win32/registry.h"
#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

class CXML_Element;

namespace Localization {

constexpr int32_t kLanguageEnglish = 49001;
constexpr int32_t kLanguageArabic = 49002;
// The registry checks accept ids up to this one (the table ends at 49046).
constexpr int32_t kLanguageRegistryMax = 49047;

struct LanguageRow {
  int32_t id;
  const WCHAR* displayName;
  const WCHAR* fileName;
};
// The 46 rows; the first is the fallback for an id without a row.
const LanguageRow* LanguageTable(size_t* count);
const LanguageRow& FindLanguageRow(int32_t id);
// The culture code of a file name: after "lang_" up to the last ".xml" (case-sensitive).
std::u16string CultureOfFileName(const std::u16string& fileName);

// Reports the Windows UI language, and maps a primary language through the MIME database.
class CExtraModuleOfLang {
 public:
  virtual WORD GetUILanguage();
  virtual int32_t MapByMimeDatabase(WORD primaryLanguage);
  virtual ~CExtraModuleOfLang() = default;

  int32_t m_nUseUserUILanguage = 1;
  int32_t m_nUseMimeDatabase = 0;
};
// The process-wide companion object.
CExtraModuleOfLang* GetExtraModuleOfLang();

class ILanguage {
 public:
  virtual ~ILanguage() = default;
  virtual void SetUseRfc1766Lookup(int32_t& value) = 0;
  virtual void SetUseUserUILanguage(int32_t& value) = 0;
  virtual std::u16string GetString(int32_t& id) = 0;
  virtual bool LoadString(int32_t& id, WCHAR* buffer, int32_t& size) = 0;
  virtual std::u16string GetDialogText(int32_t& dialogId) = 0;
  virtual bool GetDialogSize(int32_t& dialogId, int32_t& width, int32_t& height) = 0;
  virtual bool LocalizeWindow(HWND window, uint32_t& dialogId) = 0;
  virtual int32_t& GetLanguageId() = 0;
  virtual void ScaleDialog(HWND dialog) = 0;
  virtual void AdjustFont(LOGFONTW& font) = 0;
  virtual bool SetWindowFont(HWND window, HFONT font) = 0;
  virtual std::u16string GetLanguageFilePath() = 0;
  virtual std::u16string GetLicenseDocumentPath() = 0;
  virtual bool Refresh() = 0;
  virtual bool SetLanguage(int32_t languageId) = 0;
  virtual std::u16string GetCultureName() = 0;
};

class CLanguage : public ILanguage {
 public:
  CLanguage(HINSTANCE module, const std::u16string& languageFolder, int32_t appType,
            CExtraModuleOfLang* extraModule);
  ~CLanguage() override;

  void SetUseRfc1766Lookup(int32_t& value) override;
  void SetUseUserUILanguage(int32_t& value) override;
  std::u16string GetString(int32_t& id) override;
  bool LoadString(int32_t& id, WCHAR* buffer, int32_t& size) override;
  std::u16string GetDialogText(int32_t& dialogId) override;
  bool GetDialogSize(int32_t& dialogId, int32_t& width, int32_t& height) override;
  // Gives the window and its controls the language's font, then the language file's texts and
  // (scaled to the window's DPI) positions and sizes for that dialog. False without a language
  // document or window.
  bool LocalizeWindow(HWND window, uint32_t& dialogId) override;
  int32_t& GetLanguageId() override { return m_nLanguageId; }
  // Enlarges a dialog by 7.5 % once at fractional scalings other than halves.
  void ScaleDialog(HWND dialog) override;
  // Sets the face name and character set of the record for the language.
  void AdjustFont(LOGFONTW& font) override;
  // With a null font, a copy of the window's font adjusted by AdjustFont is made. False for a
  // null window.
  bool SetWindowFont(HWND window, HFONT font) override;
  std::u16string GetLanguageFilePath() override;
  std::u16string GetLicenseDocumentPath() override;
  bool Refresh() override;
  bool SetLanguage(int32_t languageId) override;
  std::u16string GetCultureName() override;

  // 0 selects the language automatically (ResolveLanguageId).
  bool Load(int32_t languageId);
  int32_t ResolveLanguageId();
  // The preferred font of the language document (its Font/PreFont entry, completed by font
  // enumeration); called by Load.
  void LoadPreferredFont();

  // The attribute lookup behind the dialog queries: dialog id text ("%u"), control id text
  // ("%d"; empty or "0" is the dialog itself) and an attribute name ("All Attrib" gives the
  // composite text|||left|||top|||width|||height|||).
  std::u16string GetDialogAttribute(const std::u16string& dialogId, const std::u16string& controlId,
                                    const std::u16string& attribute);

 private:
  HINSTANCE m_hModule;
  int32_t m_nLanguageId;
  std::u16string m_languageFolder;
  int32_t m_nAppType;
  CExtraModuleOfLang* m_pExtraModule;
};

// The parsed document of the current language, or null (English, or no file).
CXML_Element* GetLanguageDocument();

// Replaces the escapes backslash-t and backslash-n from the start of the text, stopping at the
// first backslash followed by anything else (or ending the text).
std::u16string UnescapeLanguageText(const std::u16string& text);

// The C library's decimal conversion: leading blanks, a sign, digits; no digits give 0.
int32_t TextToInt(const WCHAR* text);

// The dialog entries' composite "text|||left|||top|||width|||height|||" taken apart: each part
// ending in "|||" fills the next field; left and top count when >= 0, width and height when > 0.
struct DialogAttributes {
  std::u16string text;
  bool hasLeft = false, hasTop = false, hasWidth = false, hasHeight = false;
  int32_t left = 0, top = 0, width = 0, height = 0;
};
DialogAttributes SplitAllAttrib(const std::u16string& composite);

// The preferred-font state that Load prepares (process-wide).
struct PreferredFont {
  bool found = false;
  LOGFONTW font = {};
};
const PreferredFont& GetPreferredFont();
// The number of fonts made for windows that are still alive; each goes with its window.
size_t LiveWindowFontCount();
// The first step of Load for the window side: the UI-language table filled.
void PrepareDialogLocalization();

// Reads a registry value as text (create-if-missing open; REG_SZ, REG_EXPAND_SZ or REG_DWORD
// copied as stored into 260 units) -> true; otherwise the default (empty for null) -> false.
bool ReadRegistryText(HKEY root, const WCHAR* key, const WCHAR* valueName, WCHAR (&buffer)[260],
                      const WCHAR* defaultText);

}  // namespace Localization
