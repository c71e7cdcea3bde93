#include "services/localization/language.h"

#include <cwchar>
#include <vector>

#include "core/runtime/file_stream.h"
#include "core/runtime/xml_element.h"
#include "core/runtime/xml_parser.h"
#include "platform/win32/format.h"
#include "platform/win32/module_resources.h"
#include "platform/win32/ui_language.h"
#include "platform/win32/utf16.h"
#include "services/util/registry_access.h"

namespace Localization {
namespace {

#define KTW_LANG_ROW(id, name, culture) \
  { id, u"" name, u"nuvcreatorlang_" culture ".xml" }
const LanguageRow kLanguageRows[] = {
    KTW_LANG_ROW(49001, "English", "en-US"),
    KTW_LANG_ROW(49002, "Arabic", "ar-AE"),
    KTW_LANG_ROW(49003, "Bulgarian", "bg-BG"),
    KTW_LANG_ROW(49004, "Hungarian", "hu-HU"),
    KTW_LANG_ROW(49005, "Catalan", "ca-ES"),
    KTW_LANG_ROW(49006, "Czech", "cs-CZ"),
    KTW_LANG_ROW(49007, "Chinese-Simplified", "zh-CN"),
    KTW_LANG_ROW(49008, "Chinese-Traditional", "zh-TW"),
    KTW_LANG_ROW(49009, "Danish", "da-DK"),
    KTW_LANG_ROW(49010, "Dutch", "nl-NL"),
    KTW_LANG_ROW(49011, "English", "en-US"),
    KTW_LANG_ROW(49012, "Estonian", "et-EE"),
    KTW_LANG_ROW(49013, "Finnish", "fi-FI"),
    KTW_LANG_ROW(49014, "French", "fr-FR"),
    KTW_LANG_ROW(49015, "Galician", "gl-ES"),
    KTW_LANG_ROW(49016, "German", "de-DE"),
    KTW_LANG_ROW(49017, "Greek", "el-GR"),
    KTW_LANG_ROW(49018, "Italian", "it-IT"),
    KTW_LANG_ROW(49019, "Korean", "ko-KR"),
    KTW_LANG_ROW(49020, "Latvian", "lv-LV"),
    KTW_LANG_ROW(49021, "Lithuanian", "lt-IT"),
    KTW_LANG_ROW(49022, "Norwegian", "nb-NO"),
    KTW_LANG_ROW(49023, "Polish", "pl-PL"),
    KTW_LANG_ROW(49024, "Portuguese", "pt-PT"),
    KTW_LANG_ROW(49025, "Portuguese_Brazilian", "pt-BR"),
    KTW_LANG_ROW(49026, "Romanian", "ro-RO"),
    KTW_LANG_ROW(49027, "Russian", "ru-RU"),
    KTW_LANG_ROW(49028, "Slovenian", "sl-SI"),
    KTW_LANG_ROW(49029, "Spanish", "es-ES"),
    KTW_LANG_ROW(49030, "Swedish", "sv-SE"),
    KTW_LANG_ROW(49031, "Turkish", "tr-TR"),
    KTW_LANG_ROW(49032, "Hebrew", "he-IL"),
    KTW_LANG_ROW(49033, "Japanese", "ja-JP"),
    KTW_LANG_ROW(49034, "Thai", "th-TH"),
    KTW_LANG_ROW(49035, "Valencian", "ca-ES-valencia"),
    KTW_LANG_ROW(49036, "Irish", "ga-IE"),
    KTW_LANG_ROW(49037, "Hong Kong", "zh-HK"),
    {49038, u"Serbian", u"nuvcreatorlang_sr-Cyrl-RS.xmL"},
    KTW_LANG_ROW(49039, "Spanish_Latin American", "es-419"),
    KTW_LANG_ROW(49040, "Hindi", "hi-IN"),
    KTW_LANG_ROW(49041, "Croatian", "hr-HR"),
    KTW_LANG_ROW(49042, "Norwegian_Nynorsk", "nn-NO"),
    KTW_LANG_ROW(49043, "Slovak", "sk-SK"),
    KTW_LANG_ROW(49044, "Ukrainian", "uk-UA"),
    KTW_LANG_ROW(49045, "Vietnamese", "vi-VN"),
    KTW_LANG_ROW(49046, "UK_English", "en-GB"),
};
#undef KTW_LANG_ROW

// The process-wide language document: one per process, replaced by every Load.
CXML_Element*& LanguageDocument() {
  static CXML_Element* document = nullptr;
  return document;
}

void FreeLanguageDocument() {
  delete LanguageDocument();
  LanguageDocument() = nullptr;
}

// Frees the document when the process ends.
struct LanguageDocumentOwner {
  ~LanguageDocumentOwner() { FreeLanguageDocument(); }
} g_languageDocumentOwner;

std::u16string Decimal(const WCHAR* format, int64_t value) {
  WCHAR text[32];
  if (format[1] == u'u')
    FormatCounted(text, 32, u"%u", static_cast<uint32_t>(value));
  else
    FormatCounted(text, 32, u"%d", static_cast<int32_t>(value));
  return text;
}

std::u16string Attribute(const CXML_Element* element, const char* name) {
  CQV_WideString value;
  if (!element || !element->GetAttribute(CQV_ByteStringView(name), value)) return std::u16string();
  return std::u16string(value.c_str(), static_cast<size_t>(value.GetLength()));
}

bool HasAttribute(const CXML_Element* element, const char* name) {
  return element && element->HasAttribute(CQV_ByteStringView(name));
}

CXML_Element* NamedChild(const CXML_Element* parent, const char* tag) {
  if (!parent) return nullptr;
  // The exact name counts (no namespace prefix), the first match wins.
  int32_t count = parent->ChildCount();
  for (int32_t i = 0; i < count; ++i) {
    CXML_Element* child = parent->GetChildElement(i);
    if (child && child->GetTag(true) == CQV_ByteString(tag)) return child;
  }
  return nullptr;
}

std::u16string Composite(const CXML_Element* element) {
  static const char* const kNames[] = {"text", "left", "top", "width", "height"};
  for (const char* name : kNames)
    if (!HasAttribute(element, name)) return UnescapeLanguageText(Attribute(element, "text"));
  std::u16string out;
  for (const char* name : kNames) out += UnescapeLanguageText(Attribute(element, name)) + u"|||";
  return out;
}

std::u16string ControlAnswer(const CXML_Element* control, const std::u16string& attribute) {
  if (attribute == u"All Attrib") return Composite(control);
  return UnescapeLanguageText(Attribute(control, "text"));
}

// Direct children first; then the same search inside each child in order, depth first.
std::u16string FindControl(const CXML_Element* parent, const std::u16string& controlId,
                           const std::u16string& attribute, int depth) {
  int32_t count = parent->ChildCount();
  for (int32_t i = 0; i < count; ++i) {
    CXML_Element* child = parent->GetChildElement(i);
    if (child && HasAttribute(child, "id") && KtwEqualNoCase(Attribute(child, "id"), controlId))
      return ControlAnswer(child, attribute);
  }
  if (depth >= kXMLMaxNestingDepth) return std::u16string();
  for (int32_t i = 0; i < count; ++i) {
    CXML_Element* child = parent->GetChildElement(i);
    if (!child) continue;
    std::u16string answer = FindControl(child, controlId, attribute, depth + 1);
    if (!answer.empty()) return answer;
  }
  return std::u16string();
}

}  // namespace

int32_t TextToInt(const WCHAR* text) {
  const WCHAR* p = text;
  while (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r' || *p == u'\v' || *p == u'\f') ++p;
  bool negative = false;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  int64_t value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    value = value * 10 + (*p - u'0');
    if (value > INT32_MAX) value = INT32_MAX + int64_t{1};
  }
  value = negative ? -value : value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

namespace {

const WCHAR* ProductSettingsKey(int32_t appType) {
  switch (appType) {
    case 2:
      return u"Software\\Varne Software\\Varne Reader 9.0\\Preferences\\Languages";
    case 6:
      return u"Software\\Varne Software\\Varne Reader Plus 8.50\\Preferences\\Languages";
    case 3:
      return u"Software\\Varne Software\\Varne Lumaro 1.0\\Preferences\\Languages";
    default:
      return u"Software\\Varne Software\\Varne CorvanePDF 9.0\\Preferences\\Languages";
  }
}

const WCHAR* ProductInstallKey(int32_t appType, bool wow64) {
  switch (appType) {
    case 2:
      return wow64 ? u"Software\\Wow6432Node\\Varne Software\\Varne Reader"
                   : u"Software\\Varne Software\\Varne Reader";
    case 6:
      return wow64 ? u"Software\\Wow6432Node\\Varne Software\\Varne Reader Plus"
                   : u"Software\\Varne Software\\Varne Reader Plus";
    case 3:
      return wow64 ? u"Software\\Wow6432Node\\Varne Software\\Varne Lumaro"
                   : u"Software\\Varne Software\\Varne Lumaro";
    default:
      return wow64 ? u"Software\\Wow6432Node\\Varne Software\\Varne CorvanePDF"
                   : u"Software\\Varne Software\\Varne CorvanePDF";
  }
}

bool InRegistryRange(int32_t id) {
  return id >= kLanguageEnglish && id <= kLanguageRegistryMax;
}

}  // namespace

const LanguageRow* LanguageTable(size_t* count) {
  if (count) *count = sizeof(kLanguageRows) / sizeof(kLanguageRows[0]);
  return kLanguageRows;
}

const LanguageRow& FindLanguageRow(int32_t id) {
  for (const LanguageRow& row : kLanguageRows)
    if (row.id == id) return row;
  return kLanguageRows[0];
}

std::u16string CultureOfFileName(const std::u16string& fileName) {
  size_t lang = fileName.find(u"lang_");
  std::u16string rest = lang == std::u16string::npos ? fileName : fileName.substr(lang + 5);
  size_t xml = rest.rfind(u".xml");
  return xml == std::u16string::npos ? rest : rest.substr(0, xml);
}

std::u16string UnescapeLanguageText(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\\') {
      out += text[i];
      continue;
    }
    WCHAR next = i + 1 < text.size() ? text[i + 1] : 0;
    if (next == u't' || next == u'n') {
      out += next == u't' ? u'\t' : u'\n';
      ++i;
      continue;
    }
    out.append(text, i, std::u16string::npos);  // later escapes stay as they stand
    break;
  }
  return out;
}

bool ReadRegistryText(HKEY root, const WCHAR* key, const WCHAR* valueName, WCHAR (&buffer)[260],
                      const WCHAR* defaultText) {
  return RegReadValue(root, key, valueName, buffer, sizeof(buffer), defaultText) != 0;
}

CXML_Element* GetLanguageDocument() {
  return LanguageDocument();
}

WORD CExtraModuleOfLang::GetUILanguage() {
  return m_nUseUserUILanguage ? GetUserDefaultUILanguage() : GetSystemDefaultUILanguage();
}

int32_t CExtraModuleOfLang::MapByMimeDatabase(WORD primaryLanguage) {
  if (!m_nUseMimeDatabase) return kLanguageEnglish;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\MIME\\Database\\Rfc1766", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return kLanguageEnglish;
  WCHAR name[8];
  FormatCounted(name, 8, u"%04X", unsigned{primaryLanguage});
  WCHAR text[261] = {};
  DWORD size = 260 * sizeof(WCHAR);
  DWORD type = REG_NONE;
  LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return kLanguageEnglish;
  std::u16string value = text;
  size_t semicolon = value.find(u';');
  if (semicolon != std::u16string::npos) value.resize(semicolon);
  if (value.size() < 3) return kLanguageEnglish;
  std::u16string tail = value.substr(value.size() - 2);
  static const struct {
    const char16_t* code;
    int32_t id;
  } kCodes[] = {{u"de", 49016}, {u"fr", 49014}, {u"es", 49039}, {u"pt", 49025}, {u"ru", 49027},
                {u"it", 49018}, {u"nl", 49010}, {u"cn", 49007}, {u"jp", 49033}, {u"kr", 49019}};
  for (const auto& code : kCodes)
    if (tail == code.code) return code.id;
  return kLanguageEnglish;
}

CExtraModuleOfLang* GetExtraModuleOfLang() {
  static CExtraModuleOfLang extra;
  return &extra;
}

CLanguage::CLanguage(HINSTANCE module, const std::u16string& languageFolder, int32_t appType,
                     CExtraModuleOfLang* extraModule)
    : m_hModule(module),
      m_nLanguageId(kLanguageEnglish),
      m_languageFolder(languageFolder),
      m_nAppType(appType),
      m_pExtraModule(extraModule ? extraModule : GetExtraModuleOfLang()) {}

CLanguage::~CLanguage() {
  FreeLanguageDocument();
}

void CLanguage::SetUseRfc1766Lookup(int32_t& value) {
  if (value == m_pExtraModule->m_nUseMimeDatabase) return;
  m_pExtraModule->m_nUseMimeDatabase = value;
  Load(0);
}

void CLanguage::SetUseUserUILanguage(int32_t& value) {
  if (value == m_pExtraModule->m_nUseUserUILanguage) return;
  m_pExtraModule->m_nUseUserUILanguage = value;
  Load(0);
}

bool CLanguage::Load(int32_t languageId) {
  FreeLanguageDocument();
  PrepareDialogLocalization();
  m_nLanguageId = languageId ? languageId : ResolveLanguageId();
  if (m_nLanguageId == kLanguageEnglish) return true;
  std::u16string path = GetLanguageFilePath();
  IQV_FileRead* file = CreateFileRead(path.c_str());
  if (!file) return false;
  LanguageDocument() = CXML_Element::Parse(file);
  file->Release();
  LoadPreferredFont();
  return true;
}

int32_t CLanguage::ResolveLanguageId() {
  WCHAR text[260];
  const WCHAR* settings = ProductSettingsKey(m_nAppType);
  ReadRegistryText(HKEY_CURRENT_USER, settings, u"nChooseLan", text, u"-1");
  int32_t choice = TextToInt(text);
  if (choice == 1) {
    if (ReadRegistryText(HKEY_CURRENT_USER, settings, u"langid", text, u"49001")) {
      int32_t id = TextToInt(text);
      if (InRegistryRange(id)) return id;
    }
  } else if (choice == -1) {
    bool read = ReadRegistryText(HKEY_LOCAL_MACHINE, ProductInstallKey(m_nAppType, false), u"installLangid",
                                 text, u"49001");
    if (!read)
      read = ReadRegistryText(HKEY_LOCAL_MACHINE, ProductInstallKey(m_nAppType, true), u"installLangid", text,
                              u"49001");
    if (read) {
      int32_t id = TextToInt(text);
      if (InRegistryRange(id)) return id;
    }
  }

  WORD language = m_pExtraModule->GetUILanguage();
  switch (language) {
    case 0x0415:
      return 49023;
    case 0x0404:
      return 49008;
    case 0x0405:
      return 49006;
    case 0x0406:
      return 49009;
    case 0x040B:
      return 49013;
    case 0x0414:
      return 49022;
    case 0x0816:
      return 49024;
    case 0x0C04:
    case 0x1404:
      return 49037;
    case 0x7C04:
      return 49008;
    default:
      break;
  }
  WORD primary = language & 0x3FF;
  switch (primary) {
    case 0x04:
      return 49007;
    case 0x07:
      return 49016;
    case 0x0A:
      return 49039;
    case 0x0C:
      return 49014;
    case 0x10:
      return 49018;
    case 0x11:
      return 49033;
    case 0x12:
      return 49019;
    case 0x13:
      return 49010;
    case 0x15:
      return 49023;
    case 0x16:
      return 49025;
    case 0x19:
      return 49027;
    case 0x1D:
      return 49030;
    default:
      return m_pExtraModule->MapByMimeDatabase(primary);
  }
}

bool CLanguage::LoadString(int32_t& id, WCHAR* buffer, int32_t& size) {
  if (!buffer || size <= 0) return false;
  buffer[0] = 0;
  CXML_Element* document = LanguageDocument();
  if (document) {
    std::u16string idText = Decimal(u"%u", id);
    CXML_Element* strings = NamedChild(document, "Strings");
    std::u16string text;
    if (strings) {
      int32_t count = strings->ChildCount();
      for (int32_t i = 0; i < count; ++i) {
        CXML_Element* entry = strings->GetChildElement(i);
        if (entry && HasAttribute(entry, "id") && Attribute(entry, "id") == idText) {
          text = UnescapeLanguageText(Attribute(entry, "text"));
          break;
        }
      }
    }
    if (text.empty()) return false;
    KtwCopyWide(buffer, static_cast<size_t>(size), text);
    return true;
  }
  if (m_hModule) {
    LoadStringW(m_hModule, static_cast<UINT>(id), buffer, size);
    return true;
  }
  return false;
}

std::u16string CLanguage::GetString(int32_t& id) {
  std::vector<WCHAR> buffer(10240, 0);
  int32_t size = static_cast<int32_t>(buffer.size());
  if (!LoadString(id, buffer.data(), size)) return std::u16string();
  return buffer.data();
}

std::u16string CLanguage::GetDialogAttribute(const std::u16string& dialogId, const std::u16string& controlId,
                                             const std::u16string& attribute) {
  CXML_Element* dialogs = NamedChild(LanguageDocument(), "Dialogs");
  if (!dialogs) return std::u16string();
  CXML_Element* dialog = nullptr;
  int32_t count = dialogs->ChildCount();
  for (int32_t i = 0; i < count && !dialog; ++i) {
    CXML_Element* entry = dialogs->GetChildElement(i);
    if (entry && HasAttribute(entry, "id") && KtwEqualNoCase(Attribute(entry, "id"), dialogId))
      dialog = entry;
  }
  if (!dialog) return std::u16string();
  if (controlId.empty() || controlId == u"0") {
    if (attribute == u"width" || attribute == u"height")
      return UnescapeLanguageText(Attribute(dialog, attribute == u"width" ? "width" : "height"));
    return ControlAnswer(dialog, attribute);
  }
  return FindControl(dialog, controlId, attribute, 0);
}

std::u16string CLanguage::GetDialogText(int32_t& dialogId) {
  return GetDialogAttribute(Decimal(u"%u", dialogId), u"0", u"text");
}

bool CLanguage::GetDialogSize(int32_t& dialogId, int32_t& width, int32_t& height) {
  std::u16string id = Decimal(u"%u", dialogId);
  std::u16string widthText = GetDialogAttribute(id, u"0", u"width");
  std::u16string heightText = GetDialogAttribute(id, u"0", u"height");
  int32_t w = TextToInt(widthText.c_str());
  int32_t h = TextToInt(heightText.c_str());
  if (w < 1 || h < 1) return false;
  width = w;
  height = h;
  return true;
}

std::u16string CLanguage::GetLanguageFilePath() {
  const LanguageRow& row = FindLanguageRow(m_nLanguageId);
  return m_languageFolder + u"\\Lang\\" + CultureOfFileName(row.fileName) + u"\\" + row.fileName;
}

std::u16string CLanguage::GetLicenseDocumentPath() {
  return m_languageFolder + u"\\license\\license.htm";
}

bool CLanguage::Refresh() {
  int32_t id = ResolveLanguageId();
  if (id != m_nLanguageId) return Load(0);
  return true;
}

bool CLanguage::SetLanguage(int32_t languageId) {
  if (languageId < kLanguageEnglish) return false;
  if (languageId != m_nLanguageId) return Load(languageId);
  return true;
}

std::u16string CLanguage::GetCultureName() {
  return CultureOfFileName(FindLanguageRow(m_nLanguageId).fileName);
}

}  // namespace Localization
