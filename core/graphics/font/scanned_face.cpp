/*
 * Scans the provider's font files into one record per distinct face, then scores the records
 * against a font request and opens the winner. A scan measures a face, reads its name and OS/2
 * tables through the table directory, and stores the record in the mapper's map under a key that
 * exposes duplicates. A request first rescans if the provider's file count has changed, and a
 * chosen face is opened on first use and then kept by its record. Records from one file share it
 * by reference count, so it is released when the last holder lets go.
 */
#include "core/graphics/font/scanned_face.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/graphics/font/engine_font_lock.h"
#include "core/graphics/font/font.h"
#include "core/graphics/font/font_mapper.h"
#include "core/runtime/code_page.h"
#include "core/runtime/lock.h"
#include "core/runtime/memory_manager.h"

namespace {

uint32_t BE16(const uint8_t* p) {
  return (uint32_t{p[0]} << 8) | p[1];
}

uint32_t BE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

constexpr uint32_t kTagName = FontTag('n', 'a', 'm', 'e');
constexpr uint32_t kTagOS2 = FontTag('O', 'S', '/', '2');
constexpr uint32_t kMaxCollectionFaces = 1024;

// The code page of a Macintosh name record's encoding id; 0 is the system's.
uint32_t MacintoshCodePage(uint32_t encoding) {
  switch (encoding) {
    case 1:
      return 932;
    case 2:
      return 950;
    case 3:
      return 949;
    case 4:
      return 1256;
    case 5:
      return 1255;
    case 6:
      return 1253;
    case 7:
      return 1251;
    case 21:
      return 874;
    case 25:
      return 936;
    default:
      return 0;
  }
}

CQV_WideString Decode(uint32_t codePage, const CQV_ByteString& bytes) {
  CQV_CodePage* page = GetCodePageObject(codePage);
  if (!page) page = GetCodePageObject(0);
  return page->ToUnicode(bytes);
}

// The buffer fits the longest long long: a sign, 19 digits and the terminator make 21 bytes.
void AppendNumber(CQV_ByteString* key, long long value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", value);
  *key += digits;
}

}  // namespace

// --- shared files ---

CQV_SharedFontFile* CQV_SharedFontFile::Create(IQV_FileRead* file) {
  // The caller's reference to file passes to the shared object, or is released here if that object
  // cannot be allocated, so the caller must not release it in either case.
  if (!file) return nullptr;
  auto* shared = new CQV_SharedFontFile(file);
  if (!shared) file->Release();
  return shared;
}

CQV_SharedFontFile* CQV_SharedFontFile::Retain() {
  ++m_nReferences;
  return this;
}

void CQV_SharedFontFile::Release() {
  if (--m_nReferences) return;
  m_pFile->Release();
  delete this;
}

// --- records ---

CQV_ScannedFace::~CQV_ScannedFace() {
  // The face must go before its stream record and the file, because FreeType may still use both
  // while closing it. The lock keeps other engine users of the FreeType library out during the
  // call.
  if (m_Face) {
    CQV_EngineFontLock lock;
    FT_Done_Face(m_Face);
  }
  // FreeType leaves a caller's stream record alone; it is the engine allocator's.
  if (m_pFaceStream) CoreMemFree(m_pFaceStream);
  if (m_pStream) m_pStream->Release();
}

// Identity of a face for dropping duplicates. The raw table directory holds each table's checksum,
// offset and length, so identical copies of a file under different paths give the same key, while
// fonts that merely share a name usually differ. Call it after all the fields used here are filled
// in.
CQV_ByteString CQV_ScannedFace::Key() const {
  CQV_ByteString key(m_Family);
  key += m_Directory;
  AppendNumber(&key, m_CodePageBits);
  AppendNumber(&key, m_FaceOffset);
  AppendNumber(&key, m_FileSize);
  key += m_Italic ? "I" : "N";
  AppendNumber(&key, m_Weight);
  AppendNumber(&key, m_FixedPitch);
  return key;
}

// Opens the face at most once. Scanning leaves it closed, so only faces that win a match cost an
// open FreeType face, which then lives until the record is deleted.
bool CQV_ScannedFace::LoadFace() {
  if (m_Face) return true;
  if (!m_pStream) return false;
  // A face of a collection is opened by its place there, which FreeType counts as the
  // collection's header lists the faces.
  m_Face = OpenStreamFace(m_pStream, m_FaceIndex, &m_pFaceStream);
  return m_Face != nullptr;
}

// --- tables ---

int CodePageOfCharset(int charset) {
  // Rows must stay in ascending charset order for the binary search. With 31 rows the first probe
  // is row 15, so charset 128 gives 932 at once.
  static const uint16_t kTable[][2] = {
      {0, 1252},   {1, 0},      {2, 42},     {77, 10000}, {78, 10001}, {79, 10003}, {80, 10008}, {81, 10002},
      {83, 10005}, {84, 10004}, {85, 10006}, {86, 10081}, {87, 10021}, {88, 10029}, {89, 10007}, {128, 932},
      {129, 949},  {130, 1361}, {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},
      {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {254, 437},  {255, 850},
  };
  int low = 0;
  int high = static_cast<int>(sizeof kTable / sizeof kTable[0]) - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    if (kTable[middle][0] == charset) return kTable[middle][1];
    if (kTable[middle][0] < charset) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  // Marks an unlisted charset; 0 cannot serve, since charset 1 maps to it.
  return 65535;
}

uint32_t CodePageRangeOfUnicode(uint32_t codePoint, uint32_t* range2) {
  // The blocks that carry code-page bits; every other block from U+0000 to U+FFEF carries none.
  struct Block {
    uint16_t first;
    uint16_t last;
    uint32_t bits;
  };
  // Blocks must stay ascending and must not overlap, or the binary search misses some. U+3042
  // falls in 0x3040 to 0x309F and gives 0x20000; U+0250 lies in a gap and gives 0.
  static const Block kBlocks[] = {
      {0x0000, 0x007F, 1},       {0x0080, 0x00FF, 1},       {0x0100, 0x017F, 2},
      {0x0180, 0x024F, 2},       {0x0370, 0x03FF, 8},       {0x0400, 0x04FF, 4},
      {0x0590, 0x05FF, 32},      {0x0600, 0x06FF, 64},      {0x0E00, 0x0E7F, 0x10000},
      {0x2160, 0x216B, 0x40000}, {0x2170, 0x2179, 0x40000}, {0x2190, 0x2199, 0x80000},
      {0x2460, 0x2473, 0x20000}, {0x2474, 0x249B, 0x40000}, {0x249C, 0x24E9, 0x80000},
      {0x2500, 0x2573, 0x40000}, {0x2581, 0x258F, 0x40000}, {0x3040, 0x309F, 0x20000},
      {0x30A0, 0x30FF, 0x20000}, {0x3100, 0x3129, 0x40000}, {0x3130, 0x318F, 0x80000},
      {0x3200, 0x321C, 0x80000}, {0x3260, 0x327F, 0x80000}, {0x3388, 0x33D0, 0x80000},
      {0x4E00, 0x9FA5, 0x40000}, {0xAC00, 0xD7AF, 0x80000}, {0xE815, 0xE864, 0x40000},
      {0xF900, 0xFA0B, 0x80000}, {0xFA0C, 0xFA0D, 0x40000}, {0xFA0E, 0xFA2D, 0x20000},
      {0xFB50, 0xFDFF, 64},      {0xFE70, 0xFEFF, 64},      {0xFF00, 0xFF5F, 0x40000},
      {0xFF60, 0xFF9F, 0x20000},
  };
  if (range2) *range2 = 0;
  int low = 0;
  int high = static_cast<int>(sizeof kBlocks / sizeof kBlocks[0]) - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    if (codePoint < kBlocks[middle].first) {
      high = middle - 1;
    } else if (codePoint > kBlocks[middle].last) {
      low = middle + 1;
    } else {
      return kBlocks[middle].bits;
    }
  }
  // Code points past U+FFEF, supplementary planes included, count as bit 1, the same as basic
  // Latin.
  return codePoint > 0xFFEF ? 1 : 0;
}

// Reduces the OS/2 code page field to the bits the mapper distinguishes. In the result 0x200000 no
// longer means Johab, which is folded into 0x80000, but that no kept bit was set. So 0x1 becomes
// 0x200000, and 0x200002 becomes 0x80002.
uint32_t CodePageBitsFromRange(uint32_t codePageRange1) {
  constexpr uint32_t kKept =
      0x2 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x10000 | 0x20000 | 0x40000 | 0x100000 | 0x80000000u;
  uint32_t bits = codePageRange1 & kKept;
  // Korean Wansung and Johab are one script to the mapper.
  if (codePageRange1 & (0x80000 | 0x200000)) bits |= 0x80000;
  return bits ? bits : 0x200000;
}

// Substitute for fonts without a usable OS/2 code page field. Unlike CodePageBitsFromRange it can
// return 0, for instance when a face has only a Unicode charmap.
uint32_t CodePageBitsFromCharmaps(FT_Face face) {
  uint32_t bits = 0;
  if (!face) return bits;
  for (int i = 0; i < face->num_charmaps; ++i) {
    switch (static_cast<uint32_t>(face->charmaps[i]->encoding)) {
      case FontTag('w', 'a', 'n', 's'):
      case FontTag('j', 'o', 'h', 'a'):
        bits |= 0x80000;
        break;
      case FontTag('b', 'i', 'g', '5'):
        bits |= 0x100000;
        break;
      case FontTag('g', 'b', ' ', ' '):
        bits |= 0x40000;
        break;
      case FontTag('s', 'j', 'i', 's'):
        bits |= 0x20000;
        break;
      case FontTag('s', 'y', 'm', 'b'):
        bits |= 0x80000000u;
        break;
      case FontTag('A', 'D', 'O', 'B'):
      case FontTag('A', 'D', 'B', 'E'):
      case FontTag('l', 'a', 't', '1'):
      case FontTag('A', 'D', 'B', 'C'):
        bits |= 0x200000;
        break;
      default:
        break;
    }
  }
  return bits;
}

// Directory entries are 16 bytes: tag, checksum, offset, length. Offsets count from the start of
// the file even inside a collection, so no face offset is added. The first entry with the tag
// decides, and a missing, oversized or unreadable table gives an empty string.
CQV_ByteString ReadTableFromDirectory(IQV_FileRead* stream, const CQV_ByteString& directory, uint32_t count,
                                      uint32_t tag) {
  if (!stream) return CQV_ByteString();
  const uint32_t entries = static_cast<uint32_t>(directory.GetLength()) / 16;
  if (count > entries) count = entries;
  const uint8_t* entry = directory.GetPtr();
  for (uint32_t i = 0; i < count; ++i, entry += 16) {
    if (BE32(entry) != tag) continue;
    const uint32_t offset = BE32(entry + 8);
    const uint32_t length = BE32(entry + 12);
    // A length the file cannot hold is refused before anything is allocated for it.
    if (length == 0 || length > 0x7FFFFFFF || int64_t{offset} + length > stream->GetSize())
      return CQV_ByteString();
    CQV_ByteString table;
    char* buffer = table.GetBuffer(static_cast<int32_t>(length));
    if (!buffer || !stream->ReadBlockAt(buffer, offset, length)) return CQV_ByteString();
    // The length is passed explicitly because table bytes can include zeros.
    table.ReleaseBuffer(static_cast<int32_t>(length));
    return table;
  }
  return CQV_ByteString();
}

// Gathers family names (id 1) and PostScript names (id 6) in all their languages as Unicode, so
// that a localised request can match. The minimum of 18 bytes is the 6-byte header plus one
// 12-byte record.
void CollectNameTableNames(const uint8_t* table, uint32_t size, CQV_WideStringList* names) {
  if (!table || !names || size < 18) return;
  const uint32_t count = BE16(table + 2);
  const uint32_t storage = BE16(table + 4);
  if (count == 0 || storage < 18 || storage >= size) return;
  // The second condition stops an overstated count from reading string storage as records.
  for (uint32_t i = 0, at = 6; i < count && at + 12 <= storage; ++i, at += 12) {
    const uint8_t* record = table + at;
    const uint32_t nameId = BE16(record + 6);
    if (nameId != 1 && nameId != 6) continue;
    const uint32_t length = BE16(record + 8);
    const uint32_t offset = storage + BE16(record + 10);
    // A string running past the table ends the walk, but names already collected stay. The sum
    // cannot wrap, as each of its three parts is at most 65535.
    if (offset + length > size) return;
    CQV_WideString name;
    if (BE16(record) == 1) {
      name = Decode(MacintoshCodePage(BE16(record + 2)),
                    CQV_ByteString(table + offset, static_cast<int32_t>(length)));
    } else if (length >= 2) {
      // Length is in bytes and the decoder takes 16-bit units, so an odd last byte is ignored.
      name = CQV_WideString::FromUTF16BE(table + offset, static_cast<int32_t>(length / 2));
    }
    if (!name.IsEmpty() && !names->Contains(name)) names->Add(name);
  }
}

// The weights work together with the 128 threshold in MatchScannedFace. Without a name match,
// charset, pitch and slant give 90 + 25 + 10 = 125, so a face still qualifies if its weight adds
// 3, that is, if the weights differ by at most 480. Missing any one of those three rules it out.
// Changing one number shifts this balance.
int ScoreScannedFace(const CQV_ScannedFace& face, const CQV_ByteString& normalizedFamily, uint32_t charsetBit,
                     const CQV_WideString& cjkFamily, int weight, bool italic, int pitchFamily) {
  int score = 0;
  // Every requested bit must be present; a charsetBit of 0 is therefore met by any face.
  if ((face.m_CodePageBits & charsetBit) == charsetBit) score += 90;
  if (CQV_FontMapper::NormalizeFontName(face.m_Family).Find(normalizedFamily.AsView()) >= 0) {
    score += 128;
  } else if (!cjkFamily.IsEmpty()) {
    // Tried only when the normalised family did not match, and it stops at the first hit, so a
    // name earns 128 once at most.
    for (int32_t i = 0; i < face.m_Names.GetSize(); ++i) {
      if (face.m_Names.GetAt(i).Find(cjkFamily.c_str()) >= 0) {
        score += 128;
        break;
      }
    }
  }
  if ((face.m_FixedPitch & 1) == (pitchFamily & 1)) score += 25;
  if (face.m_Italic == (italic ? 1 : 0)) score += 10;
  // Equal weights give 900 / 140, cut to 6; a request for 400 against a 700 face gives 600 / 140,
  // cut to 4. This mostly separates faces that are otherwise equal.
  score += static_cast<int>((900.0 - std::fabs(static_cast<double>(face.m_Weight) - weight)) / 140.0);
  return score;
}

// --- the mapper's scanned faces ---

void CQV_FontMapper::SetFontFileProvider(IQV_FontFileProvider* provider) {
  CQV_LockScope scope(&m_Lock);
  m_pFontFileProvider = provider;
  // Forces a rescan at the next request, even if the new provider has the same number of files.
  m_ProviderCount = -1;
}

bool CQV_FontMapper::RefreshScannedFaces() {
  if (!m_pFontFileProvider) return false;
  CQV_LockScope scope(&m_Lock);
  const int32_t count = m_pFontFileProvider->CountFontFiles();
  // Only the count is compared, so replacing one file by another does not trigger a scan. A rescan
  // adds to the existing records and removes none.
  if (m_ProviderCount < 0 || count != m_ProviderCount) RescanFontFiles();
  m_ProviderCount = count;
  return true;
}

void CQV_FontMapper::RescanFontFiles() {
  if (!m_pFontFileProvider) return;
  const int32_t count = m_pFontFileProvider->CountFontFiles();
  for (int32_t i = 0; i < count; ++i) {
    if (IQV_FileRead* stream = m_pFontFileProvider->OpenFontFile(i)) ScanFontFile(stream);
  }
}

void CQV_FontMapper::ScanFontFile(IQV_FileRead* stream) {
  CQV_SharedFontFile* file = CQV_SharedFontFile::Create(stream);
  if (!file) return;
  const int64_t size = file->GetSize();
  uint8_t head[12];
  // The size must fit 32 bits, because sfnt offsets and the record's file size are 32-bit.
  if (size > 0 && size <= 0xFFFFFFFFll && file->ReadBlockAt(head, 0, sizeof head)) {
    const uint32_t fileSize = static_cast<uint32_t>(size);
    if (std::memcmp(head, "ttcf", 4) == 0) {
      const uint32_t count = BE32(head + 8);
      // Offsets the file cannot hold could not be read: nothing to allocate for them.
      if (count > 0 && uint64_t{count} * 4 <= static_cast<uint64_t>(size) - 12) {
        auto* offsets = static_cast<uint8_t*>(CoreMemAllocArray(count, 4));
        if (offsets && file->ReadBlockAt(offsets, 12, uint64_t{count} * 4)) {
          // FreeType reads the whole header again for every face it opens: a header listing a
          // million faces would keep the scan busy for hours. Real collections hold a few dozen.
          const uint32_t faces = count < kMaxCollectionFaces ? count : kMaxCollectionFaces;
          for (uint32_t i = 0; i < faces; ++i)
            ScanFace(file, fileSize, BE32(offsets + 4 * i), static_cast<int>(i));
        }
        if (offsets) CoreMemFree(offsets);
      }
    } else {
      ScanFace(file, fileSize, 0, 0);
    }
  }
  // Drops the reference from Create. Records made above hold their own, so the file stays open for
  // them, and is released here if no face was kept.
  file->Release();
}

void CQV_FontMapper::ScanFace(CQV_SharedFontFile* stream, uint32_t fileSize, uint32_t faceOffset,
                              int faceIndex) {
  // Each face of a collection is measured on its own: its weight, slant and pitch are not
  // those of the collection's first face.
  CQV_Font font;
  if (!font.LoadFile(stream, faceIndex)) return;
  auto* record = new CQV_ScannedFace;
  if (!record) return;
  // Balanced by the record's destructor, so the early exits below need only delete the record.
  record->m_pStream = stream->Retain();
  record->m_FileSize = fileSize;
  record->m_FaceIndex = faceIndex;
  record->m_FixedPitch = font.IsFixedWidth() ? 1 : 0;
  record->m_Italic = font.IsItalic() ? 1 : 0;
  record->m_Weight = font.IsBold() ? 700 : 400;
  CQV_ByteString style;
  CQV_ByteString family;
  if (font.IsSfntFace()) {
    record->m_FaceOffset = faceOffset;
    uint8_t offsetTable[12];
    if (!stream->ReadBlockAt(offsetTable, faceOffset, sizeof offsetTable)) {
      delete record;
      return;
    }
    // The table count sits at byte 4 of the 12-byte header, and the directory follows it; 15
    // tables take 240 bytes. Even the largest count, 65535, stays within int32_t.
    const uint32_t count = BE16(offsetTable + 4);
    if (count) {
      char* directory = record->m_Directory.GetBuffer(static_cast<int32_t>(count * 16));
      if (!directory || !stream->ReadBlockAt(directory, int64_t{faceOffset} + 12, count * 16)) {
        delete record;
        return;
      }
      record->m_Directory.ReleaseBuffer(static_cast<int32_t>(count * 16));
    }
    const CQV_ByteString name = ReadTableFromDirectory(stream, record->m_Directory, count, kTagName);
    const uint32_t nameSize = static_cast<uint32_t>(name.GetLength());
    style = GetNameTableString(name.GetPtr(), nameSize, 2);
    family = GetNameTableString(name.GetPtr(), nameSize, 1);
    CollectNameTableNames(name.GetPtr(), nameSize, &record->m_Names);
    const CQV_ByteString os2 = ReadTableFromDirectory(stream, record->m_Directory, count, kTagOS2);
    // The code page field occupies bytes 78 to 85. Older, shorter OS/2 tables lack it, and the
    // charmaps are used instead.
    record->m_CodePageBits = os2.GetLength() >= 86 ? CodePageBitsFromRange(BE32(os2.GetPtr() + 78))
                                                   : CodePageBitsFromCharmaps(font.m_Face);
  } else {
    style = CQV_ByteString(font.m_Face->style_name ? font.m_Face->style_name : "");
    family = font.GetFamilyName();
    record->m_CodePageBits = CodePageBitsFromCharmaps(font.m_Face);
  }
  if (family.IsEmpty()) family = "Untitled";
  // Family "Foo" with style "Bold" is stored as "Foo Bold", while "Regular" is left off so that
  // the plain face keeps the bare family name.
  if (!style.IsEmpty() && style != "Regular") {
    family += " ";
    family += style;
  }
  record->m_Family = family;
  const CQV_ByteString key = record->Key();
  void* known = nullptr;
  // The first record with a key wins. On a rescan, known faces end here, so record pointers
  // already handed out by MatchScannedFace stay valid.
  if (m_ScannedFaces.Find(key.AsView(), known)) {
    delete record;
    return;
  }
  void** slot = m_ScannedFaces.ValueSlot(key.AsView());
  if (!slot) {
    delete record;
    return;
  }
  *slot = record;
}

CQV_ScannedFace* CQV_FontMapper::MatchScannedFace(int weight, bool italic, int charset, int pitchFamily,
                                                  const CQV_ByteString& family) {
  if (!RefreshScannedFaces() || m_ScannedFaces.GetCount() == 0) return nullptr;
  const CQV_ByteString wanted = NormalizeFontName(family);
  const uint32_t bit = CharsetToCodePageBit(charset);
  CQV_WideString cjkFamily;
  // For Japanese, Korean and Chinese charsets the family may be in the charset's own encoding;
  // charset 128 decodes it with code page 932 for comparison with the Unicode names.
  if (charset == 128 || charset == 129 || charset == 134 || charset == 136)
    cjkFamily = Decode(static_cast<uint32_t>(CodePageOfCharset(charset)), family);
  int best = 0;
  CQV_ScannedFace* chosen = nullptr;
  void* position = m_ScannedFaces.FirstPosition();
  while (position) {
    auto* record = static_cast<CQV_ScannedFace*>(m_ScannedFaces.NextValue(position));
    if (!record) continue;
    const int score = ScoreScannedFace(*record, wanted, bit, cjkFamily, weight, italic, pitchFamily);
    // Strictly greater, so among equal scores the first in map order is kept.
    if (score > best) {
      best = score;
      chosen = record;
    }
  }
  if (best < 128 || !chosen || !chosen->m_pStream) return nullptr;
  // If the best record's face cannot be opened the result is null; the runner-up is not tried.
  return chosen->LoadFace() ? chosen : nullptr;
}

// Deleting records while walking is fine because the position belongs to the map, not to the
// record. Clear must follow, since the map would otherwise keep pointers to deleted records.
void CQV_FontMapper::DestroyScannedFaces() {
  void* position = m_ScannedFaces.FirstPosition();
  while (position) delete static_cast<CQV_ScannedFace*>(m_ScannedFaces.NextValue(position));
  m_ScannedFaces.Clear();
}
