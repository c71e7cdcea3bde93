// JPEG and CCITT fax images of real PDFs (made by img2pdf from cjpeg, ImageMagick and tiffcp
// output, and rewritten by qpdf with object streams) decode through the one-shot hand-off and
// through the streaming chain to what qpdf decodes (DCT) or what pdfimages extracts (fax).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/document/stream_reader.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/runtime/memory_manager.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

namespace {

std::string Quote(const std::string& text) {
  return "'" + text + "'";
}

std::string Streamed(const RIRE_Stream* stream, uint32_t step) {
  FilteredStreamReader* reader = CreateStreamReader(stream, 0);
  if (!reader) return "<no reader>";
  std::string out;
  std::vector<uint8_t> buffer(step);
  for (;;) {
    const uint32_t got = ReadFilteredBlock(reader, buffer.data(), step);
    if (!got) break;
    out.append(reinterpret_cast<const char*>(buffer.data()), got);
  }
  ReleaseFilteredStreamReader(reader);
  return out;
}

// The one-shot road: the loader leaves the image filter undone and the codec hand-off finishes it.
std::string OneShot(const RIRE_Stream* stream) {
  RIRE_StreamLoader loader;
  if (!loader.Load(stream, 0, 0, 1)) return "<load failed>";
  const RIRE_Dictionary* dictionary = stream->GetDict();
  uint8_t* out = nullptr;
  uint32_t size = 0;
  const uint32_t consumed = DecodeInlineImageData(
      loader.GetData(), static_cast<uint32_t>(loader.GetSize()), dictionary->GetInteger("Width"),
      dictionary->GetInteger("Height"), loader.GetImageDecoder(), loader.GetImageParams(), &out, &size);
  if (consumed == kDecodeFailed) return "<decode failed>";
  std::string bytes(reinterpret_cast<const char*>(out), size);
  CoreMemFree(out);
  return bytes;
}

std::string Difference(const std::string& ours, const std::string& theirs) {
  if (ours == theirs) return std::string();
  size_t at = 0;
  while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
  return "sizes " + std::to_string(ours.size()) + " and " + std::to_string(theirs.size()) +
         ", first difference at " + std::to_string(at);
}

class ImageCodecStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_TOOL("img2pdf", "img2pdf");
    REQUIRE_TEST_TOOL("cjpeg", "libjpeg-turbo-progs");
    REQUIRE_TEST_TOOL("convert", "imagemagick");
    REQUIRE_TEST_TOOL("tiffcp", "libtiff-tools");
    REQUIRE_TEST_TOOL("pnmtotiff", "netpbm");
    REQUIRE_TEST_TOOL("qpdf", "qpdf");
    REQUIRE_TEST_TOOL("pdfimages", "poppler-utils");
    ASSERT_TRUE(StartPdfEngine());
    std::string ppm = "P6\n300 200\n255\n";
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) {
        ppm += static_cast<char>(x * 255 / 300);
        ppm += static_cast<char>((y * 7 + (x / 20 % 2) * 90) % 256);
        ppm += static_cast<char>(128 + 100 * std::sin((x - y) / 15.0));
      }
    WriteTestFile(m_Folder.File("src.ppm"), ppm);
    // A scanned-page-like bilevel image: text-sized blocks and rules.
    std::string pbm = "P4\n1700 120\n";
    const int pitch = (1700 + 7) / 8;
    std::string bits(static_cast<size_t>(pitch) * 120, '\0');
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 1700; ++x) {
        const bool black = (y % 24 < 9 && x % 37 < 23 && (x / 111 + y / 24) % 3) || (y == 110 && x > 40);
        if (black) bits[static_cast<size_t>(y * pitch + x / 8)] |= static_cast<char>(0x80 >> (x % 8));
      }
    WriteTestFile(m_Folder.File("src.pbm"), pbm + bits);
  }
  void TearDown() override { StopPdfEngine(); }

  std::string Run(const std::string& command) {
    int code = 0;
    const std::string out = RunTestCommand(command + " 2>&1", &code);
    EXPECT_EQ(code, 0) << command << ": " << out;
    return out;
  }

  // Every image stream of the file through both roads, checked against the oracle.
  int CheckFile(const std::string& path) {
    RIRE_Parser parser;
    EXPECT_EQ(parser.StartParse(TestWidePath(path).c_str()), 0) << path;
    RIRE_Document* document = parser.GetDocument();
    if (!document) return 0;
    int images = 0;
    for (uint32_t n = 1; n <= parser.GetLastObjectNumber(); ++n) {
      RIRE_Object* object = document->GetObjectByNumber(n);
      if (!object || object->GetType() != kPDFObjStream) continue;
      const RIRE_Stream* stream = static_cast<const RIRE_Stream*>(object);
      if (stream->GetDict()->GetString("Subtype") != "Image") continue;
      ++images;
      const std::string theirs = Expected(path, n, stream);
      EXPECT_FALSE(theirs.empty()) << path << " object " << n << ": the oracle gave nothing";
      EXPECT_EQ(Difference(OneShot(stream), theirs), "") << path << " object " << n << " one-shot";
      EXPECT_EQ(Difference(Streamed(stream, 4099), theirs), "") << path << " object " << n << " streamed";
      EXPECT_EQ(Difference(Streamed(stream, 100000), theirs), "") << path << " object " << n << " streamed";
    }
    return images;
  }

  std::string Expected(const std::string& path, uint32_t n, const RIRE_Stream* stream) {
    RIRE_Object* filter = stream->GetDict()->GetResolvedItem("Filter");
    if (filter && filter->GetType() == kPDFObjArray)
      filter = static_cast<RIRE_Array*>(filter)->GetResolvedItem(0);
    if (!filter || filter->GetString() != "CCITTFaxDecode") {
      return RunTestCommand("qpdf --show-object=" + std::to_string(n) +
                            " --filtered-stream-data --decode-level=all " + Quote(path));
    }
    // qpdf does not decode fax data: pdfimages shows the image as it looks (1 = black in the
    // PBM), which maps back to samples through the image's Decode array.
    const std::string prefix = m_Folder.File("img");
    RunTestCommand("rm -f " + prefix + "*; pdfimages -png -f 1 -l 1 " + Quote(path) + " " + prefix +
                   " && pngtopnm " + prefix + "-000.png > " + prefix + ".pbm");
    std::string pbm = ReadTestFile(prefix + ".pbm");
    size_t at = 0;
    for (int fields = 0; fields < 3 && at < pbm.size(); ++at)
      if (pbm[at] == '\n' || pbm[at] == ' ') ++fields;
    std::string samples = pbm.substr(at);
    RIRE_Object* decode = stream->GetDict()->GetResolvedItem("Decode");
    const bool inverted = decode && decode->GetType() == kPDFObjArray;  // img2pdf writes [1 0] only
    if (!inverted)
      for (char& byte : samples) byte = static_cast<char>(~byte);
    return samples;
  }

  TestTempFolder m_Folder;
};

TEST_F(ImageCodecStreams, JpegImagesOfImg2pdfFilesDecodeLikeQpdf) {
  const std::string source = Quote(m_Folder.File("src.ppm"));
  Run("cjpeg -quality 80 " + source + " > " + m_Folder.File("rgb.jpg"));
  Run("cjpeg -progressive -restart 1 " + source + " > " + m_Folder.File("progressive.jpg"));
  Run("cjpeg -grayscale " + source + " > " + m_Folder.File("gray.jpg"));
  Run("convert " + source + " -colorspace CMYK " + m_Folder.File("cmyk.jpg"));
  for (const char* name : {"rgb", "progressive", "gray", "cmyk"}) {
    const std::string pdf = m_Folder.File(std::string(name) + ".pdf");
    Run("img2pdf " + m_Folder.File(std::string(name) + ".jpg") + " -o " + pdf);
    EXPECT_EQ(CheckFile(pdf), 1) << name;
    const std::string rewritten = m_Folder.File(std::string(name) + "-objstm.pdf");
    Run("qpdf --object-streams=generate " + pdf + " " + rewritten);
    EXPECT_EQ(CheckFile(rewritten), 1) << name;
  }
}

TEST_F(ImageCodecStreams, FaxImagesOfImg2pdfFilesDecodeLikePdfimages) {
  Run("pnmtotiff -miniswhite " + m_Folder.File("src.pbm") + " > " + m_Folder.File("src.tif"));
  Run("tiffcp -c g4 -r 120 " + m_Folder.File("src.tif") + " " + m_Folder.File("g4.tif"));
  const std::string pdf = m_Folder.File("g4.pdf");
  Run("img2pdf " + m_Folder.File("g4.tif") + " -o " + pdf);
  EXPECT_EQ(CheckFile(pdf), 1);
  const std::string rewritten = m_Folder.File("g4-objstm.pdf");
  Run("qpdf --object-streams=generate " + pdf + " " + rewritten);
  EXPECT_EQ(CheckFile(rewritten), 1);
}

}  // namespace
