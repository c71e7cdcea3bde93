// A JPX image stream inside a PDF (made by img2pdf from an opj_compress file) decodes through the
// stream decoding's "JPXDecode" hand-off to the samples opj_decompress gives; and the module's
// stripes with a pausing monitor give the same pixels as one call.
#include "core/codec/jpx_module.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/engine/engine_startup.h"
#include "tests/core/codec/jpx/jpx_test_tools.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

namespace {

// Packs planar samples pixel by pixel: planes {10, 20} and {1, 2} give 10, 1, 20, 2. The pixel
// count comes from plane 0, so there must be at least one plane and the others must be as long.
// The cast keeps the low 8 bits, which is exact only for unsigned samples of up to 8 bits.
std::vector<uint8_t> Interleaved(const std::vector<JpxPlane>& planes) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < planes[0].samples.size(); ++i)
    for (const JpxPlane& p : planes) out.push_back(static_cast<uint8_t>(p.samples[i]));
  return out;
}

// Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value; the caller then gets planes that may be empty. A single-component image may be written
// without the "_0" suffix, hence the second name tried.
std::vector<JpxPlane> Reference(const std::string& dir, const std::string& file, int channels) {
  std::vector<JpxPlane> planes(channels);
  EXPECT_TRUE(RunTool("opj_decompress -threads 1 -i " + file + " -o " + dir + "/ref.pgx"));
  for (int c = 0; c < channels; ++c)
    EXPECT_TRUE(ReadPgx(dir + "/ref_" + std::to_string(c) + ".pgx", &planes[c]) ||
                (channels == 1 && ReadPgx(dir + "/ref.pgx", &planes[c])));
  return planes;
}

TEST(JpxPdf, JpxImageStreamOfAPdfDecodesLikeOpjDecompress) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools";
  REQUIRE_TEST_TOOL("img2pdf", "img2pdf");
  ASSERT_TRUE(StartPdfEngine());
  // A destructor stops the engine even when an ASSERT leaves the test early. Locals are destroyed
  // in reverse order, so this has to be declared before the parser.
  struct EngineStop {
    ~EngineStop() { StopPdfEngine(); }
  } engineStop;  // after the parser has gone
  TestTempDir dir;
  WriteTestPnm(dir.File("in.ppm"), 90, 70, 3);
  ASSERT_TRUE(RunTool("opj_compress -i " + dir.File("in.ppm") + " -o " + dir.File("in.jp2") + " -I -n 3"));
  ASSERT_TRUE(RunTool("img2pdf " + dir.File("in.jp2") + " -o " + dir.File("in.pdf")));
  const std::vector<uint8_t> theirs = Interleaved(Reference(dir.File(""), dir.File("in.jp2"), 3));
  RIRE_Parser parser;
  ASSERT_EQ(parser.StartParse(TestWidePath(dir.File("in.pdf")).c_str()), 0);
  RIRE_Document* document = parser.GetDocument();
  int images = 0;
  // The image's object number is not known in advance, so the whole range is walked, skipping
  // numbers without an object.
  for (uint32_t n = 1; n <= parser.GetLastObjectNumber(); ++n) {
    RIRE_Object* object = document->GetObjectByNumber(n);
    if (!object || object->GetType() != kPDFObjStream) continue;
    const RIRE_Stream* stream = static_cast<const RIRE_Stream*>(object);
    if (stream->GetDict()->GetString("Subtype") != "Image") continue;
    ++images;
    RIRE_StreamLoader loader;
    ASSERT_TRUE(loader.Load(stream, 0, 0, 1));
    EXPECT_EQ(loader.GetImageDecoder(), "JPXDecode");
    uint8_t* out = nullptr;
    uint32_t size = 0;
    ASSERT_NE(DecodeInlineImageData(loader.GetData(), static_cast<uint32_t>(loader.GetSize()), 90, 70,
                                    loader.GetImageDecoder(), loader.GetImageParams(), &out, &size),
              kDecodeFailed);
    // Copied and freed before the next ASSERT, which would return without releasing the buffer.
    std::vector<uint8_t> ours(out, out + size);
    CoreMemFree(out);
    ASSERT_EQ(ours.size(), theirs.size());
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - theirs[i]));
    // The file was made with the irreversible transform (-I), where two decoders may round
    // differently by one level.
    EXPECT_LE(worst, 1);
  }
  // Without this count the test would pass with nothing compared if no image stream were found.
  EXPECT_EQ(images, 1);
}

struct AlwaysPause : IQV_PauseMonitor {
  int32_t ShouldPauseNow() override { return 1; }
};

TEST(JpxModule, StripesOf500RowsWithAPausingMonitorGiveTheSamePixels) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools";
  TestTempDir dir;
  WriteTestPnm(dir.File("in.ppm"), 40, 1203, 3);
  // 1203 rows make stripes of 500, 500 and 203, and the 256-row tiles do not line up with them:
  // row 500 falls inside the tile row 256 to 511, so decoding resumes in the middle of a tile.
  ASSERT_TRUE(RunTool("opj_compress -i " + dir.File("in.ppm") + " -o " + dir.File("in.j2k") + " -t 40,256"));
  const Bytes data = ReadFileBytes(dir.File("in.j2k"));
  CCodec_JpxModule module;
  // Component 0 goes to byte 2 of each pixel and component 2 to byte 0. The pitch of 120 passed
  // below is 40 pixels of 3 bytes.
  const uint8_t bgr[3] = {2, 1, 0};
  std::vector<uint8_t> once(40 * 3 * 1203), striped(once.size());
  CCodec_JpxContext* a = module.CreateDecoder(data.data(), static_cast<uint32_t>(data.size()), 0);
  ASSERT_NE(a, nullptr);
  uint32_t w = 0, h = 0, comps = 0, colours = 0;
  EXPECT_EQ(module.GetImageInfo(a, &w, &h, &comps, &colours, nullptr), 1);
  EXPECT_EQ(w, 40u);
  EXPECT_EQ(h, 1203u);
  EXPECT_EQ(colours, 3u);
  EXPECT_EQ(module.Decode(a, once.data(), 120, 1, bgr), 1);
  module.DestroyDecoder(a);
  CCodec_JpxContext* b = module.CreateDecoder(data.data(), static_cast<uint32_t>(data.size()), 0);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(module.StartDecode(b, striped.data(), 120, 1, bgr), 1);
  AlwaysPause pause;
  EXPECT_EQ(module.ContinueDecode(b, &pause), 1);  // rows 0 .. 499
  EXPECT_EQ(module.ContinueDecode(b, &pause), 1);  // rows 500 .. 999
  EXPECT_EQ(module.ContinueDecode(b, &pause), 5);  // the rest
  module.DestroyDecoder(b);
  EXPECT_EQ(once, striped);
  // Blue-green-red as asked, against OpenJPEG.
  std::vector<JpxPlane> ref = Reference(dir.File(""), dir.File("in.j2k"), 3);
  // Compression was lossless here, so equality is exact. The step 97 shares no factor with the
  // width 40, so the samples checked move through all columns.
  for (size_t i = 0; i < 40 * 1203; i += 97) {
    EXPECT_EQ(once[i * 3 + 2], ref[0].samples[i]);
    EXPECT_EQ(once[i * 3 + 0], ref[2].samples[i]);
  }
}

TEST(JpxModule, SamplesOfFewerThan8BitsScaleSoThatTheMaximumIsWhite) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools";
  TestTempDir dir;
  // A 4-bit grey image whose top row is the maximum, 15.
  std::string pgx = "PG ML +4 16 4\n";
  // Below the top row each sample equals its column number, since the width is 16.
  for (int i = 0; i < 64; ++i) pgx += static_cast<char>(i < 16 ? 15 : i % 16);
  WriteFileBytes(dir.File("in.pgx"), Bytes(pgx.begin(), pgx.end()));
  ASSERT_TRUE(RunTool("opj_compress -i " + dir.File("in.pgx") + " -o " + dir.File("in.j2k") + " -n 2"));
  const Bytes data = ReadFileBytes(dir.File("in.j2k"));
  CCodec_JpxModule module;
  CCodec_JpxContext* c = module.CreateDecoder(data.data(), static_cast<uint32_t>(data.size()), 0);
  ASSERT_NE(c, nullptr);
  std::vector<uint8_t> out(64);
  EXPECT_EQ(module.Decode(c, out.data(), 16, 1, nullptr), 1);
  module.DestroyDecoder(c);
  // Scaling is by 255 / 15, so 15 gives 255 and 5 gives 85; a plain shift by four bits would give
  // 240 and 80.
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[16], 0);
  EXPECT_EQ(out[16 + 5], 85);  // 5 of 15
}

}  // namespace
