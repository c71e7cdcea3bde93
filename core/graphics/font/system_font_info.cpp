/*
 * Answers font requests on Windows through GDI. InitPlatformFonts gives the font manager a
 * CWin32FontInfo, whose enumeration fills the mapper's list of installed faces, and MatchFont
 * later turns a requested name, weight, charset and pitch into an HFONT. MatchFont tries the
 * requested face first, then a substitute chosen by charset, then a default looked up in the
 * mapper's lists, so enumeration has to run before those lookups can find installed names. The
 * queries share one memory device context: each selects the font it is asked about and puts the
 * previous one back.
 */
#include "core/graphics/font/system_font_info.h"

#include <strings.h>

#include <cstring>

#include "core/graphics/font/font_manager.h"
#include "core/graphics/font/font_mapper.h"
#include "core/graphics/graphics_root.h"
#include "core/runtime/memory_manager.h"
#include "platform/win32/code_page_api.h"

// Lives in CoreMemAlloc memory and is built with placement new, so it has to be ended with an
// explicit destructor call and CoreMemFree, never with delete.
struct CQV_PlatformFonts {
  CQV_Lock m_Lock;
  bool m_bVersion5 = true;
};

namespace {

int EnumerationCallback(const LOGFONTA* logFont, const TEXTMETRICA*, DWORD fontType, LPARAM data) {
  reinterpret_cast<CWin32FontInfo*>(data)->OnEnumeratedFont(logFont, fontType);
  // GDI stops the enumeration at the first zero result, so this stays non-zero even for fonts that
  // were skipped.
  return 1;
}

struct StandardFace {
  const char* name;
  const char* face;
  int weight;
  bool italic;
};
// Matched on the whole name: "Helvetica-Bold" becomes Arial at 700, while "Helvetica-Light" is not
// in the table and goes on unchanged. The row's weight and slant replace those of the request.
constexpr StandardFace kStandardFaces[] = {
    {"Courier", "Courier New", 400, false},
    {"Courier-Bold", "Courier New", 700, false},
    {"Courier-BoldOblique", "Courier New", 700, true},
    {"Courier-Oblique", "Courier New", 400, true},
    {"Helvetica", "Arial", 400, false},
    {"Helvetica-Bold", "Arial", 700, false},
    {"Helvetica-BoldOblique", "Arial", 700, true},
    {"Helvetica-Oblique", "Arial", 400, true},
    {"Times-Roman", "Times New Roman", 400, false},
    {"Times-Bold", "Times New Roman", 700, false},
    {"Times-BoldItalic", "Times New Roman", 700, true},
    {"Times-Italic", "Times New Roman", 400, true},
};

bool Contains(const CQV_ByteString& text, const char* part) {
  return text.Find(CQV_ByteStringView(part)) >= 0;
}

// Text in code page 932 or 936 from UTF-16, for the Japanese and Chinese spellings.
CQV_ByteString InCodePage(int codePage, const char16_t* text) {
  char bytes[64];
  const int count = WideCharToMultiByte(codePage, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
  // The count includes the terminating zero because the input length is -1. A count of 1 is
  // therefore empty text and 0 a failed conversion, and both give an empty string.
  return count > 1 ? CQV_ByteString(bytes, count - 1) : CQV_ByteString();
}

bool ContainsIn(const CQV_ByteString& face, int codePage, const char16_t* text) {
  const CQV_ByteString bytes = InCodePage(codePage, text);
  // An empty conversion counts as no match, so a code page the system cannot convert to does not
  // make every face match.
  return !bytes.IsEmpty() && face.Find(bytes.AsView()) >= 0;
}

// Rewrites the face only when it returns true; otherwise the name is left as it came for further
// tests. The proportional spellings are tested inside the general match because "PGothic" also
// contains "Gothic": "MS PGothic" stays proportional, and a plain "Gothic" name falls to MS
// Gothic.
bool IsGothicOrMincho(CQV_ByteString* face) {
  if (Contains(*face, "Gothic") || ContainsIn(*face, 932, u"ゴシック")) {
    if (Contains(*face, "PGothic") || ContainsIn(*face, 932, u"Ｐゴシック") ||
        Contains(*face, "HGSGothicM") || Contains(*face, "HGMaruGothicMPRO")) {
      *face = "MS PGothic";
    } else if (Contains(*face, "UI Gothic")) {
      *face = "MS UI Gothic";
    } else {
      *face = "MS Gothic";
    }
    return true;
  }
  if (Contains(*face, "Mincho") || ContainsIn(*face, 932, u"明朝")) {
    *face = (Contains(*face, "PMincho") || ContainsIn(*face, 932, u"Ｐ明朝")) ? "MS PMincho" : "MS Mincho";
    return true;
  }
  return false;
}

void SubstituteJapaneseFace(CQV_ByteString* face, int weight, int pitch) {
  if (IsGothicOrMincho(face)) return;
  if (strcasecmp(face->c_str(), "Heiseimin-W3") == 0) {
    *face = "MS Mincho";
  } else if (strcasecmp(face->c_str(), "Jun101-Light") == 0) {
    *face = "MS Gothic";
  } else if (weight > 400 && !(pitch & 0x10)) {
    *face = "MS PGothic";
  } else if (!Contains(*face, "KozMinPro")) {
    *face = "MS PMincho";
  } else {
    *face = (Contains(*face, "VI") || weight > 400) ? "MS PMincho" : "MS Mincho";
  }
}

}  // namespace

CWin32FontInfo::CWin32FontInfo() : m_hDC(CreateCompatibleDC(nullptr)) {
  ConstructPlatformFunctionTable(&m_Functions);
}

CWin32FontInfo::~CWin32FontInfo() {
  ReleaseDwContext(&m_DwContext);
  ReleasePlatformFunctionTable(&m_Functions);
  if (m_hDC) DeleteDC(m_hDC);
}

HRESULT CWin32FontInfo::CreateMemoryFontFile(const void* data, uint32_t size, IDWriteFontFile** file) {
  if (!file) return E_POINTER;
  *file = nullptr;
  // The factory is made on first use and kept until the destructor. If creation fails the pointer
  // stays null, so the next call tries again.
  if (!m_DwContext.m_pFactory) {
#ifdef _WIN32
    // The platform layer's interfaces are the stand-in's; dwrite.dll's factory has another layout.
    return E_NOTIMPL;
#else
    IUnknown* factory = nullptr;
    const HRESULT made = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, IID_IDWriteFactory, &factory);
    if (FAILED(made)) return made;
    m_DwContext.m_pFactory = static_cast<IDWriteFactory*>(factory);
    // A loader the factory refused must not be unregistered from it at the release.
    m_DwContext.m_bLoaderUnregistered =
        FAILED(m_DwContext.m_pFactory->RegisterFontFileLoader(CDwFontFileLoader::GetLoader()));
#endif
  }
  return m_DwContext.m_pFactory->CreateCustomFontFileReference(data, size, CDwFontFileLoader::GetLoader(),
                                                               file);
}

void CWin32FontInfo::Release() {
  delete this;
}

// The mapper pointer is kept after the enumeration because matching consults its lists and name
// reader. It is not released here, so the mapper has to outlive its use by this object.
bool CWin32FontInfo::EnumerateInstalledFonts(CQV_FontMapper* mapper) {
  m_pMapper = mapper;
  LOGFONTA logFont = {};
  logFont.lfCharSet = DEFAULT_CHARSET;
  // An empty face name with DEFAULT_CHARSET makes GDI report every family once for each charset it
  // supports, so one family arrives in several calls.
  EnumFontFamiliesExA(m_hDC, &logFont, &EnumerationCallback, reinterpret_cast<LPARAM>(this), 0);
  return true;
}

void CWin32FontInfo::OnEnumeratedFont(const LOGFONTA* logFont, DWORD fontType) {
  // A leading '@' marks GDI's rotated variant of a face for vertical writing; the plain face is
  // reported separately.
  if (!m_pMapper || logFont->lfFaceName[0] == '@') return;
  // One byte longer than the GDI field and zeroed, so the copied name is terminated even if it
  // fills the field.
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, logFont->lfFaceName, LF_FACESIZE);
  // A further charset of the family accepted last skips the format test, which would create a font
  // and read its data again. A refused family is not remembered, so it is tested at each report.
  if (m_LastFamily == face) {
    m_pMapper->AddInstalledFont(CQV_ByteString(face), logFont->lfCharSet);
    return;
  }
  if (!(fontType & TRUETYPE_FONTTYPE)) {
    if (!(fontType & DEVICE_FONTTYPE) || !IsSupportedFontFormat(logFont)) return;
  }
  m_pMapper->AddInstalledFont(CQV_ByteString(face), logFont->lfCharSet);
  m_LastFamily = face;
}

bool CWin32FontInfo::IsSupportedFontFormat(const LOGFONTA* logFont) {
  HFONT font = CreateFontIndirectA(logFont);
  if (!font) return false;
  // Tag 0 with no buffer asks for the size of the whole font data; 0 means GDI could not supply
  // it.
  const uint32_t size = ReadFontTable(font, 0, nullptr, 0);
  bool supported = false;
  if (size >= 4 && size <= 0xFFFFFFFE) {
    uint8_t head[4] = {};
    HGDIOBJ previous = SelectObject(m_hDC, font);
    const DWORD read = GetFontData(m_hDC, 0, 0, head, 4);
    SelectObject(m_hDC, previous);
    if (read == 4) {
      // Joined with the first byte highest, so bytes 00 01 00 00 give 0x00010000 whatever the
      // host's byte order. The last two tests look at the first two bytes only.
      const uint32_t word =
          (uint32_t{head[0]} << 24) | (uint32_t{head[1]} << 16) | (uint32_t{head[2]} << 8) | head[3];
      supported = word == 0x4F54544F || word == 0x00010000 || word == 0x74746366 || word == 0x74727565 ||
                  word == 0x00020000 || (word >> 16) == 0x8001 || (word >> 16) == 0x2521;
    }
  }
  DeleteObject(font);
  return supported;
}

// Returns the number of bytes copied, or the table's full size when buffer is null. Failure gives
// 0, the same answer as an empty table.
uint32_t CWin32FontInfo::ReadFontTable(void* handle, uint32_t tag, uint8_t* buffer, uint32_t size) {
  HGDIOBJ previous = SelectObject(m_hDC, static_cast<HFONT>(handle));
  // GDI expects the tag's first character in the lowest byte, so the big-endian tag is reversed:
  // 0x6E616D65 becomes 0x656D616E. Tag 0 is unaffected.
  const DWORD memoryOrder =
      ((tag & 0xFF) << 24) | ((tag & 0xFF00) << 8) | ((tag >> 8) & 0xFF00) | (tag >> 24);
  const DWORD result = GetFontData(m_hDC, memoryOrder, 0, buffer, buffer ? size : 0);
  SelectObject(m_hDC, previous);
  return result == GDI_ERROR ? 0 : result;
}

bool CWin32FontInfo::QueryFaceName(void* handle, CQV_ByteString* name) {
  HGDIOBJ previous = SelectObject(m_hDC, static_cast<HFONT>(handle));
  char face[100] = {};
  const int count = GetTextFaceA(m_hDC, sizeof face, face);
  SelectObject(m_hDC, previous);
  // The count includes the terminating zero, so 1 is an empty name.
  if (count <= 1) return false;
  *name = face;
  return true;
}

bool CWin32FontInfo::QueryCharset(void* handle, int* charset) {
  HGDIOBJ previous = SelectObject(m_hDC, static_cast<HFONT>(handle));
  TEXTMETRICA metrics;
  const bool ok = GetTextMetricsA(m_hDC, &metrics) != FALSE;
  SelectObject(m_hDC, previous);
  if (ok) *charset = metrics.tmCharSet;
  return ok;
}

int CWin32FontInfo::QueryFaceIndex(void*) {
  return 0;
}

void* CWin32FontInfo::FindFontByName(const char*) {
  return nullptr;
}

void CWin32FontInfo::ReleaseFontHandle(void* handle) {
  if (handle) DeleteObject(static_cast<HFONT>(handle));
}

void* CWin32FontInfo::RetainFontHandle(void*) {
  return nullptr;
}

// The caller owns the font returned and frees it with ReleaseFontHandle; a rejected font is
// deleted here. GDI's CreateFont answers with some font even when the face is not installed, so
// check compares the face really selected with the one wanted. Without check, whatever GDI picked
// is returned.
HFONT CWin32FontInfo::CreateMatchingFont(int weight, bool italic, int charset, int pitchFamily,
                                         const char* face, bool check) {
  HFONT font =
      CreateFontA(-10, 0, 0, 0, weight, italic, 0, 0, charset, OUT_TT_ONLY_PRECIS, 0, 0, pitchFamily, face);
  if (!font || !check) return font;
  HGDIOBJ previous = SelectObject(m_hDC, font);
  char chosen[100] = {};
  GetTextFaceA(m_hDC, sizeof chosen, chosen);
  SelectObject(m_hDC, previous);
  bool accepted = false;
  if (std::strcmp(chosen, "Symbol") == 0) {
    accepted = std::strcmp(face, "Symbol") == 0;
  } else {
    accepted = strcasecmp(chosen, face) == 0;
  }
  if (!accepted && std::strcmp(face, "DFKai-SB") == 0) {
    WCHAR wide[8] = {};
    const int units = MultiByteToWideChar(CP_ACP, 0, chosen, -1, wide, 8);
    // GDI may report this face under its Chinese name. Four units are three characters and the
    // terminator; a longer name does not fit the buffer, gives 0 and is refused.
    accepted = units == 4 && wide[0] == 0x6A19 && wide[1] == 0x6977 && wide[2] == 0x9AD4;
  }
  // Last chance: the names the mapper collects from the font itself, compared without case, spaces
  // or hyphens, so "Courier New" equals "courier-new".
  if (!accepted && m_pMapper) {
    CQV_ByteStringList names;
    m_pMapper->CollectFontNames(font, &names);
    CQV_ByteString wanted;
    for (const char* p = face; *p; ++p)
      if (*p != ' ' && *p != '-') wanted += *p;
    for (int32_t i = 0; i < names.GetSize() && !accepted; ++i) {
      CQV_ByteString name;
      const CQV_ByteString& raw = names.GetAt(i);
      for (int32_t k = 0; k < raw.GetLength(); ++k)
        if (raw.c_str()[k] != ' ' && raw.c_str()[k] != '-') name += raw.c_str()[k];
      accepted = strcasecmp(name.c_str(), wanted.c_str()) == 0;
    }
  }
  if (accepted) return font;
  DeleteObject(font);
  return nullptr;
}

// The name has to be passed without spaces and hyphens, because list entries are stripped before
// comparing; the result is the entry's original spelling. Without exact, a prefix is enough:
// "KaiTi" finds "KaiTi_GB2312".
CQV_ByteString CWin32FontInfo::FindInstalledName(const char* name, bool exact) {
  if (!m_pMapper) return CQV_ByteString(name);
  const CQV_ByteStringList& list = m_pMapper->m_InstalledFonts;
  for (int32_t i = 0; i < list.GetSize(); ++i) {
    CQV_ByteString entry;
    for (int32_t k = 0; k < list.GetAt(i).GetLength(); ++k) {
      const char c = list.GetAt(i).c_str()[k];
      if (c != ' ' && c != '-') entry += c;
    }
    // An entry starting with ':' holds alternative names, and the face they belong to is the entry
    // after it. An exact search wraps the name in colons, as in ":SimSun:", so that part of a
    // longer name does not match.
    if (entry.GetLength() > 0 && entry.c_str()[0] == ':') {
      CQV_ByteString wanted(":");
      wanted += name;
      if (exact) wanted += ":";
      if (entry.Find(wanted.AsView()) >= 0 && i + 1 < list.GetSize()) return list.GetAt(i + 1);
    } else if (exact ? entry == name : std::strncmp(entry.c_str(), name, std::strlen(name)) == 0) {
      return list.GetAt(i);
    }
  }
  return CQV_ByteString();
}

CQV_ByteString CWin32FontInfo::DefaultFaceForCharset(int charset) {
  static const char* const kJapanese[] = {"MSMincho", "MSGothic", "YuGothic", "Meiryo", nullptr};
  static const char* const kKorean[] = {"Gulim", "Dotum", "Batang", "MalgunGothic", nullptr};
  static const char* const kSimplified[] = {"SimSun", "SimHei", "KaiTi", "MicrosoftYaHei", nullptr};
  static const char* const kTraditional[] = {"MSMingLiU", "MicrosoftJhengHei", nullptr};
  const char* const* names = charset == 128   ? kJapanese
                             : charset == 129 ? kKorean
                             : charset == 134 ? kSimplified
                             : charset == 136 ? kTraditional
                                              : nullptr;
  // Table order is the preference: the first installed face wins. Other charsets have no table and
  // go straight to the mapper's charset list.
  for (; names && *names; ++names) {
    CQV_ByteString found = FindInstalledName(*names, true);
    if (!found.IsEmpty()) return found;
  }
  if (!m_pMapper) return CQV_ByteString();
  // The two lists run in parallel: the face at an index belongs to the charset at that index.
  for (int32_t i = 0; i < m_pMapper->m_Charsets.GetSize(); ++i)
    if (m_pMapper->m_Charsets[i] == static_cast<uint32_t>(charset)) return m_pMapper->m_CharsetFaces.GetAt(i);
  return CQV_ByteString();
}

void* CWin32FontInfo::MatchFont(int weight, bool italic, int charset, int pitchFamily, const char* faceName,
                                bool* exact) {
  CQV_ByteString face(faceName ? faceName : "");
  for (const StandardFace& row : kStandardFaces) {
    if (face == row.name) {
      face = row.face;
      weight = row.weight;
      italic = row.italic;
      if (exact) *exact = false;  // a stand-in face, never the font asked for
      break;
    }
  }
  // Charset 1 lets GDI choose by face name without the charset ruling a face out.
  if (charset == 0 || charset == 2) charset = 1;
  if (charset == 128) pitchFamily = 0x10;
  if (charset == 129 || charset == 134 || charset == 136) pitchFamily = 0;
  if (HFONT font = CreateMatchingFont(weight, italic, charset, pitchFamily, face.c_str(), true)) return font;
  if (charset == 1) {
    // Without a specific charset a miss is final, unless the system code page is 932 and the name
    // is a Gothic or Mincho one. That test also rewrites the face, which is then created below
    // without a check.
    if (GetACP() != 932 || !IsGothicOrMincho(&face)) return nullptr;
  }
  switch (charset) {
    case 128:
      SubstituteJapaneseFace(&face, weight, pitchFamily);
      break;
    case 129:
      face = (Contains(face, "HYGoThic") && weight < 401) ? "GulimChe" : "Gulim";
      break;
    case 134: {
      CQV_ByteString* remembered = nullptr;
      const char* prefix = nullptr;
      if (Contains(face, "KaiTi") || ContainsIn(face, 936, u"楷")) {
        remembered = &m_KaiTiFace;
        prefix = "KaiTi";
      } else if (Contains(face, "FangSong") || ContainsIn(face, 936, u"仿宋")) {
        remembered = &m_FangSongFace;
        prefix = "FangSong";
      }
      if (remembered) {
        // The list is searched once per object; the result, including the SimSun fallback, serves
        // later requests.
        if (remembered->IsEmpty()) {
          *remembered = FindInstalledName(prefix, false);
          if (remembered->IsEmpty()) *remembered = "SimSun";
        }
        face = *remembered;
      } else if (Contains(face, "SimSun") || ContainsIn(face, 936, u"宋")) {
        face = "SimSun";
      } else if (Contains(face, "SimHei") || ContainsIn(face, 936, u"黑")) {
        face = "SimHei";
      } else {
        face = (weight >= 551 && !(pitchFamily & 0x10)) ? "SimHei" : "SimSun";
      }
      break;
    }
    case 136:
      face = (pitchFamily & 1) ? "MingLiU" : "PMingLiU";
      break;
    default:
      break;
  }
  // Only these four charsets have a table of default faces to fall back on, so only they insist on
  // getting the substitute. Any other charset takes GDI's choice here.
  const bool check = charset == 128 || charset == 129 || charset == 134 || charset == 136;
  if (HFONT font = CreateMatchingFont(weight, italic, charset, pitchFamily, face.c_str(), check)) return font;
  face = DefaultFaceForCharset(charset);
  // Unchecked, so a request that gets this far fails only if GDI cannot create a font at all.
  return CreateMatchingFont(weight, italic, charset, pitchFamily, face.c_str(), false);
}

// The font manager has to exist before this runs: a repeated call returns at once and would not
// install the font info later.
void InitPlatformFonts(CQV_GraphicsRoot* root) {
  if (!root || root->m_pPlatformFonts) return;
  auto* fonts = static_cast<CQV_PlatformFonts*>(CoreMemAlloc(sizeof(CQV_PlatformFonts)));
  if (!fonts) return;
  new (fonts) CQV_PlatformFonts;
  fonts->m_Lock.Init();
  root->m_pPlatformFonts = fonts;
  if (root->m_pFontManager) root->m_pFontManager->SetSystemFontInfo(new CWin32FontInfo);
}

void ReleasePlatformFonts(CQV_GraphicsRoot* root) {
  if (!root || !root->m_pPlatformFonts) return;
  root->m_pPlatformFonts->m_Lock.Destroy();
  root->m_pPlatformFonts->~CQV_PlatformFonts();
  CoreMemFree(root->m_pPlatformFonts);
  // Cleared so that a second release does nothing and the fonts can be initialised again.
  root->m_pPlatformFonts = nullptr;
}
