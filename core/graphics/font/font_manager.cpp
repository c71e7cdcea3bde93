/*
 * Owns the FreeType library and the font files loaded into memory, and shares the resulting faces
 * through counted records. A substitution request goes to the external mapper if one is installed,
 * then to the built-in one, which calls back into the GetCached and AddCached methods to reuse or
 * register a face. ReleaseFace gives such a face back, and the last release closes it and frees
 * its file. m_Lock guards the records and the mappers, while the engine font lock is held around
 * the calls that open and close faces; where both are needed, m_Lock is taken first.
 */
#include "core/graphics/font/font_manager.h"

#include <strings.h>

#include <cstring>

#include FT_LCD_FILTER_H
#include FT_MULTIPLE_MASTERS_H

#include "core/graphics/font/builtin_fonts.h"
#include "core/graphics/font/engine_font_lock.h"
#include "core/graphics/font/font.h"
#include "core/graphics/font/font_mapper.h"
#include "core/runtime/memory_manager.h"

// The order carries meaning. Each text family takes four places, as regular, bold, bold oblique
// and oblique, and the font mapper derives the style from index % 4 and the family from the range.
// Index 6 is 4 + 2, Helvetica in bold oblique.
const char* const kStandardFontNames[14] = {
    "Courier",     "Courier-Bold",   "Courier-BoldOblique",   "Courier-Oblique",
    "Helvetica",   "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
    "Times-Roman", "Times-Bold",     "Times-BoldItalic",      "Times-Italic",
    "Symbol",      "ZapfDingbats",
};

namespace {

// Maps one spelling of a font name to its position in kStandardFontNames; many spellings share a
// position.
struct StandardAlias {
  const char* name;
  int index;
};

// Sorted under ASCII case-insensitive comparison.
constexpr StandardAlias kStandardAliases[] = {
    {"Arial", 4},
    {"Arial,Bold", 5},
    {"Arial,BoldItalic", 6},
    {"Arial,Italic", 7},
    {"Arial-Bold", 5},
    {"Arial-BoldItalic", 6},
    {"Arial-BoldItalicMT", 6},
    {"Arial-BoldMT", 5},
    {"Arial-Italic", 7},
    {"Arial-ItalicMT", 7},
    {"ArialBold", 5},
    {"ArialBoldItalic", 6},
    {"ArialItalic", 7},
    {"ArialMT", 4},
    {"ArialMT,Bold", 5},
    {"ArialMT,BoldItalic", 6},
    {"ArialMT,Italic", 7},
    {"ArialRoundedMTBold", 5},
    {"Courier", 0},
    {"Courier,Bold", 1},
    {"Courier,BoldItalic", 2},
    {"Courier,Italic", 3},
    {"Courier-Bold", 1},
    {"Courier-BoldOblique", 2},
    {"Courier-Oblique", 3},
    {"CourierBold", 1},
    {"CourierBoldItalic", 2},
    {"CourierItalic", 3},
    {"CourierNew", 0},
    {"CourierNew,Bold", 1},
    {"CourierNew,BoldItalic", 2},
    {"CourierNew,Italic", 3},
    {"CourierNew-Bold", 1},
    {"CourierNew-BoldItalic", 2},
    {"CourierNew-Italic", 3},
    {"CourierNewBold", 1},
    {"CourierNewBoldItalic", 2},
    {"CourierNewItalic", 3},
    {"CourierNewPS-BoldItalicMT", 2},
    {"CourierNewPS-BoldMT", 1},
    {"CourierNewPS-ItalicMT", 3},
    {"CourierNewPSMT", 0},
    {"CourierStd", 0},
    {"CourierStd-Bold", 1},
    {"CourierStd-BoldOblique", 2},
    {"CourierStd-Oblique", 3},
    {"Helvetica", 4},
    {"Helvetica,Bold", 5},
    {"Helvetica,BoldItalic", 6},
    {"Helvetica,Italic", 7},
    {"Helvetica-Bold", 5},
    {"Helvetica-BoldItalic", 6},
    {"Helvetica-BoldOblique", 6},
    {"Helvetica-Italic", 7},
    {"Helvetica-Oblique", 7},
    {"HelveticaBold", 5},
    {"HelveticaBoldItalic", 6},
    {"HelveticaItalic", 7},
    {"Symbol", 12},
    {"SymbolMT", 12},
    {"Times-Bold", 9},
    {"Times-BoldItalic", 10},
    {"Times-Italic", 11},
    {"Times-Roman", 8},
    {"TimesBold", 9},
    {"TimesBoldItalic", 10},
    {"TimesItalic", 11},
    {"TimesNewRoman", 8},
    {"TimesNewRoman,Bold", 9},
    {"TimesNewRoman,BoldItalic", 10},
    {"TimesNewRoman,Italic", 11},
    {"TimesNewRoman-Bold", 9},
    {"TimesNewRoman-BoldItalic", 10},
    {"TimesNewRoman-Italic", 11},
    {"TimesNewRomanBold", 9},
    {"TimesNewRomanBoldItalic", 10},
    {"TimesNewRomanItalic", 11},
    {"TimesNewRomanPS", 8},
    {"TimesNewRomanPS-Bold", 9},
    {"TimesNewRomanPS-BoldItalic", 10},
    {"TimesNewRomanPS-BoldItalicMT", 10},
    {"TimesNewRomanPS-BoldMT", 9},
    {"TimesNewRomanPS-Italic", 11},
    {"TimesNewRomanPS-ItalicMT", 11},
    {"TimesNewRomanPSMT", 8},
    {"TimesNewRomanPSMT,Bold", 9},
    {"TimesNewRomanPSMT,BoldItalic", 10},
    {"TimesNewRomanPSMT,Italic", 11},
    {"ZapfDingbats", 13},
};
// A new row must raise this number and also keep the table's order, because LookupStandardFontName
// searches it by halving.
static_assert(sizeof(kStandardAliases) / sizeof(kStandardAliases[0]) == 89, "89 alias rows");

// Builds the record key of a single face: Arial, 700 and italic give "Arial,700I". The closing
// letter also keeps these keys apart from collection keys, which end in a digit and live in the
// same map.
CQV_ByteString FaceKey(const CQV_ByteString& name, int weight, bool italic) {
  CQV_ByteString key;
  key.Format("%s,%d%c", name.c_str(), weight, italic ? 'I' : 'N');
  return key;
}

// Builds the record key of a collection from its size and checksum. The casts may print a large
// value as negative, so 5000 and 0xFFFFFFFF give "5000:-1", but equal inputs still give equal
// keys.
CQV_ByteString CollectionKey(uint32_t size, uint32_t checksum) {
  CQV_ByteString key;
  key.Format("%d:%d", static_cast<int>(size), static_cast<int>(checksum));
  return key;
}

}  // namespace

// FreeType reads a memory face from the caller's buffer for as long as the face is open, so the
// faces are closed before m_pData is freed. A record without faces is valid too, which lets the
// failure paths drop their data simply by deleting the record.
CQV_FaceRecord::~CQV_FaceRecord() {
  {
    CQV_EngineFontLock lock;
    const int slots = m_Kind == 2 ? 16 : 1;
    for (int i = 0; i < slots; ++i)
      if (m_Faces[i]) FT_Done_Face(m_Faces[i]);
  }
  CoreMemFree(m_pData);
}

CQV_FontManager::CQV_FontManager() : m_pExternalMapper(nullptr), m_Library(nullptr) {
  m_Lock.Init();
  std::memset(m_BuiltinOverrides, 0, sizeof m_BuiltinOverrides);
  m_pBuiltinMapper = new CQV_FontMapper(this);
}

CQV_FontManager::~CQV_FontManager() {
  // The mapper's faces and the recorded ones must be closed while the library is still alive.
  // FT_Done_FreeType destroys the faces left in it, so closing one afterwards would touch freed
  // memory.
  delete m_pBuiltinMapper;
  ClearFaceRecords();
  {
    CQV_EngineFontLock lock;
    if (m_Library) FT_Done_FreeType(m_Library);
    m_Library = nullptr;
  }
  m_Lock.Destroy();
}

void CQV_FontManager::ClearFaceRecords() {
  void* position = m_FaceRecords.FirstPosition();
  while (position) delete static_cast<CQV_FaceRecord*>(m_FaceRecords.NextValue(position));
  m_FaceRecords.Clear();
}

// Can be called repeatedly and does its work only while there is no library. After a failure the
// pointer is null again, so the next call makes a new attempt and callers must test m_Library.
void CQV_FontManager::InitFreeType() {
  if (m_Library) return;
  if (FT_Init_FreeType(&m_Library) != 0) {
    m_Library = nullptr;
    return;
  }
  // The result is ignored because FreeType builds without subpixel filtering report an error here,
  // and the library is still usable.
  FT_Library_SetLcdFilter(m_Library, FT_LCD_FILTER_DEFAULT);
}

void CQV_FontManager::SetSystemFontInfo(IQV_SystemFontInfo* info) {
  m_pBuiltinMapper->SetSystemFontInfo(info);
}

FT_Face CQV_FontManager::FindSubstituteFace(const CQV_ByteString& name, bool trueType, uint32_t flags,
                                            int weight, int italicAngle, int codePage,
                                            CQV_SubstituteFont* subst) {
  // The lock is held during the whole substitution. The built-in mapper calls back into methods
  // such as GetCachedFace that take m_Lock again, so the lock has to be re-entrant for one thread.
  CQV_LockScope scope(&m_Lock);
  InitFreeType();
  if (m_pExternalMapper) {
    FT_Face face =
        m_pExternalMapper->FindSubstituteFace(name, trueType, flags, weight, italicAngle, codePage, subst);
    // A null face from the external mapper means no answer, and the built-in mapper is asked
    // instead.
    if (face) return face;
  }
  return m_pBuiltinMapper->FindSubstituteFace(name, trueType, flags, weight, italicAngle, codePage, subst);
}

FT_Face CQV_FontManager::FindSubstituteFaceByCharset(int charset, int codePage, int weight,
                                                     CQV_SubstituteFont* subst) {
  CQV_LockScope scope(&m_Lock);
  InitFreeType();
  if (m_pExternalMapper) {
    FT_Face face = m_pExternalMapper->FindSubstituteFaceByCharset(charset, codePage, weight, subst);
    if (face) return face;
  }
  return m_pBuiltinMapper->FindSubstituteFaceByCharset(charset, codePage, weight, subst);
}

FT_Face CQV_FontManager::GetMultipleMasterSubstitute(uint32_t flags, int weight, int italicAngle,
                                                     CQV_SubstituteFont* subst) {
  // The mapper loads its multiple-master faces on first use, which two callers must not race.
  CQV_LockScope scope(&m_Lock);
  // Index 14 lies outside the twelve text faces, so the mapper goes to its multiple-master pair.
  // Flag bit 2 becomes pitch bit 0x10, which selects the serif face; without it the sans face is
  // used.
  return m_pBuiltinMapper->UseBuiltinSubstitute(subst, 14, italicAngle, weight, (flags & 2) ? 0x10 : 0);
}

FT_Face CQV_FontManager::GetCachedFace(const CQV_ByteString& name, int weight, bool italic, uint8_t** data) {
  CQV_LockScope scope(&m_Lock);
  void* value = nullptr;
  if (!m_FaceRecords.Find(FaceKey(name, weight, italic).AsView(), value)) return nullptr;
  auto* record = static_cast<CQV_FaceRecord*>(value);
  if (data) *data = record->m_pData;
  // Each hit adds a user, which the caller gives back with ReleaseFace. The pointer stored in data
  // is borrowed and lives only as long as the record.
  ++record->m_RefCount;
  return record->m_Faces[0];
}

FT_Face CQV_FontManager::AddCachedFace(const CQV_ByteString& name, int weight, bool italic, uint8_t* data,
                                       uint32_t size, int faceIndex) {
  auto* record = new CQV_FaceRecord;
  if (!record) {
    CoreMemFree(data);
    return nullptr;
  }
  record->m_Kind = 1;
  record->m_Weight = weight;
  record->m_Italic = italic;
  record->m_pData = data;
  record->m_RefCount = 1;
  FT_Face face = nullptr;
  {
    // The engine lock is confined to this block, so this method does not hold it when it asks for
    // m_Lock below.
    CQV_EngineFontLock lock;
    InitFreeType();
    if (!m_Library || FT_New_Memory_Face(m_Library, data, static_cast<FT_Long>(size), faceIndex, &face) != 0)
      face = nullptr;
    // Faces are handed out with a fixed size of 64 pixels already set; one that refuses the size
    // is closed and treated as a failed load.
    if (face && FT_Set_Pixel_Sizes(face, 64, 64) != 0) {
      FT_Done_Face(face);
      face = nullptr;
    }
  }
  if (!face) {
    // Deleting the record also frees data, which it has owned since m_pData was set.
    delete record;
    return nullptr;
  }
  record->m_Faces[0] = face;
  CQV_LockScope scope(&m_Lock);
  void** slot = m_FaceRecords.ValueSlot(FaceKey(name, weight, italic).AsView());
  if (!slot) {
    delete record;
    return nullptr;
  }
  if (*slot) delete static_cast<CQV_FaceRecord*>(*slot);
  *slot = record;
  return face;
}

// Finds which font of a TrueType collection starts at fontOffset. The big-endian font count is at
// byte 8 and the 4-byte offsets start at byte 12, so with offsets 20 and 300 a request for 300
// gives 1. An offset that is not listed, or a buffer too short for the header, gives 0, the first
// font.
int CQV_FontManager::FindCollectionFaceIndex(const uint8_t* data, uint32_t size, uint32_t fontOffset) {
  auto be32 = [&](uint32_t at) -> uint32_t {
    return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) |
           data[at + 3];
  };
  if (!data || size < 12) return 0;
  const uint32_t count = be32(8);
  // The bound is computed in 64 bits, so a huge count in the file cannot wrap it and lead to reads
  // past size.
  for (uint32_t i = 0; i < count && 12 + 4 * static_cast<uint64_t>(i) + 4 <= size; ++i)
    if (be32(12 + 4 * i) == fontOffset) return static_cast<int>(i);
  return 0;
}

// Opens a face over memory that the caller keeps; data must stay valid until the face is closed.
// The face is not recorded, so its user closes it or stores it in a record.
FT_Face CQV_FontManager::LoadFixedFace(const uint8_t* data, uint32_t size, int faceIndex) {
  CQV_EngineFontLock lock;
  InitFreeType();
  FT_Face face = nullptr;
  if (!m_Library || FT_New_Memory_Face(m_Library, data, static_cast<FT_Long>(size), faceIndex, &face) != 0)
    return nullptr;
  if (FT_Set_Pixel_Sizes(face, 64, 64) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  return face;
}

FT_Face CQV_FontManager::GetCachedCollectionFace(uint32_t collectionSize, uint32_t checksum,
                                                 uint32_t fontOffset, uint8_t** data) {
  CQV_LockScope scope(&m_Lock);
  void* value = nullptr;
  if (!m_FaceRecords.Find(CollectionKey(collectionSize, checksum).AsView(), value)) return nullptr;
  auto* record = static_cast<CQV_FaceRecord*>(value);
  if (data) *data = record->m_pData;
  ++record->m_RefCount;
  const int index = FindCollectionFaceIndex(record->m_pData, collectionSize, fontOffset);
  // A record has sixteen face slots, so fonts further on in a collection get no face.
  if (index >= 16) return nullptr;
  // Faces of a collection are opened when first asked for and share the one copy of the file held
  // by the record.
  if (!record->m_Faces[index]) record->m_Faces[index] = LoadFixedFace(record->m_pData, collectionSize, index);
  return record->m_Faces[index];
}

FT_Face CQV_FontManager::AddCachedCollectionFace(uint32_t collectionSize, uint32_t checksum, uint8_t* data,
                                                 uint32_t dataSize, uint32_t fontOffset) {
  auto* record = new CQV_FaceRecord;
  if (!record) {
    CoreMemFree(data);
    return nullptr;
  }
  record->m_Kind = 2;
  record->m_pData = data;
  record->m_RefCount = 1;
  CQV_LockScope scope(&m_Lock);
  void** slot = m_FaceRecords.ValueSlot(CollectionKey(collectionSize, checksum).AsView());
  if (!slot) {
    delete record;
    return nullptr;
  }
  // Both kinds of record are owned by the map, so a record already under this key is deleted
  // before its slot is overwritten.
  if (*slot) delete static_cast<CQV_FaceRecord*>(*slot);
  *slot = record;
  const int index = FindCollectionFaceIndex(data, dataSize, fontOffset);
  if (index >= 16) return nullptr;
  record->m_Faces[index] = LoadFixedFace(data, dataSize, index);
  return record->m_Faces[index];
}

// A face carries no link to its record, so the records are searched for it, through all sixteen
// slots for a collection. Faces that are in no record, such as the mapper's built-in ones, pass
// through unchanged.
void CQV_FontManager::ReleaseFace(FT_Face face) {
  if (!face) return;
  CQV_LockScope scope(&m_Lock);
  void* position = m_FaceRecords.FirstPosition();
  while (position) {
    CQV_ByteString key;
    void* value = nullptr;
    m_FaceRecords.NextEntry(position, key, value);
    auto* record = static_cast<CQV_FaceRecord*>(value);
    bool holds = false;
    for (int i = 0; i < (record->m_Kind == 2 ? 16 : 1); ++i) holds = holds || record->m_Faces[i] == face;
    if (!holds) continue;
    if (--record->m_RefCount == 0) {
      delete record;
      // The key is a local copy, so it is still valid after the record is gone, and position
      // already points past this entry.
      m_FaceRecords.Remove(key.AsView());
    }
  }
}

// Serves indexes 0 to 15, the fourteen standard fonts and two multiple-master ones. An override
// takes the place of the built-in program, and in both cases the bytes stay with their owner.
bool CQV_FontManager::GetBuiltinFontData(int index, const uint8_t** data, uint32_t* size) const {
  if (index < 0 || index > 15 || !data || !size) return false;
  if (m_BuiltinOverrides[index].data) {
    *data = m_BuiltinOverrides[index].data;
    *size = m_BuiltinOverrides[index].size;
  } else {
    *data = kBuiltinFontPrograms[index].data;
    *size = kBuiltinFontPrograms[index].size;
  }
  return true;
}

// Halves the alias table under the same case-insensitive comparison it is sorted by. "arial,bold"
// gives 5 and becomes "Helvetica-Bold"; a name that is not found is left as it was.
int CQV_FontManager::LookupStandardFontName(CQV_ByteString* name) {
  if (!name) return -1;
  int low = 0;
  int high = static_cast<int>(sizeof(kStandardAliases) / sizeof(kStandardAliases[0])) - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int order = strcasecmp(name->c_str(), kStandardAliases[middle].name);
    if (order == 0) {
      const StandardAlias& row = kStandardAliases[middle];
      // Symbol aliases must match in case as well, so "symbol" is not taken for the standard font.
      if (row.index == 12 && !name->Equal(row.name)) return -1;
      *name = kStandardFontNames[row.index];
      return row.index;
    }
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return -1;
}

// Sets the weight and width axes of a multiple-master font so that one glyph gets the wanted
// advance. It measures the glyph at both ends of the width axis and interpolates between them. A
// zero weight or width selects that axis's default, and a font with fewer than two axes is left
// alone.
void CQV_FontManager::FitMultipleMasterWidth(CQV_Font* font, uint32_t glyphIndex, int wantedWidth,
                                             int weight) {
  FT_Face face = font ? font->m_Face : nullptr;
  FT_MM_Var* var = nullptr;
  if (!face || !m_Library || FT_Get_MM_Var(face, &var) != 0 || var->num_axis < 2) {
    if (var) FT_Done_MM_Var(m_Library, var);
    return;
  }
  FT_Long coords[2];
  // Axis values are 16.16 fixed point while the design coordinates are whole numbers: 26214400 /
  // 65536 is 400.
  coords[0] = weight ? weight : var->axis[0].def / 65536;
  if (wantedWidth == 0) {
    coords[1] = var->axis[1].def / 65536;
  } else {
    const FT_Long minW = var->axis[1].minimum / 65536;
    const FT_Long maxW = var->axis[1].maximum / 65536;
    // Applies a width to the face itself and returns the glyph's advance in thousandths of an em,
    // so 1024 units at 2048 per em give 500. A glyph that cannot be loaded counts as 0.
    auto advanceAt = [&](FT_Long width) -> int {
      coords[1] = width;
      FT_Set_MM_Design_Coordinates(face, 2, coords);
      if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH) != 0)
        return 0;
      return face->units_per_EM
                 ? static_cast<int>(face->glyph->metrics.horiAdvance * 1000 / face->units_per_EM)
                 : 0;
    };
    const int minAdv = advanceAt(minW);
    const int maxAdv = advanceAt(maxW);
    // Equal advances mean the width axis does not affect this glyph, and the division below would
    // be by zero.
    if (maxAdv == minAdv) {
      FT_Done_MM_Var(m_Library, var);
      return;
    }
    // For widths 200 to 800 with advances 300 and 900, a wanted 600 gives 600 * 300 / 600 + 200 =
    // 500.
    coords[1] = static_cast<int32_t>((maxW - minW) * (wantedWidth - minAdv) / (maxAdv - minAdv) + minW);
  }
  FT_Done_MM_Var(m_Library, var);
  FT_Set_MM_Design_Coordinates(face, 2, coords);
}
