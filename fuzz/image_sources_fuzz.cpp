// Image dictionaries and image data from arbitrary object texts. The input is the body of a PDF
// file (objects "4 0 obj ... endobj" and up) after a fixed catalogue, page tree and page; the
// parser finds the objects by scanning. Every stream numbered 4 to 63 is loaded as an image,
// both progressively (with its mask) and at once, and every row is read whole and resampled.
// Seeds: the image objects of the PDFs tests/core/pdf/image/make_image_fixtures.py writes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/image/dib_source.h"
#include "core/runtime/memory_stream.h"

namespace {

constexpr uint32_t kFirstObject = 4;
constexpr uint32_t kLastObject = 63;
// Larger images are legal but make each run slow without finding more.
constexpr int64_t kMaxPixels = 1 << 22;
constexpr int32_t kMaxRowsRead = 512;
constexpr int32_t kMaxSteps = 64;

const char kPrefix[] =
    "%PDF-1.7\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj\n";
const char kSuffix[] = "\ntrailer\n<< /Size 64 /Root 1 0 R >>\n%%EOF\n";

void ReadAllRows(const RIRE_DIBSource& source) {
  uint8_t scaled[64 * 4];
  for (int32_t row = 0; row < source.m_Height && row < kMaxRowsRead; ++row) {
    source.ReadRow(row);
    source.ReadScaledRow(row, scaled, 32, 48, row & 1, row % 7, 40);
    source.ReadScaledRow(row, scaled, 8, source.m_Width * 2, 0, 0, 64);
  }
  int32_t* ranges = nullptr;
  int32_t count = 0;
  source.ColorKeyRanges(&ranges, &count);
  CoreMemFree(ranges);
  CQV_DIBitmap* copy = nullptr;
  if (int64_t(source.m_Width) * source.m_Height <= kMaxPixels / 4 && source.MakeIndexedCopy(&copy))
    delete copy;
}

void UseImage(RIRE_Document* document, RIRE_Stream* stream) {
  RIRE_Dictionary* dict = stream->GetDict();
  if (!dict || int64_t(dict->GetInteger("Width")) * dict->GetInteger("Height") > kMaxPixels) return;
  {
    RIRE_DIBSource source;
    int32_t result =
        source.LoadFromStream(document, stream, 1, nullptr, nullptr, 1, kColorSpaceDeviceCMYK, 1);
    for (int32_t steps = 0; result == kImageLoadMore && steps < kMaxSteps; ++steps)
      result = source.ContinueLoad(nullptr);
    if (result == kImageLoadDone) {
      ReadAllRows(source);
      if (source.GetMask()) ReadAllRows(*source.GetMask());
    }
  }
  RIRE_DIBSource source;
  RIRE_DIBSource* mask = nullptr;
  uint32_t matte = 0;
  if (source.StartLoadFromStream(document, stream, &mask, &matte, nullptr, nullptr)) ReadAllRows(source);
  if (mask) ReadAllRows(*mask);
  delete mask;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] { return StartPdfEngine(); }();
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
  for (uint32_t number = kFirstObject; number <= kLastObject; ++number) {
    RIRE_Object* object = document->GetObjectByNumber(number);
    if (object && object->GetType() == kPDFObjStream) UseImage(document, static_cast<RIRE_Stream*>(object));
  }
  if (RIRE_PageCaches* caches = document->GetPageCaches()) caches->Clear(0);
  parser.CloseParser();
  return 0;
}
