// The one-page PDF that the page-content targets wrap their input in: the input is the page's
// content stream, with a fixed resource dictionary (an ExtGState, colour spaces, a pattern, a
// shading, an image, a form that draws itself, properties, Helvetica, a Type 3 font whose glyph
// shows itself and a vertical CID font).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/font/font_builders.h"
#include "core/pdf/page/page_services.h"
#include "core/runtime/memory_stream.h"

namespace page_fuzz {

inline const char kPrefix[] =
    "%PDF-1.7\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 20 0 R /Resources 4 0 R >> "
    "endobj\n"
    "4 0 obj << /ExtGState << /G << /LW 2 /CA 0.5 /BM /Multiply /D [[3 1] 0] /SMask /None /OP true >> >> "
    "/ColorSpace << /Ix [/Indexed /DeviceRGB 1 <00000000FF00>] /Sp [/Separation /Spot /DeviceGray "
    "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>] /DefaultRGB /DeviceGray >> "
    "/Pattern << /P 5 0 R >> /Shading << /Sh 6 0 R >> /XObject << /Im 7 0 R /Fm 8 0 R >> "
    "/Properties << /MC << /MCID 3 >> >> /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
    "/T3 9 0 R /FV 12 0 R >> >> "
    "endobj\n"
    "5 0 obj << /PatternType 2 /Shading 6 0 R >> endobj\n"
    "6 0 obj << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] "
    "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >> endobj\n"
    "7 0 obj << /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent "
    "8 "
    "/Length 4 >> stream\n\x01\x02\x03\x04\nendstream endobj\n"
    "8 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources 4 0 R /Length 20 >> stream\n"
    "0 0 5 5 re f /Fm Do\nendstream endobj\n"
    "9 0 obj << /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar "
    "65 "
    "/LastChar 66 /Widths [0 500] /Encoding << /Differences [65 /a /b] >> /CharProcs << /a 10 0 R /b 11 0 R "
    ">> "
    "/Resources << /Font << /T3 9 0 R >> >> >> endobj\n"
    "10 0 obj << /Length 47 >> stream\n700 0 d0 BT /T3 1000 Tf (AB) Tj ET 0 0 9 9 re f\nendstream endobj\n"
    "11 0 obj << /Length 33 >> stream\n500 0 0 0 400 400 d1 0 0 1 1 re f\nendstream endobj\n"
    "12 0 obj << /Type /Font /Subtype /Type0 /BaseFont /Song /Encoding /Identity-V /DescendantFonts [13 0 R] "
    ">> "
    "endobj\n"
    "13 0 obj << /Type /Font /Subtype /CIDFontType0 /BaseFont /Song /CIDSystemInfo << /Registry (Adobe) "
    "/Ordering "
    "(Identity) /Supplement 0 >> /W2 [1 [-900 500 880]] >> endobj\n";
inline const char kSuffix[] = "\nendstream endobj\ntrailer\n<< /Size 21 /Root 1 0 R >>\n%%EOF\n";

inline std::string PagePdf(const uint8_t* data, size_t size) {
  std::string bytes(kPrefix);
  bytes += "20 0 obj << /Length " + std::to_string(size) + " >> stream\n";
  bytes.append(reinterpret_cast<const char*>(data), size);
  bytes += kSuffix;
  return bytes;
}

// The engine with the page-content services, started once per process.
inline bool StartEngine() {
  static const bool started = [] {
    RegisterPageContentServices();
    return StartPdfEngine() && StartFontServices();
  }();
  return started;
}

// The document of the input (bytes keeps the file's text alive), or null.
inline RIRE_Document* Open(RIRE_Parser& parser, std::string& bytes, const uint8_t* data, size_t size) {
  if (!StartEngine() || size > (1 << 20)) return nullptr;
  bytes = PagePdf(data, size);
  CQV_MemoryStream* file =
      CQV_MemoryStream::Create(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), false, nullptr);
  if (!file || parser.StartParse(file, false, true) != kParseSuccess) return nullptr;
  return parser.GetDocument();
}

}  // namespace page_fuzz
