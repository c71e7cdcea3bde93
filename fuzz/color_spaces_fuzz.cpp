// Colour-space arrays, function dictionaries and streams, patterns and mesh shadings from
// arbitrary object texts. The input is the body of a PDF file (objects "4 0 obj ... endobj" and
// up) after a fixed catalogue, page tree and page; the parser finds the objects by scanning.
// Every object numbered 4 to 63 is then loaded as what it looks like, through the page caches
// as page content would, and converted or evaluated with values taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/pdf/colour/color_space.h"
#include "core/pdf/colour/color_value.h"
#include "core/pdf/colour/pattern.h"
#include "core/pdf/colour/pdf_function.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/runtime/memory_stream.h"

namespace {

constexpr uint32_t kFirstObject = 4;
constexpr uint32_t kLastObject = 63;
constexpr int32_t kMaxValues = 64;
constexpr int32_t kPixels = 8;

const char kPrefix[] =
    "%PDF-1.7\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources 4 0 R >> endobj\n";

// No cross-reference table: the parser rebuilds one by scanning, and the trailer names the root.
const char kSuffix[] = "\ntrailer\n<< /Size 64 /Root 1 0 R >>\n%%EOF\n";

// Values from the input, cycled.
class ValueSource {
 public:
  ValueSource(const uint8_t* data, size_t size) : m_pData(data), m_Size(size) {}
  uint8_t Byte() { return m_Size ? m_pData[m_Next++ % m_Size] : 0; }
  float Value() { return (static_cast<int32_t>(Byte()) - 32) / 128.0f; }

 private:
  const uint8_t* m_pData;
  size_t m_Size;
  size_t m_Next = 0;
};

void UseColorSpace(RIRE_ColorSpace* space, ValueSource& values) {
  const int32_t components = space->CountComponents();
  if (components > kMaxValues) return;
  float* buffer = space->CreateValueBuffer();
  if (!buffer) return;
  space->FillDefaultValues(buffer);
  float r, g, b, c, m, y, k;
  const bool pattern = space->GetFamily() == kColorSpacePattern;
  if (!pattern) {
    space->GetRGB(buffer, r, g, b);
    for (int32_t i = 0; i < components; ++i) buffer[i] = values.Value();
    space->GetRGB(buffer, r, g, b);
    space->GetCMYK(buffer, c, m, y, k);
  }
  std::vector<uint8_t> source(static_cast<size_t>(kPixels * (components > 0 ? components : 1)));
  for (uint8_t& byte : source) byte = values.Byte();
  std::vector<uint8_t> row(kPixels * 4);
  const bool mask = values.Byte() & 1;
  space->ConvertRow(row.data(), source.data(), kPixels, kPixels, 1, mask);
  space->ConvertRowToCMYK(row.data(), source.data(), kPixels, kPixels, 1, mask);
  // A one-component space also meets an image large enough for its conversion grid.
  if (components == 1) space->ConvertRow(row.data(), source.data(), kPixels, 100, 100, false);
  RIRE_ColorSpace* base = space->GetBaseSpace();
  if (base && base->CountComponents() <= kMaxValues) {
    uint8_t entry[kMaxValues];
    space->GetPaletteEntry(values.Byte(), entry);
  }
  space->EnableSimpleConversion(true);
  if (!pattern) space->GetCMYK(buffer, c, m, y, k);
  space->ConvertRow(row.data(), source.data(), kPixels, kPixels, 1, false);
  space->EnableSimpleConversion(false);
  CoreMemFree(buffer);
}

void UseFunction(RIRE_Function* function, ValueSource& values) {
  const int32_t inputs = function->CountInputs();
  const int32_t outputs = function->CountOutputs();
  if (inputs > kMaxValues || outputs > 4096) return;
  std::vector<float> in(static_cast<size_t>(inputs));
  std::vector<float> out(static_cast<size_t>(outputs > 0 ? outputs : 1));
  for (int round = 0; round < 4; ++round) {
    for (float& v : in) v = values.Value() * 4;
    int32_t count = 0;
    function->Call(in.data(), inputs, out.data(), count);
  }
}

void UseObject(RIRE_Document* document, RIRE_Object* object, ValueSource& values) {
  RIRE_PageCaches* caches = document->GetPageCaches();
  RIRE_Object* first = document->GetObjectByNumber(kFirstObject);
  RIRE_Dictionary* resources = first ? first->GetDict() : nullptr;
  const uint8_t type = object->GetType();
  if (type == kPDFObjArray || type == kPDFObjName) {
    RIRE_ColorSpace* space = caches->AcquireColorSpace(object, resources);
    if (!space) return;
    UseColorSpace(space, values);
    RIRE_ColorValue colour;
    colour.SetColorSpace(space);
    RIRE_ColorValue copy;
    copy.Copy(colour);
    int32_t r, g, b;
    copy.GetRGB(r, g, b);
    return;
  }
  RIRE_Dictionary* dict = object->GetDict();
  if (!dict) return;
  if (dict->HasKey("FunctionType")) {
    if (RIRE_Function* function = RIRE_Function::Load(document, object)) {
      UseFunction(function, values);
      delete function;
    }
  }
  const bool shading = dict->HasKey("ShadingType");
  if (shading || dict->HasKey("PatternType")) {
    RIRE_Pattern* pattern = caches->AcquirePattern(object, shading ? 1 : 0, CQV_Matrix(2, 0, 0, 2, 1, 1));
    if (!pattern) return;
    if (pattern->GetKind() == kPatternShading) {
      auto* shadingPattern = static_cast<RIRE_ShadingPattern*>(pattern);
      if (shadingPattern->Load()) {
        GetMeshBBox(shadingPattern->GetShadingObject(), shadingPattern->GetShadingType(), CQV_Matrix(),
                    shadingPattern->GetFunctions(), shadingPattern->CountFunctions(),
                    shadingPattern->GetColorSpace());
      }
    }
    RIRE_ColorValue colour;
    const float components[2] = {values.Value(), values.Value()};
    colour.SetPatternValue(pattern, components, values.Byte() % 3);
    int32_t r, g, b;
    colour.GetRGB(r, g, b);
  }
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
  ValueSource values(data, size);
  for (uint32_t number = kFirstObject; number <= kLastObject; ++number) {
    if (RIRE_Object* object = document->GetObjectByNumber(number)) UseObject(document, object, values);
  }
  // Drop what no page holds, as the page module does between pages, then close.
  if (RIRE_PageCaches* caches = document->GetPageCaches()) caches->Clear(0);
  parser.CloseParser();
  return 0;
}
