/*
 * Describes an installed font to a PDF document by measuring it through GDI and writing the
 * results as font dictionaries. AddSystemFont selects the font into a memory device context, reads
 * its outline metrics and then takes one of two paths, chosen by character set: a simple font with
 * a plain width array, or a Type0 font whose CID widths come from a run table through
 * AppendWidthRun. Both paths share the descriptor step, and the finished dictionary goes to the
 * document's page caches to become a font object. The early null returns come before the first
 * numbered object, so they leave the document unchanged.
 */
#include "core/pdf/font/system_font.h"

#include "core/graphics/font/font_mapper.h"
#include "core/graphics/font/glyph_names.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/font/font.h"
#include "core/runtime/code_page.h"
#include "core/runtime/memory_manager.h"

namespace {

constexpr int32_t kFlagFixedPitch = 1;
constexpr int32_t kFlagSerif = 2;
constexpr int32_t kFlagSymbolic = 4;
constexpr int32_t kFlagScript = 8;
constexpr int32_t kFlagNonSymbolic = 32;
constexpr int32_t kFlagItalic = 64;

// Character sets whose simple fonts get a Differences encoding: the upper half of the code
// page, searched in this order.
struct CharSetCodePage {
  uint8_t charSet;
  uint32_t codePage;
};
constexpr CharSetCodePage kDifferenceCharSets[] = {
    {222, 874},  {238, 1250}, {204, 1251}, {161, 1253}, {162, 1254},
    {177, 1255}, {178, 1256}, {186, 1257}, {163, 1258},
};

// Codes first..last take consecutive CIDs from cid on. {231, 32, 125} covers 94 codes, so code 32
// is CID 231 and code 125 is CID 324.
struct WidthRun {
  uint32_t cid;
  uint32_t first;
  uint32_t last;
};
struct EastAsianFont {
  uint8_t charSet;
  const char* horizontal;
  const char* vertical;
  const char* ordering;
  int32_t supplement;
  WidthRun runs[7];
  int32_t runCount;
};
// The CIDs must agree with the row's CMaps and ordering, since widths are filed by CID while text
// is encoded through the CMap. A gap in the codes starts a new run even where the CIDs go on:
// 33600..33662 is 63 codes, CIDs 925..987, and the next run resumes at code 33664 with CID 988.
const EastAsianFont kEastAsianFonts[] = {
    {128,
     "90ms-RKSJ-H",
     "90ms-RKSJ-V",
     "Japan1",
     5,
     {{231, 32, 125},
      {326, 160, 160},
      {327, 161, 223},
      {631, 126, 126},
      {842, 33439, 33521},
      {925, 33600, 33662},
      {988, 33664, 33686}},
     7},
    {129, "KSCms-UHC-H", "KSCms-UHC-V", "Korea1", 2, {{1, 32, 126}}, 1},
    {134, "GBK-EUC-H", "GBK-EUC-V", "GB1", 2, {{7716, 32, 32}, {814, 33, 126}, {738, 43428, 43503}}, 3},
    {136, "ETenms-B5-H", "ETenms-B5-V", "CNS1", 4, {{1, 32, 126}}, 1},
};

const EastAsianFont* FindEastAsian(uint8_t charSet) {
  for (const EastAsianFont& font : kEastAsianFonts)
    if (font.charSet == charSet) return &font;
  return nullptr;
}

// The encoding dictionary of a simple font in a character set of the table, or null.
RIRE_Dictionary* MakeDifferences(uint8_t charSet) {
  const CharSetCodePage* row = nullptr;
  for (const CharSetCodePage& entry : kDifferenceCharSets)
    if (entry.charSet == charSet) row = &entry;
  if (!row) return nullptr;
  RIRE_Dictionary* encoding = RIRE_Dictionary::Create();
  RIRE_Array* differences = RIRE_Array::Create();
  if (!encoding || !differences) {
    if (encoding) encoding->Destroy();
    if (differences) differences->Destroy();
    return nullptr;
  }
  encoding->SetName("BaseEncoding", "WinAnsiEncoding");
  // In a Differences array a number sets the code of the next name, and each further name takes
  // the next code. Every pass must therefore append one name; skipping an undefined code would
  // shift the names after it, so it gets .notdef.
  differences->AppendInteger(128);
  for (uint32_t code = 128; code < 256; ++code) {
    const uint8_t byte = static_cast<uint8_t>(code);
    int32_t byteCount = 1;
    WCHAR unit = 0;
    int32_t unitCount = 1;
    char name[kGlyphNameBufferSize] = {};
    // A code the code page leaves undefined converts to nothing, the replacement character or
    // (as Windows' tables have it) a private-use character.
    if (CodePageToUnicode(row->codePage, &byte, &byteCount, &unit, &unitCount) == 1 && unitCount == 1 &&
        unit != 0 && unit != 0xFFFD && !(unit >= 0xE000 && unit <= 0xF8FF))
      GlyphNameFromUnicode(name, unit);
    differences->AppendName(name[0] ? CQV_ByteStringView(name) : CQV_ByteStringView(".notdef"));
  }
  encoding->SetAt("Differences", differences);
  return encoding;
}

CQV_ByteString WithoutBlanks(const CQV_ByteString& name) {
  CQV_ByteString result;
  for (int32_t i = 0; i < name.GetLength(); ++i)
    if (name[i] != ' ') result += static_cast<char>(name[i]);
  return result;
}

}  // namespace

CQV_ByteString GetPostScriptNameFromFont(HDC dc) {
  const DWORD nameTag = 0x656D616E;  // 'name' in memory order
  // With no buffer the call reports the table's size; a font without the table gives GDI_ERROR.
  const DWORD size = GetFontData(dc, nameTag, 0, nullptr, 0);
  if (size == GDI_ERROR || size == 0) return CQV_ByteString();
  uint8_t* table = static_cast<uint8_t*>(CoreMemAlloc(size, kCoreMemQuietFailure));
  if (!table) return CQV_ByteString();
  CQV_ByteString name;
  if (GetFontData(dc, nameTag, 0, table, size) == size) name = GetNameTableString(table, size, 6);
  CoreMemFree(table);
  return name;
}

void AppendWidthRun(HDC dc, uint32_t first, uint32_t last, RIRE_Array* widths) {
  if (!widths || last < first) return;
  const uint32_t count = last - first + 1;
  int* values = static_cast<int*>(CoreMemAlloc(count * sizeof(int), kCoreMemQuietFailure));
  if (!values) return;
  // Zeroed beforehand so that a failing width call yields zeros, not uninitialized memory.
  CoreMemSet(values, 0, count * sizeof(int));
  GetCharWidthA(dc, first, last, values);
  bool allEqual = true;
  for (uint32_t i = 1; i < count; ++i) allEqual = allEqual && values[i] == values[0];
  if (allEqual) {
    // The run's first CID is already the last element, so the short form adds just the last CID
    // and the width: start 231 with 94 codes of width 500 gives 231 + 94 - 1 = 324, and the array
    // reads 231 324 500.
    const int32_t start = widths->GetCount() ? widths->GetInteger(widths->GetCount() - 1) : 0;
    widths->AppendInteger(start + static_cast<int32_t>(count) - 1);
    widths->AppendInteger(values[0]);
  } else if (RIRE_Array* run = RIRE_Array::Create()) {
    for (uint32_t i = 0; i < count; ++i) run->AppendInteger(values[i]);
    widths->Append(run);
  }
  CoreMemFree(values);
}

RIRE_Font* AddSystemFont(RIRE_Document* document, LOGFONTA* logFont, int32_t vertical,
                         int32_t postScriptName) {
  if (!document || !logFont) return nullptr;
  // A negative height sets the size of the em itself; a positive one would include internal
  // leading and scale the widths differently.
  logFont->lfHeight = -1000;
  logFont->lfWidth = 0;
  HFONT font = CreateFontIndirectA(logFont);
  HDC dc = CreateCompatibleDC(nullptr);
  if (!font || !dc) {
    if (font) DeleteObject(font);
    if (dc) DeleteDC(dc);
    return nullptr;
  }
  HGDIOBJ oldFont = SelectObject(dc, font);
  // Each return from here on must run this once. The old font is selected back first because a
  // font still selected into a device context must not be deleted.
  auto finish = [&]() {
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteDC(dc);
  };
  // Name strings of varying length follow the structure, so the first call asks for the size; it
  // is 0 for a font without outline metrics.
  const UINT metricsSize = GetOutlineTextMetricsA(dc, 0, nullptr);
  OUTLINETEXTMETRICA* metrics =
      metricsSize ? static_cast<OUTLINETEXTMETRICA*>(CoreMemAlloc(metricsSize, kCoreMemQuietFailure))
                  : nullptr;
  if (!metrics || GetOutlineTextMetricsA(dc, metricsSize, metrics) == 0) {
    CoreMemFree(metrics);
    finish();
    return nullptr;
  }

  int32_t flags = 0;
  if (logFont->lfItalic) flags |= kFlagItalic;
  if ((logFont->lfPitchAndFamily & 3) == 1) flags |= kFlagFixedPitch;
  if ((logFont->lfPitchAndFamily & 0xF8) == 0x10) flags |= kFlagSerif;
  if ((logFont->lfPitchAndFamily & 0xF8) == 0x40) flags |= kFlagScript;
  const EastAsianFont* eastAsian = FindEastAsian(logFont->lfCharSet);
  // A name that fills the field has no terminating zero, so the count is bounded by the field
  // size.
  int32_t faceLength = 0;
  while (faceLength < LF_FACESIZE && logFont->lfFaceName[faceLength]) ++faceLength;
  const CQV_ByteString faceName(reinterpret_cast<const uint8_t*>(logFont->lfFaceName), faceLength);
  CQV_ByteString baseFont;
  if (eastAsian && postScriptName) baseFont = GetPostScriptNameFromFont(dc);
  if (baseFont.IsEmpty()) baseFont = faceName;

  // GDI gives the angle in tenths of a degree, so -120 becomes -12. The values needed later are
  // copied out here because the buffer is freed before the dictionaries are built.
  const int32_t italicAngle = metrics->otmItalicAngle / 10;
  const RECT box = metrics->otmrcFontBox;
  const int32_t capHeight = static_cast<int32_t>(metrics->otmsCapEmHeight);
  CoreMemFree(metrics);
  baseFont = WithoutBlanks(baseFont);

  RIRE_Dictionary* fontDict = RIRE_Dictionary::Create();
  if (!fontDict) {
    finish();
    return nullptr;
  }
  fontDict->SetName("Type", "Font");
  RIRE_Dictionary* described = fontDict;  // the dictionary that gets the descriptor
  if (!eastAsian) {
    const uint8_t charSet = logFont->lfCharSet;
    if (charSet == 0 || charSet == 1) {
      flags |= kFlagNonSymbolic;
      fontDict->SetName("Encoding", "WinAnsiEncoding");
    } else if (charSet == 2) {
      flags |= kFlagSymbolic;
      fontDict->SetName("Encoding", "WinAnsiEncoding");
    } else {
      // A character set outside the table leaves the font without an Encoding entry.
      flags |= kFlagNonSymbolic;
      if (RIRE_Dictionary* encoding = MakeDifferences(charSet)) {
        const uint32_t number = document->AddNumberedObject(encoding);
        fontDict->SetReference("Encoding", document, number);
      }
    }
    // Weights 400 and 500 count as regular, 600 and 700 as bold. The style follows a comma, as in
    // Arial,BoldItalic, and the descriptor's FontName below gets the same suffixed name.
    const bool bold = logFont->lfWeight > 500;
    if (bold && logFont->lfItalic)
      baseFont += ",BoldItalic";
    else if (bold)
      baseFont += ",Bold";
    else if (logFont->lfItalic)
      baseFont += ",Italic";
    fontDict->SetName("Subtype", "TrueType");
    fontDict->SetName("BaseFont", baseFont.AsView());
    fontDict->SetInteger("FirstChar", 32);
    fontDict->SetInteger("LastChar", 255);
    // 255 - 32 + 1 = 224 entries, matching FirstChar and LastChar; the first belongs to code 32.
    int widths[224] = {};
    GetCharWidthA(dc, 32, 255, widths);
    if (RIRE_Array* array = RIRE_Array::Create()) {
      for (int width : widths) array->AppendInteger(width);
      fontDict->SetAt("Widths", array);
    }
  } else {
    flags |= kFlagNonSymbolic;
    RIRE_Dictionary* descendant = RIRE_Dictionary::Create();
    RIRE_Array* widths = RIRE_Array::Create();
    // Nothing has been numbered in the document yet, so a failure can still be undone by
    // destroying the pieces.
    if (!descendant || !widths) {
      if (descendant) descendant->Destroy();
      if (widths) widths->Destroy();
      fontDict->Destroy();
      finish();
      return nullptr;
    }
    for (int32_t i = 0; i < eastAsian->runCount; ++i) {
      const WidthRun& run = eastAsian->runs[i];
      // The starting CID must go in first: AppendWidthRun reads it back from the end of the array.
      widths->AppendInteger(static_cast<int32_t>(run.cid));
      AppendWidthRun(dc, run.first, run.last, widths);
    }
    const char* cmap = vertical ? eastAsian->vertical : eastAsian->horizontal;
    fontDict->SetName("Subtype", "Type0");
    fontDict->SetName("BaseFont", baseFont.AsView());
    fontDict->SetName("Encoding", cmap);
    descendant->SetAt("W", widths);
    descendant->SetName("Type", "Font");
    descendant->SetName("Subtype", "CIDFontType2");
    descendant->SetName("BaseFont", baseFont.AsView());
    if (RIRE_Dictionary* info = RIRE_Dictionary::Create()) {
      info->SetString("Registry", "Adobe");
      info->SetString("Ordering", eastAsian->ordering);
      info->SetInteger("Supplement", eastAsian->supplement);
      descendant->SetAt("CIDSystemInfo", info);
    }
    const uint32_t descendantNumber = document->AddNumberedObject(descendant);
    if (RIRE_Array* descendants = RIRE_Array::Create()) {
      descendants->AppendReference(document, descendantNumber);
      fontDict->SetAt("DescendantFonts", descendants);
    }
    // A Type0 font carries no descriptor of its own; the metrics belong to the CIDFont.
    described = descendant;
  }
  document->AddNumberedObject(fontDict);

  if (RIRE_Dictionary* descriptor = RIRE_Dictionary::Create()) {
    descriptor->SetName("Type", "FontDescriptor");
    descriptor->SetName("FontName", baseFont.AsView());
    descriptor->SetInteger("Flags", flags);
    if (RIRE_Array* bbox = RIRE_Array::Create()) {
      // PDF wants the lower left corner and then the upper right, which is not the order of RECT's
      // fields.
      for (LONG value : {box.left, box.bottom, box.right, box.top}) bbox->AppendInteger(value);
      descriptor->SetAt("FontBBox", bbox);
    }
    descriptor->SetInteger("ItalicAngle", italicAngle);
    descriptor->SetInteger("Ascent", box.top);
    descriptor->SetInteger("Descent", box.bottom);
    descriptor->SetInteger("CapHeight", capHeight);
    // The stem width is an estimate from the weight: 400 gives 80 and 700 gives 140.
    descriptor->SetInteger("StemV", logFont->lfWeight / 5);
    const uint32_t number = document->AddNumberedObject(descriptor);
    described->SetReference("FontDescriptor", document, number);
  }
  finish();

  RIRE_PageCaches* caches = document->GetPageCaches();
  RIRE_Font* loaded = caches ? static_cast<RIRE_Font*>(caches->AcquireFont(fontDict, 0)) : nullptr;
  // The cache keeps the font for the document; the caller holds only the dictionary.
  if (loaded) caches->ReleaseFont(fontDict, 0);
  return loaded;
}
