// Font dictionaries, with their descriptors, encodings, CMaps, ToUnicode maps and embedded font
// programs (loaded through FreeType), from arbitrary object texts. The input is the body of a
// PDF file (objects "4 0 obj ... endobj" and up) after a fixed catalogue, page tree and page;
// every dictionary numbered 4 to 63 is loaded as a font through the page caches, then its codes
// are split, mapped to glyphs, measured and converted to Unicode and back.
// Seeds: hand-written font objects of each kind (fuzz/corpus/fuzz_font_dicts).
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/font/cmap_registry.h"
#include "core/pdf/font/font.h"
#include "core/pdf/font/font_builders.h"
#include "core/runtime/memory_stream.h"

namespace {

constexpr uint32_t kFirstObject = 4;
constexpr uint32_t kLastObject = 63;

const char kPrefix[] =
    "%PDF-1.7\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj\n";
const char kSuffix[] = "\ntrailer\n<< /Size 64 /Root 1 0 R >>\n%%EOF\n";

// No data file: predefined CMaps stay empty, which the fonts must survive.
class NoDataSource final : public IRIRE_CJKDataSource {
 public:
  CQV_ByteString GetDataFilePath() override { return CQV_ByteString(); }
  int32_t RequestDataModule() override { return 0; }
};

void UseFont(RIRE_Font* font) {
  volatile int64_t sink = 0;
  static const uint8_t kShown[] = {0x00, 0x41, 0x81, 0x40, 0x82, 0xA0, 0xFF, 0xFE, 0x20, 0x4E, 0x2D, 0x00};
  const CQV_ByteString shown(kShown, sizeof(kShown));
  const CQV_WideString text = font->DecodeText(shown);
  sink = sink + font->EncodeText(text).GetLength() + font->GetStringWidth(kShown, sizeof(kShown));
  int32_t offset = 0;
  int32_t codes = 0;
  while (offset < static_cast<int32_t>(sizeof(kShown)) && codes++ < 64) {
    const uint32_t code = font->NextCode(kShown, sizeof(kShown), offset);
    CQV_Rect box;
    font->GetCharBox(code, box);
    font->GetCharFullBox(code, box);
    int32_t vertical = 0;
    sink = sink + font->GlyphFromCode(code, &vertical) + font->GetGlyphAdvance(code) + box.right;
  }
  for (uint32_t code = 0; code < 256; code += 7) {
    sink = sink + font->GetCharWidth(code) + font->GlyphFromCodeExt(code) +
           font->UnicodeFromCode(code).GetLength();
    sink = sink + font->CodeFromUnicode(static_cast<WCHAR>(0x41 + code));
  }
  sink = sink + font->IsVertical() + font->HasUnicodeMapping();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NoDataSource source;
  static const bool started = [] {
    if (!StartPdfEngine()) return false;
    RIRE_CMapRegistry::Get()->SetDataSource(&source);
    return StartFontServices();
  }();
  if (!started || size > (1 << 20)) return 0;
  std::string bytes(kPrefix);
  bytes.append(reinterpret_cast<const char*>(data), size);
  bytes += kSuffix;
  CQV_MemoryStream* file =
      CQV_MemoryStream::Create(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), false, nullptr);
  if (!file) return 0;
  RIRE_Parser parser;
  if (parser.StartParse(file, false, true) != kParseSuccess || !parser.GetDocument()) return 0;
  RIRE_Document* document = parser.GetDocument();
  RIRE_PageCaches* caches = document->GetPageCaches();
  for (uint32_t number = kFirstObject; caches && number <= kLastObject; ++number) {
    RIRE_Object* object = document->GetObjectByNumber(number);
    RIRE_Dictionary* dict = object && object->GetType() == kPDFObjDictionary ? object->GetDict() : nullptr;
    if (!dict || !dict->HasKey("Subtype")) continue;
    RIRE_Font* font = static_cast<RIRE_Font*>(caches->AcquireFont(dict, 0));
    if (!font) continue;
    UseFont(font);
    caches->ReleaseFont(dict, 0);
  }
  RIRE_Font* standard = RIRE_Font::GetStandardFont(document, "Helvetica");
  if (standard) UseFont(standard);
  RIRE_PageFontGlobals::Get()->ClearDocument(document);
  if (caches) caches->Clear(0);
  parser.CloseParser();
  return 0;
}
