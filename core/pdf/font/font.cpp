/*
 * Builds font objects from PDF font dictionaries, converts between character codes and Unicode,
 * and keeps the standard fonts shared per document. Create picks the class, sets the document and
 * dictionary, and then runs Initialize, whose Load relies on both. Text conversion splits or joins
 * codes with NextCode and AppendCode and consults a ToUnicode map, loaded on first use under the
 * font's lock, before the built-in tables. RIRE_PageFontGlobals holds up to 14 standard fonts per
 * document and owns them together with their dictionaries; other fonts leave their dictionary to
 * its owner.
 */
#include "core/pdf/font/font.h"

#include <cmath>
#include <initializer_list>

#include "core/graphics/font/engine_font_lock.h"
#include "core/graphics/font/font_manager.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/font/cid_font.h"
#include "core/pdf/font/cmap_registry.h"
#include "core/pdf/font/simple_font.h"
#include "core/pdf/font/unicode_map.h"
#include "core/runtime/memory_manager.h"

#include FT_TRUETYPE_IDS_H

namespace {

// The GBK bytes of the Chinese face names (SimSun, KaiTi, HeiTi, FangSong, NSimSun) whose
// TrueType dictionaries are read as GBK composite fonts unless they embed a plain program.
const uint8_t kChineseFaceNames[5][4] = {{0xCB, 0xCE, 0xCC, 0xE5},
                                         {0xBF, 0xAC, 0xCC, 0xE5},
                                         {0xBA, 0xDA, 0xCC, 0xE5},
                                         {0xB7, 0xC2, 0xCB, 0xCE},
                                         {0xD0, 0xC2, 0xCB, 0xCE}};

// Compares the first four bytes, so a name with a style suffix matches as well, while a name with
// anything in front does not.
bool StartsWithChineseFaceName(const CQV_ByteString& name) {
  if (name.GetLength() < 4) return false;
  for (const auto& face : kChineseFaceNames)
    if (CoreMemCompare(name.GetPtr(), face, 4) == 0) return true;
  return false;
}

// The codec holds plain function pointers, so these two forward to the member functions of the
// font it carries.
CQV_WideString DecodeEntry(RIRE_Font* font, const CQV_ByteString& bytes) {
  return font->DecodeText(bytes);
}
CQV_ByteString EncodeEntry(RIRE_Font* font, const CQV_WideString& text) {
  return font->EncodeText(text);
}

RIRE_PageFontGlobals* g_pFontGlobals = nullptr;

}  // namespace

RIRE_Font::RIRE_Font(int32_t fontType) : m_FontType(fontType) {
  m_Lock.Init();
}

// m_pFontDict is not released here: a font only borrows it, and DestroyStandardFonts releases the
// dictionaries that GetStandardFont made.
RIRE_Font::~RIRE_Font() {
  CoreMemFree(m_pTextCodec);
  delete m_pToUnicode;
  ReleaseFontFile();
  m_Lock.Destroy();
}

// A loader made by this font is deleted, while a shared one goes back to the page caches, which
// find it by its stream. The pointers are cleared at the end, so a second call does nothing.
void RIRE_Font::ReleaseFontFile() {
  if (!m_pFontFile) return;
  if (m_bOwnFontFile) {
    delete m_pFontFile;
  } else if (m_pDocument && m_pDocument->GetPageCaches()) {
    m_pDocument->GetPageCaches()->ReleaseFontFile(m_pFontFileStream, 0);
  }
  m_pFontFile = nullptr;
  m_pFontFileStream = nullptr;
  m_bOwnFontFile = false;
}

RIRE_Font* RIRE_Font::Create(RIRE_Document* document, RIRE_Dictionary* fontDict) {
  if (!fontDict) return nullptr;
  const CQV_ByteString subtype = fontDict->GetString("Subtype");
  RIRE_Font* font = nullptr;
  if (subtype.Equal("TrueType")) {
    bool composite = false;
    if (StartsWithChineseFaceName(fontDict->GetString("BaseFont"))) {
      RIRE_Dictionary* descriptor = fontDict->GetDict("FontDescriptor");
      // An embedded FontFile2 without a CIDToGIDMap means an ordinary TrueType font, whatever its
      // name.
      const bool plain = descriptor && descriptor->HasKey("FontFile2") && !fontDict->HasKey("CIDToGIDMap");
      if (!plain) {
        const uint32_t flags = descriptor ? static_cast<uint32_t>(descriptor->GetInteger("Flags")) : 0;
        // Such a face stays a simple font if its encoding is WinAnsiEncoding and the symbolic flag
        // is clear. Without a descriptor the flags count as 0, so the encoding alone decides.
        composite = !fontDict->GetString("Encoding").Equal("WinAnsiEncoding") || (flags & kFontFlagSymbolic);
      }
    }
    if (composite)
      font = new RIRE_CIDFont;
    else
      font = new RIRE_TrueTypeFont;
  } else if (subtype.Equal("Type3")) {
    font = new RIRE_Type3Font;
  } else if (subtype.Equal("Type0")) {
    font = new RIRE_CIDFont;
  } else {
    // Takes any other subtype too, including a missing one.
    font = new RIRE_Type1Font;
  }
  if (!font) return nullptr;
  font->m_pTextCodec =
      static_cast<RIRE_FontTextCodec*>(CoreMemAlloc(sizeof(RIRE_FontTextCodec), kCoreMemQuietFailure));
  if (!font->m_pTextCodec) {
    delete font;
    return nullptr;
  }
  font->m_pTextCodec->m_Decode = DecodeEntry;
  font->m_pTextCodec->m_Encode = EncodeEntry;
  font->m_pTextCodec->m_pFont = font;
  font->m_pDocument = document;
  font->m_pFontDict = fontDict;
  // Load may need the document and dictionary, so they are set first. On failure the destructor
  // also frees the codec.
  if (!font->Initialize()) {
    delete font;
    return nullptr;
  }
  return font;
}

bool RIRE_Font::Initialize() {
  if (!m_pFontDict) return false;
  m_BaseFont = m_pFontDict->GetString("BaseFont");
  return Load();
}

bool RIRE_Font::IsVertical() const {
  return false;
}

// The base class reads one byte per code; composite fonts need their own version of this and the
// next three methods. Outside the string it answers 0 but still advances offset, so a caller
// looping on offset comes to an end.
uint32_t RIRE_Font::NextCode(const uint8_t* string, int32_t size, int32_t& offset) const {
  if (offset < 0 || offset >= size) {
    ++offset;
    return 0;
  }
  return string[offset++];
}

int32_t RIRE_Font::CountCodes(const uint8_t*, int32_t size) const {
  return size;
}

// Keeps the low byte only: code 0x141 is written as 0x41.
int32_t RIRE_Font::AppendCode(uint8_t* buffer, uint32_t code) const {
  buffer[0] = static_cast<uint8_t>(code);
  return 1;
}

int32_t RIRE_Font::CodeSize(uint32_t) const {
  return 1;
}

int32_t RIRE_Font::GetGlyphAdvance(uint32_t code) {
  if (!m_Font.GetFace()) return 0;
  const uint32_t glyph = GlyphFromCode(code, nullptr);
  // Both values stand for a missing glyph and give width 0 instead of reaching the face.
  if (glyph == 0xFFFF || glyph == kNoGlyph) return 0;
  // Bit 16 is not part of the glyph index and is masked off: 0x10005 asks for glyph 5.
  return m_Font.GetGlyphAdvance(glyph & ~0x10000u);
}

CQV_Font* RIRE_Font::GetFace(uint32_t) {
  return &m_Font;
}

// Copies the descriptor's metrics, then tries to load the embedded font program. Entries that are
// absent leave the member's earlier value, except Flags, which falls back to non-symbolic.
void RIRE_Font::LoadDescriptor(RIRE_Dictionary* descriptor) {
  if (!descriptor) return;
  m_Flags = static_cast<uint32_t>(descriptor->GetInteger("Flags", kFontFlagNonSymbolic));
  if (descriptor->HasKey("ItalicAngle")) {
    const int16_t angle = static_cast<int16_t>(descriptor->GetInteger("ItalicAngle"));
    // A negative angle marks the font italic. Values below -82 are replaced by -15: -12 is kept,
    // -90 becomes -15. Zero and positive angles change nothing.
    if (angle < 0) {
      m_Flags |= kFontFlagItalic;
      m_ItalicAngle = angle < -82 ? -15 : (angle > 82 ? 15 : angle);
    }
  }
  if (descriptor->HasKey("StemV")) m_StemV = descriptor->GetInteger("StemV");
  if (descriptor->HasKey("Ascent")) m_Ascent = descriptor->GetInteger("Ascent");
  if (descriptor->HasKey("Descent")) m_Descent = descriptor->GetInteger("Descent");
  // Some descriptors give the descent as a positive distance; 212 becomes -212, while values up to
  // 10 are left as they are.
  if (m_Descent > 10) m_Descent = -m_Descent;
  RIRE_Array* box = descriptor->GetArray("FontBBox");
  if (box) {
    // A PDF rectangle lists left, bottom, right, top, so index 1 is the bottom and index 3 the
    // top.
    m_FontBox.left = box->GetInteger(0);
    m_FontBox.bottom = box->GetInteger(1);
    m_FontBox.right = box->GetInteger(2);
    m_FontBox.top = box->GetInteger(3);
  }
  // Set only when the whole group of entries is present, so it tells given metrics from defaulted
  // ones.
  if (descriptor->HasKey("ItalicAngle") && descriptor->HasKey("Ascent") && descriptor->HasKey("CapHeight") &&
      descriptor->HasKey("Descent") && descriptor->HasKey("StemV") && box && descriptor->HasKey("Flags"))
    m_Flags |= kFontFlagDescriptorComplete;
  if (RIRE_Dictionary* style = descriptor->GetDict("Style")) m_Panose = style->GetString("Panose");

  RIRE_Stream* program = nullptr;
  // The first key that holds a stream wins, in this order.
  for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
    program = descriptor->GetStream(key);
    if (program) break;
  }
  if (!program) return;
  RIRE_PageCaches* caches = m_pDocument ? m_pDocument->GetPageCaches() : nullptr;
  if (caches) {
    // The caches share one loader per stream, so it must be returned through ReleaseFontFile and
    // not deleted. Without caches the font makes and owns its loader.
    m_pFontFile = caches->AcquireFontFile(program);
  } else {
    m_pFontFile = new RIRE_StreamLoader;
    m_bOwnFontFile = true;
    // A failed load clears m_pFontFile, which the check below then catches.
    if (m_pFontFile && !m_pFontFile->Load(program, 0, 0, 0)) ReleaseFontFile();
  }
  if (!m_pFontFile) return;
  // ReleaseFontFile needs this stream to return a shared loader, so it is set before the checks
  // that may release it.
  m_pFontFileStream = program;
  const uint64_t size = m_pFontFile->GetSize();
  // LoadEmbedded takes a 32-bit size, so a larger program is refused before the cast could cut it.
  // A refused program leaves the font without a font file.
  if (!m_pFontFile->GetData() || size == 0 || size > UINT32_MAX ||
      !m_Font.LoadEmbedded(m_pFontFile->GetData(), static_cast<uint32_t>(size)))
    ReleaseFontFile();
}

void RIRE_Font::LoadToUnicode() {
  // Set before anything can return, so a missing or unusable entry is looked up once and not for
  // each character.
  m_bToUnicodeLoaded = true;
  RIRE_Object* entry = m_pFontDict ? m_pFontDict->GetResolvedItem("ToUnicode") : nullptr;
  if (!entry) return;
  if (entry->GetType() == kPDFObjStream) {
    m_pToUnicode = new RIRE_UnicodeMap;
    // The flag tells the map whether the codes belong to a composite font.
    if (m_pToUnicode) m_pToUnicode->Load(entry, m_FontType == kFontTypeCID);
  } else if (entry->GetType() == kPDFObjName && entry->GetString().Equal("Identity-H")) {
    m_pToUnicode = new RIRE_UnicodeMap;
    if (m_pToUnicode) m_pToUnicode->SetIdentity();
  }
}

// The ToUnicode map goes first, and an empty answer from it falls through to the built-in
// encoding. The result is empty when neither knows the code. The lock also covers the lazy load,
// so two threads cannot both create the map.
CQV_WideString RIRE_Font::UnicodeFromCode(uint32_t code) {
  CQV_LockScope scope(&m_Lock);
  if (!m_bToUnicodeLoaded) LoadToUnicode();
  if (m_pToUnicode) {
    CQV_WideString text = m_pToUnicode->Lookup(code);
    if (!text.IsEmpty()) return text;
  }
  const uint32_t unicode = UnicodeFromCodeBuiltin(code);
  if (unicode == 0) return CQV_WideString();
  return CQV_WideString(static_cast<WCHAR>(unicode));
}

uint32_t RIRE_Font::CodeFromUnicode(WCHAR unicode) {
  CQV_LockScope scope(&m_Lock);
  if (!m_bToUnicodeLoaded) LoadToUnicode();
  if (m_pToUnicode) {
    const uint32_t code = m_pToUnicode->ReverseLookup(unicode);
    // Code 0 counts as not found, so a character mapped to code 0 is also handed to the built-in
    // lookup.
    if (code) return code;
  }
  return CodeFromUnicodeBuiltin(unicode);
}

CQV_WideString RIRE_Font::DecodeText(const CQV_ByteString& bytes) {
  CQV_WideString text;
  const int32_t size = bytes.GetLength();
  int32_t offset = 0;
  while (offset < size) {
    const uint32_t code = NextCode(bytes.GetPtr(), size, offset);
    const CQV_WideString unicode = UnicodeFromCode(code);
    // A code without Unicode is kept as a character of the same value, so undecodable bytes still
    // show up in the text.
    if (unicode.IsEmpty())
      text += static_cast<WCHAR>(code);
    else
      text += unicode;
  }
  return text;
}

CQV_ByteString RIRE_Font::EncodeText(const CQV_WideString& text) {
  const int32_t count = text.GetLength();
  if (count <= 0) return CQV_ByteString();
  // A code of a multi-byte font takes at most four bytes; the room of two per character that
  // one- and two-byte codings need is widened so no CMap can write past it.
  uint8_t* buffer =
      static_cast<uint8_t*>(CoreMemAllocArray(static_cast<uint64_t>(count), 4, kCoreMemQuietFailure));
  if (!buffer) return CQV_ByteString();
  int32_t written = 0;
  // AppendCode's return value moves the write position, so codes of different lengths can follow
  // one another. A character without a code is not skipped: whatever CodeFromUnicode answers is
  // written.
  for (int32_t i = 0; i < count; ++i) written += AppendCode(buffer + written, CodeFromUnicode(text[i]));
  CQV_ByteString result(buffer, written);
  CoreMemFree(buffer);
  return result;
}

void RIRE_Font::AppendCodeToString(CQV_ByteString& string, uint32_t code) const {
  uint8_t bytes[4];
  const int32_t count = AppendCode(bytes, code);
  string += CQV_ByteStringView(bytes, count);
}

int32_t RIRE_Font::GetStringWidth(const uint8_t* string, int32_t size) {
  int32_t width = 0;
  int32_t offset = 0;
  while (offset < size) width += GetCharWidth(NextCode(string, size, offset), 0);
  return width;
}

// Fills in metrics the descriptor did not supply. The box is replaced only when all four sides are
// 0, and the fallback at the end runs only when ascent and descent are both still 0.
void RIRE_Font::CheckMetrics() {
  if (m_FontBox.left == 0 && m_FontBox.top == 0 && m_FontBox.right == 0 && m_FontBox.bottom == 0) {
    FT_Face face = m_Font.GetFace();
    if (face) {
      CQV_EngineFontLock lock;
      m_FontBox.left = FontUnitsTo1000(face->bbox.xMin, face);
      m_FontBox.top = FontUnitsTo1000(face->bbox.yMax, face);
      m_FontBox.right = FontUnitsTo1000(face->bbox.xMax, face);
      m_FontBox.bottom = FontUnitsTo1000(face->bbox.yMin, face);
      const int32_t ascent = FontUnitsTo1000(face->ascender, face);
      const int32_t descent = FontUnitsTo1000(face->descender, face);
      // A face with either value replaces both descriptor values, so the pair comes from one
      // source.
      if (ascent || descent) {
        m_Ascent = ascent;
        m_Descent = descent;
      }
      CQV_SubstituteFont* subst = m_Font.GetSubstFont();
      // A substitute font with a width scale has all six metrics scaled, including an ascent and
      // descent kept from the descriptor. With scale 0.5, a right edge of 900 becomes 450.
      if (subst && subst->m_WidthScale > 0) {
        const float scale = subst->m_WidthScale;
        for (int32_t* value :
             {&m_FontBox.left, &m_FontBox.top, &m_FontBox.right, &m_FontBox.bottom, &m_Ascent, &m_Descent})
          *value = static_cast<int32_t>(std::lround(*value * scale));
      }
    } else {
      // Without a face the box is the union of the 256 character boxes. The first box with a width
      // is copied whole; merging it into the zero box would force the origin into the result.
      bool first = true;
      for (uint32_t code = 0; code < 256; ++code) {
        CQV_Rect box;
        GetCharBox(code, box, 0);
        if (box.left == box.right) continue;
        if (first) {
          m_FontBox = box;
          first = false;
          continue;
        }
        if (box.left < m_FontBox.left) m_FontBox.left = box.left;
        if (box.right > m_FontBox.right) m_FontBox.right = box.right;
        if (box.top > m_FontBox.top) m_FontBox.top = box.top;
        if (box.bottom < m_FontBox.bottom) m_FontBox.bottom = box.bottom;
      }
    }
  }
  if (m_Ascent == 0 && m_Descent == 0) {
    CQV_Rect box;
    // 0x41 is A and 0x67 is g: a capital gives the ascent and a letter with a tail the descent. A
    // box of no height means the character is missing, and the font box stands in.
    GetCharBox(0x41, box, 0);
    m_Ascent = box.bottom == box.top ? m_FontBox.top : box.top;
    GetCharBox(0x67, box, 0);
    m_Descent = box.bottom == box.top ? m_FontBox.bottom : box.bottom;
  }
}

// The returned font belongs to the globals, so the caller must not delete it; ClearDocument or
// ClearAll does.
RIRE_Font* RIRE_Font::GetStandardFont(RIRE_Document* document, const CQV_ByteStringView& name) {
  CQV_ByteString standard(name);
  const int index = CQV_FontManager::LookupStandardFontName(&standard);
  if (index < 0 || index > 13) return nullptr;
  RIRE_PageFontGlobals* globals = RIRE_PageFontGlobals::Get();
  if (!globals) return nullptr;
  // Held from the lookup to Store, so two threads cannot both build the same font.
  CQV_LockScope scope(globals->GetLock());
  if (RIRE_Font* found = globals->Find(document, index)) return found;
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  if (!dict) return nullptr;
  dict->SetName("Type", "Font");
  dict->SetName("Subtype", "Type1");
  dict->SetName("BaseFont", CQV_ByteString(name).AsView());
  dict->SetName("Encoding", "WinAnsiEncoding");
  // Created without a document, so this font never uses page caches, although it is stored under
  // the caller's document.
  RIRE_Font* font = Create(nullptr, dict);
  if (!font) {
    // The failed font did not own the dictionary, so it is released here.
    RIRE_Object::Release(dict);
    return nullptr;
  }
  globals->Store(document, index, font);
  return font;
}

// ---- helpers ---------------------------------------------------------------------------------

int32_t FontUnitsTo1000(int64_t value, FT_Face face) {
  // Adds half an em before dividing to round: 1491 units at 2048 per em give 728. The cast
  // truncates towards zero, so -434 gives -211.
  const int64_t units = face ? face->units_per_EM : 0;
  // Without a face, or with one that has no em size, the low 16 bits come back unscaled.
  if (units == 0) return static_cast<int32_t>(static_cast<uint16_t>(value));
  const double result =
      (static_cast<double>(units / 2) + static_cast<double>(value) * 1000.0) / static_cast<double>(units);
  // Converting a double outside the int32_t range is undefined in C++, so the result is clamped
  // first.
  if (result >= 2147483647.0) return INT32_MAX;
  if (result <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(result);
}

bool SelectCharmap(FT_Face face, int platform, int encoding) {
  if (!face) return false;
  CQV_EngineFontLock lock;
  for (int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap map = face->charmaps[i];
    // The first charmap with both identifiers decides; if FreeType refuses it, no later one is
    // tried.
    if (map->platform_id == platform && map->encoding_id == encoding) return FT_Set_Charmap(face, map) == 0;
  }
  return false;
}

bool SelectFirstNonUnicodeCharmap(FT_Face face) {
  if (!face) return false;
  CQV_EngineFontLock lock;
  if (face->num_charmaps == 0) return false;
  // A lone Unicode charmap leaves nothing to choose. With several, the first is taken unless it is
  // Unicode, and then the second, whose own encoding is not checked.
  if (face->num_charmaps == 1 && face->charmaps[0]->encoding == FT_ENCODING_UNICODE) return false;
  FT_CharMap map = face->charmaps[0];
  if (map->encoding == FT_ENCODING_UNICODE && face->num_charmaps > 1) map = face->charmaps[1];
  return FT_Set_Charmap(face, map) == 0;
}

bool SelectUnicodeCharmap(FT_Face face) {
  if (!face) return false;
  CQV_EngineFontLock lock;
  return FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
}

uint32_t CharIndex(FT_Face face, uint32_t code) {
  // Codes are looked up in the currently selected charmap, so one of the Select functions normally
  // runs first. 0 is FreeType's index for a missing glyph.
  if (!face || !face->charmap) return 0;
  CQV_EngineFontLock lock;
  return FT_Get_Char_Index(face, code);
}

uint32_t NameIndex(FT_Face face, const char* name) {
  // Faces without glyph names answer 0, the same as an unknown name.
  if (!face || !name || !FT_HAS_GLYPH_NAMES(face)) return 0;
  CQV_EngineFontLock lock;
  return FT_Get_Name_Index(face, name);
}

// ---- font globals ----------------------------------------------------------------------------

RIRE_PageFontGlobals* RIRE_PageFontGlobals::Get() {
  if (!g_pFontGlobals) g_pFontGlobals = new RIRE_PageFontGlobals;
  return g_pFontGlobals;
}

void RIRE_PageFontGlobals::DestroyProcessGlobals() {
  delete g_pFontGlobals;
  // Cleared so that a later Get makes new globals instead of returning the deleted ones.
  g_pFontGlobals = nullptr;
}

RIRE_PageFontGlobals::RIRE_PageFontGlobals() : m_StandardFonts(10) {
  m_Lock.Init();
}

RIRE_PageFontGlobals::~RIRE_PageFontGlobals() {
  // ClearAll takes m_Lock, so it has to run before the lock is destroyed.
  ClearAll();
  m_Lock.Destroy();
}

RIRE_CMapRegistry* RIRE_PageFontGlobals::GetCMapRegistry() {
  return RIRE_CMapRegistry::Get();
}

// Null means that the index is out of range, or that nothing has been stored yet for this document
// and index.
RIRE_Font* RIRE_PageFontGlobals::Find(RIRE_Document* document, int32_t index) {
  CQV_LockScope scope(&m_Lock);
  if (index < 0 || index > 13) return nullptr;
  RIRE_Font** fonts = static_cast<RIRE_Font**>(m_StandardFonts.FindValue(document));
  return fonts ? fonts[index] : nullptr;
}

void RIRE_PageFontGlobals::Store(RIRE_Document* document, int32_t index, RIRE_Font* font) {
  CQV_LockScope scope(&m_Lock);
  if (index < 0 || index > 13) return;
  RIRE_Font** fonts = static_cast<RIRE_Font**>(m_StandardFonts.FindValue(document));
  if (!fonts) {
    fonts = static_cast<RIRE_Font**>(CoreMemAllocArray(14, sizeof(RIRE_Font*), kCoreMemQuietFailure));
    if (!fonts) return;
    // Zeroed because Find and DestroyStandardFonts read null as an empty slot.
    CoreMemSet(fonts, 0, 14 * sizeof(RIRE_Font*));
    void** slot = m_StandardFonts.ValueSlot(document);
    // The map could not make an entry, so the array has no owner and is freed here.
    if (!slot) {
      CoreMemFree(fonts);
      return;
    }
    *slot = fonts;
  }
  // Overwrites without deleting. GetStandardFont calls this only after Find returned null, so the
  // slot is empty.
  fonts[index] = font;
}

namespace {

void DestroyStandardFonts(RIRE_Font** fonts) {
  for (int32_t i = 0; i < 14; ++i) {
    if (!fonts[i]) continue;
    // Read before the font is deleted and released after it, so the font never holds a dangling
    // dictionary pointer.
    RIRE_Dictionary* dict = fonts[i]->GetFontDict();
    delete fonts[i];
    RIRE_Object::Release(dict);
  }
  CoreMemFree(fonts);
}

}  // namespace

// Entries are keyed by the document's address, so this must run before that address can belong to
// another document; otherwise the new one would find the old fonts.
void RIRE_PageFontGlobals::ClearDocument(RIRE_Document* document) {
  CQV_LockScope scope(&m_Lock);
  RIRE_Font** fonts = static_cast<RIRE_Font**>(m_StandardFonts.FindValue(document));
  if (!fonts) return;
  m_StandardFonts.Remove(document);
  DestroyStandardFonts(fonts);
}

void RIRE_PageFontGlobals::ClearAll() {
  CQV_LockScope scope(&m_Lock);
  void* position = m_StandardFonts.FirstPosition();
  while (position) {
    void* key = nullptr;
    void* value = nullptr;
    m_StandardFonts.NextEntry(position, key, value);
    // The map still holds the freed arrays until Clear below; the lock keeps Find from seeing them
    // in between.
    DestroyStandardFonts(static_cast<RIRE_Font**>(value));
  }
  m_StandardFonts.Clear();
}
