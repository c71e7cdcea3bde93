// JBIG2 images inside PDFs (streams from our encoder, checked in jbig2dec) decode through the
// document layer's JBIG2Decode hand-off, with JBIG2Globals, to the bitmap pdfimages extracts.
// The PDFs are built here, or by img2pdf with qpdf putting the JBIG2 data in, and checked with
// qpdf.
#include <gtest/gtest.h>

#include <cstring>

#include "core/codec/jbig2/jbig2_encoder.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/runtime/memory_manager.h"
#include "tests/core/codec/jbig2/jbig2_test_support.h"

namespace {

// /Length counts just the bytes of data: the newline after "stream" and the one before "endstream"
// stay outside it. Sizes come from the std::string, so zero bytes in binary data don't cut it
// short.
std::string StreamObject(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A one-page PDF showing the image; the globals object only when there are globals.
std::string ImagePdf(const TestImage& image, const std::string& data, const std::string& globals) {
  // The map keys are object numbers, and the dictionaries below refer to them as literal text such
  // as "4 0 R". Renumbering an entry means changing those references too, and for the image also
  // the default imageObject of DecodedThroughTheDocument.
  std::map<int, std::string> objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(image.width) + " " +
               std::to_string(image.height) +
               "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>";
  // Without globals both the /DecodeParms entry and object 6 are left out, so the file never
  // refers to an object that isn't there.
  std::string parms = globals.empty() ? "" : " /DecodeParms << /JBIG2Globals 6 0 R >>";
  objects[4] = StreamObject("/Type /XObject /Subtype /Image /Width " + std::to_string(image.width) +
                                " /Height " + std::to_string(image.height) +
                                " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode" + parms,
                            data);
  // An image XObject is painted into the unit square, so the matrix scales it by width and height.
  // One pixel then covers one unit and the image fills the MediaBox exactly.
  const std::string content =
      "q " + std::to_string(image.width) + " 0 0 " + std::to_string(image.height) + " 0 0 cm /Im0 Do Q";
  objects[5] = StreamObject("", content);
  if (!globals.empty()) objects[6] = StreamObject("", globals);
  return BuildTestPdf(objects, "/Root 1 0 R");
}

// Takes the path a viewer would: parse, find the image object, load its stream, then decode. A
// failure at any of these steps gives a default TestImage, which the callers see as a difference
// from the reference image. The default object number is the one ImagePdf gives its image.
TestImage DecodedThroughTheDocument(const std::string& path, uint32_t imageObject = 4) {
  RIRE_Parser parser;
  if (parser.StartParse(TestWidePath(path).c_str()) != 0) return TestImage();
  RIRE_Document* document = parser.GetDocument();
  RIRE_Object* object = document ? document->GetObjectByNumber(imageObject) : nullptr;
  // The type has to be checked before the static_cast below, which checks nothing itself.
  if (!object || object->GetType() != kPDFObjStream) return TestImage();
  const auto* stream = static_cast<const RIRE_Stream*>(object);
  RIRE_StreamLoader loader;
  // The loader has to stop at the image filter and name it. Its data is then still JBIG2, which is
  // what DecodeJbig2ImageData takes, along with the image parameters from the loader.
  if (!loader.Load(stream, 0, 0, 1) || loader.GetImageDecoder() != "JBIG2Decode") return TestImage();
  const int32_t width = stream->GetDict()->GetInteger("Width"),
                height = stream->GetDict()->GetInteger("Height");
  // The decoder allocates rows, and this function frees it with CoreMemFree once FromRows has
  // built the image. Rows are packed one bit a pixel and padded to whole bytes: a width of 517
  // gives (517 + 7) / 8 = 65 bytes, the last 3 bits being padding.
  uint8_t* rows = nullptr;
  uint32_t size = 0;
  if (DecodeJbig2ImageData(loader.GetData(), uint32_t(loader.GetSize()), width, height,
                           loader.GetImageParams(), &rows, &size) == kDecodeFailed)
    return TestImage();
  // Samples are 0 for black.
  TestImage image = FromRows(rows, width, height, (width + 7) / 8, true);
  CoreMemFree(rows);
  return image;
}

// The object number of the first image, as pdfimages lists it; 0 when there is none.
uint32_t FirstImageObject(const std::string& pdf) {
  const std::string list = RunTestCommand("pdfimages -list " + pdf + " | awk 'NR == 3 { print $11 }'");
  return uint32_t(std::strtoul(list.c_str(), nullptr, 10));
}

// The first image of a PDF as pdfimages extracts it.
TestImage PdfimagesImage(const TestTempFolder& folder, const std::string& pdf) {
  const std::string prefix = folder.File("img");
  // Old output goes first because the prefix is the same on each call in a folder. Otherwise, if
  // pdfimages failed, the image of an earlier PDF would be read as this one's.
  RunTestCommand("rm -f " + prefix + "*; pdfimages " + pdf + " " + prefix);
  TestImage image;
  if (!ParsePbm(ReadTestFile(prefix + "-000.pbm"), &image)) return TestImage();
  return image;
}

// Both tests need qpdf and pdfimages, so these are checked before the engine starts. GoogleTest
// builds a new fixture for each test, so the folder object isn't shared between tests, but the
// passes of a loop within one test do share it.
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
  // One pass for each encoder mode, both on the same page. The file name and the failure messages
  // tell which mode was running.
  for (bool generic : {true, false}) {
    const std::vector<uint8_t>& bits = page.bits;
    ICodec_Jbig2Encoder* encoder = CreateJbig2Encoder(nullptr);
    uint8_t *data = nullptr, *globals = nullptr;
    uint32_t dataSize = 0, globalsSize = 0;
    ASSERT_EQ(encoder->Encode(bits.data(), page.width, page.height, page.Pitch(), 300, 300, 1, generic, &data,
                              &dataSize, &globals, &globalsSize),
              1);
    // The output buffers don't belong to the encoder: they are used after it is deleted and
    // released with CoreMemFree, once their bytes are copied into the PDF.
    delete encoder;
    const std::string pdf = m_Folder.File(generic ? "generic.pdf" : "symbol.pdf");
    // The encoder may leave globals null. The empty string then tells ImagePdf to write no globals
    // object.
    WriteTestFile(pdf, ImagePdf(page, std::string(reinterpret_cast<char*>(data), dataSize),
                                globals ? std::string(reinterpret_cast<char*>(globals), globalsSize) : ""));
    CoreMemFree(data);
    CoreMemFree(globals);
    int code = 0;
    const std::string check = RunTestCommand("qpdf --check " + pdf + " 2>&1", &code);
    EXPECT_EQ(code, 0) << check;
    const TestImage theirs = PdfimagesImage(m_Folder, pdf);
    // Stops here if pdfimages gave no image. Otherwise a failed extraction and a failed decode
    // would both be default images, and comparing them would prove nothing.
    ASSERT_GT(theirs.width, 0) << (generic ? "generic" : "symbol");
    EXPECT_EQ(FirstDifference(DecodedThroughTheDocument(pdf), theirs), "")
        << (generic ? "generic" : "symbol");
    if (generic) {
      EXPECT_EQ(FirstDifference(theirs, page), "");  // the symbol mode is lossy
    }
  }
}

// img2pdf makes the PDF of the page; qpdf then gives its image the JBIG2 data and a globals
// stream (which it Flate-encodes). img2pdf takes no JBIG2 input, hence the swap.
TEST_F(Jbig2InPdf, Img2pdfPageWithJbig2DataDecodesThroughTheDocumentLikePdfimages) {
  REQUIRE_TEST_TOOL("img2pdf", "img2pdf");
  REQUIRE_TEST_TOOL("jbig2dec", "jbig2dec");
  const TestImage page = TextPage(389, 157, 13);
  ICodec_Jbig2Encoder* encoder = CreateJbig2Encoder(nullptr);
  uint8_t *data = nullptr, *globals = nullptr;
  uint32_t dataSize = 0, globalsSize = 0;
  ASSERT_EQ(encoder->Encode(page.bits.data(), page.width, page.height, page.Pitch(), 300, 300, 1, 0, &data,
                            &dataSize, &globals, &globalsSize),
            1);
  delete encoder;
  const std::string stream(reinterpret_cast<char*>(data), dataSize);
  const std::string global(reinterpret_cast<char*>(globals), globalsSize);
  CoreMemFree(data);
  CoreMemFree(globals);
  // This test is about globals kept in their own stream, so it can't go on without them.
  ASSERT_FALSE(global.empty());
  // The symbol mode is lossy: jbig2dec's page is the reference.
  std::string messages;
  const TestImage checked = Jbig2decDecode(m_Folder, stream, global, true, &messages);
  ASSERT_EQ(checked.width, page.width) << messages;
  EXPECT_EQ(messages.find("warning"), std::string::npos) << messages;

  const std::string pbm = m_Folder.File("page.pbm"), made = m_Folder.File("made.pdf");
  const std::string dataFile = m_Folder.File("image.jb2"), globalsFile = m_Folder.File("image-globals.jb2");
  const std::string update = m_Folder.File("update.json"), pdf = m_Folder.File("jbig2.pdf");
  WriteTestFile(pbm, PbmOf(page));
  WriteTestFile(dataFile, stream);
  WriteTestFile(globalsFile, global);
  int code = 0;
  std::string output = RunTestCommand("img2pdf " + pbm + " -o " + made + " 2>&1", &code);
  ASSERT_EQ(code, 0) << output;
  // img2pdf chooses its own object numbers, so the image's number is looked up instead of assumed.
  // 0 would mean that no image was listed.
  const uint32_t madeImage = FirstImageObject(made);
  ASSERT_GT(madeImage, 0u);
  // The globals get a number past img2pdf's; qpdf renumbers the objects on writing.
  std::string json = R"({"qpdf": [{"jsonversion": 2, "pushedinheritedpageresources": false,
      "calledgetallpages": false, "maxobjectid": 0},
    {"obj:IMAGE 0 R": {"stream": {"dict": {"/Type": "/XObject", "/Subtype": "/Image", "/Width": WIDTH,
        "/Height": HEIGHT, "/ColorSpace": "/DeviceGray", "/BitsPerComponent": 1, "/Filter": "/JBIG2Decode",
        "/DecodeParms": {"/JBIG2Globals": "GLOBALS 0 R"}}, "datafile": "DATAFILE"}},
     "obj:GLOBALS 0 R": {"stream": {"dict": {}, "datafile": "GLOBALSFILE"}}}]})";
  // The file names first: GLOBALS is part of GLOBALSFILE.
  for (const auto& [key, value] : {std::pair{"GLOBALSFILE", globalsFile},
                                   {"DATAFILE", dataFile},
                                   {"IMAGE", std::to_string(madeImage)},
                                   {"GLOBALS", std::to_string(madeImage + 100)},
                                   {"WIDTH", std::to_string(page.width)},
                                   {"HEIGHT", std::to_string(page.height)}})
    for (size_t at; (at = json.find(key)) != std::string::npos;) json.replace(at, std::strlen(key), value);
  // The replacement matches case, so IMAGE leaves "/Image" alone and GLOBALS leaves
  // "/JBIG2Globals" alone. Each key is replaced until none is left, as GLOBALS stands both in the
  // reference and in the object's own key. With image object 5, for example, both become 105.
  WriteTestFile(update, json);
  output = RunTestCommand("qpdf " + made + " " + pdf + " --update-from-json=" + update + " 2>&1", &code);
  ASSERT_EQ(code, 0) << output;
  output = RunTestCommand("qpdf --check " + pdf + " 2>&1", &code);
  EXPECT_EQ(code, 0) << output;
  // Shows that the swap took effect and that the image is still stored as JBIG2 after qpdf rewrote
  // the file.
  EXPECT_NE(RunTestCommand("pdfimages -list " + pdf).find("jbig2"), std::string::npos);

  const TestImage theirs = PdfimagesImage(m_Folder, pdf);
  // Ties pdfimages to jbig2dec first, so the comparison below measures the document layer against
  // a result on which two other decoders agree.
  EXPECT_EQ(FirstDifference(theirs, checked), "");
  // The image number is looked up again in the final file, since madeImage holds only for the PDF
  // that img2pdf wrote.
  EXPECT_EQ(FirstDifference(DecodedThroughTheDocument(pdf, FirstImageObject(pdf)), theirs), "");
}

}  // namespace
