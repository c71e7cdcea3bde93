// JBIG2 images inside PDFs (streams from our encoder, checked in jbig2dec by the codec tests)
// decode through the document layer's JBIG2Decode hand-off, with JBIG2Globals, to the bitmap
// pdfimages extracts. The PDFs are built here and checked with qpdf.
#include <gtest/gtest.h>

#include <cstring>

#include "core/codec/jbig2/jbig2_encoder.h"
#include "core/pdf/document/engine_startup.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/document/stream_loader.h"
#include "core/runtime/memory_manager.h"
#include "tests/core/codec/jbig2/jbig2_test_support.h"

namespace {

std::string StreamObject(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A one-page PDF showing the image; the globals object only when there are globals.
std::string ImagePdf(const TestImage& image, const std::string& data, const std::string& globals) {
  std::map<int, std::string> objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(image.width) + " " +
               std::to_string(image.height) + "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>";
  std::string parms = globals.empty() ? "" : " /DecodeParms << /JBIG2Globals 6 0 R >>";
  objects[4] = StreamObject("/Type /XObject /Subtype /Image /Width " + std::to_string(image.width) + " /Height " +
                                std::to_string(image.height) +
                                " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode" + parms,
                            data);
  const std::string content =
      "q " + std::to_string(image.width) + " 0 0 " + std::to_string(image.height) + " 0 0 cm /Im0 Do Q";
  objects[5] = StreamObject("", content);
  if (!globals.empty()) objects[6] = StreamObject("", globals);
  return BuildTestPdf(objects, "/Root 1 0 R");
}

TestImage DecodedThroughTheDocument(const std::string& path) {
  RIRE_Parser parser;
  if (parser.StartParse(TestWidePath(path).c_str()) != 0) return TestImage();
  RIRE_Document* document = parser.GetDocument();
  RIRE_Object* object = document ? document->GetObjectByNumber(4) : nullptr;
  if (!object || object->GetType() != kPDFObjStream) return TestImage();
  const auto* stream = static_cast<const RIRE_Stream*>(object);
  RIRE_StreamLoader loader;
  if (!loader.Load(stream, 0, 0, 1) || loader.GetImageDecoder() != "JBIG2Decode") return TestImage();
  const int32_t width = stream->GetDict()->GetInteger("Width"), height = stream->GetDict()->GetInteger("Height");
  uint8_t* rows = nullptr;
  uint32_t size = 0;
  if (DecodeJbig2ImageData(loader.GetData(), uint32_t(loader.GetSize()), width, height, loader.GetImageParams(), &rows,
                           &size) == kDecodeFailed)
    return TestImage();
  // Samples are 0 for black.
  TestImage image = FromRows(rows, width, height, (width + 7) / 8, true);
  CoreMemFree(rows);
  return image;
}

class Jbig2InPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_TOOL("qpdf", "qpdf");
    REQUIRE_TEST_TOOL("pdfimages", "poppler-utils");
    ASSERT_TRUE(StartPdfEngine());
  }
  void TearDown() override { StopPdfEngine(); }
  TestTempFolder m_Folder;
};

TEST_F(Jbig2InPdf, ImagesDecodeThroughTheDocumentLikePdfimages) {
  const TestImage page = TextPage(517, 233, 15);
  for (bool generic : {true, false}) {
    const std::vector<uint8_t>& bits = page.bits;
    ICodec_Jbig2Encoder* encoder = CreateJbig2Encoder(nullptr);
    uint8_t *data = nullptr, *globals = nullptr;
    uint32_t dataSize = 0, globalsSize = 0;
    ASSERT_EQ(encoder->Encode(bits.data(), page.width, page.height, page.Pitch(), 300, 300, 1, generic, &data,
                              &dataSize, &globals, &globalsSize),
              1);
    delete encoder;
    const std::string pdf = m_Folder.File(generic ? "generic.pdf" : "symbol.pdf");
    WriteTestFile(pdf, ImagePdf(page, std::string(reinterpret_cast<char*>(data), dataSize),
                                globals ? std::string(reinterpret_cast<char*>(globals), globalsSize) : ""));
    CoreMemFree(data);
    CoreMemFree(globals);
    int code = 0;
    const std::string check = RunTestCommand("qpdf --check " + pdf + " 2>&1", &code);
    EXPECT_EQ(code, 0) << check;
    const std::string prefix = m_Folder.File("img");
    RunTestCommand("rm -f " + prefix + "*; pdfimages " + pdf + " " + prefix, &code);
    TestImage theirs;
    ASSERT_TRUE(ParsePbm(ReadTestFile(prefix + "-000.pbm"), &theirs)) << (generic ? "generic" : "symbol");
    EXPECT_EQ(FirstDifference(DecodedThroughTheDocument(pdf), theirs), "") << (generic ? "generic" : "symbol");
    if (generic) {
      EXPECT_EQ(FirstDifference(theirs, page), "");  // the symbol mode is lossy
    }
  }
}

}  // namespace
