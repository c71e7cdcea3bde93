// The fax codec against libtiff's: bilevel images written as PBM, turned into G3 and G4 TIFF
// files by pnmtotiff (netpbm) and tiffcp (libtiff-tools), decode back to the PBM; our Group 4
// encoding, wrapped in a PDF, comes back unchanged through pdfimages (poppler-utils).
#include "core/codec/fax_module.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <random>

#include "core/codec/fax_codec.h"
#include "tests/core/codec/codec_test_tools.h"

namespace {

// A PBM image (1 = black) with rows of `pitch` bytes, padding bits clear.
struct Bilevel {
  int32_t width;
  int32_t height;
  Bytes bits;
  int32_t Pitch() const { return (width + 7) / 8; }
};

// Random rectangles and lines over white, with white runs beyond 2560 pixels, black runs of every
// length class and rows identical to their predecessor (the two-dimensional modes' easy case).
Bilevel MakeImage(int32_t width, int32_t height, unsigned seed) {
  Bilevel image{width, height, Bytes(size_t((width + 7) / 8) * size_t(height), 0)};
  std::mt19937 random(seed);
  auto set = [&](int32_t x, int32_t y) {
    image.bits[size_t(y * image.Pitch() + x / 8)] |= uint8_t(0x80 >> (x % 8));
  };
  for (int32_t shapes = 0; shapes < 60; ++shapes) {
    int32_t x0 = int32_t(random() % uint32_t(width)), y0 = int32_t(random() % uint32_t(height));
    int32_t w = int32_t(random() % 300) + 1, h = int32_t(random() % 12) + 1;
    if (shapes % 10 == 0) w = int32_t(random() % uint32_t(width));  // long black runs
    for (int32_t y = y0; y < y0 + h && y < height; ++y)
      for (int32_t x = x0; x < x0 + w && x < width; ++x) set(x, y);
  }
  // Speckle: single pixels and short runs force vertical offsets of every size.
  for (int32_t i = 0; i < width * height / 200; ++i)
    set(int32_t(random() % uint32_t(width)), int32_t(random() % uint32_t(height)));
  return image;
}

void WritePbm(const std::string& path, const Bilevel& image) {
  std::string header = "P4\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
  Bytes file(header.begin(), header.end());
  file.insert(file.end(), image.bits.begin(), image.bits.end());
  WriteFileBytes(path, file);
}

Bilevel ReadPbm(const std::string& path) {
  Bytes file = ReadFileBytes(path);
  Bilevel image{0, 0, {}};
  std::string text(file.begin(), file.end());
  size_t at = 0;
  auto next = [&]() {
    while (at < text.size() && (isspace(uint8_t(text[at])) || text[at] == '#')) {
      if (text[at] == '#')
        while (at < text.size() && text[at] != '\n') ++at;
      ++at;
    }
    size_t start = at;
    while (at < text.size() && !isspace(uint8_t(text[at]))) ++at;
    return text.substr(start, at - start);
  };
  if (next() != "P4") return image;
  image.width = std::stoi(next());
  image.height = std::stoi(next());
  ++at;
  image.bits.assign(file.begin() + long(at), file.end());
  return image;
}

// The raw (still encoded) data of a single-strip TIFF.
Bytes RawStrip(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return Bytes();
  Bytes raw(size_t(TIFFRawStripSize(tiff, 0)));
  tmsize_t got = TIFFReadRawStrip(tiff, 0, raw.data(), tmsize_t(raw.size()));
  TIFFClose(tiff);
  raw.resize(got > 0 ? size_t(got) : 0);
  return raw;
}

// Our rows, in PBM form (1 = black), from a decoder with the given parameters.
Bytes DecodeToPbmBits(const Bytes& data, const Bilevel& image, int32_t k, int32_t align, int32_t blackIs1,
                      uint32_t* consumed = nullptr) {
  CCodec_FaxModule module;
  ICodec_ScanlineDecoder* decoder = module.CreateDecoder(data.data(), uint32_t(data.size()), image.width,
                                                         image.height, k, 0, align, blackIs1, 0, 0, 1);
  if (!decoder) return Bytes();
  Bytes bits;
  for (int32_t line = 0; line < image.height; ++line) {
    const uint8_t* row = decoder->ReadScanline(line);
    if (!row) break;
    for (int32_t i = 0; i < image.Pitch(); ++i) {
      uint8_t byte = blackIs1 ? row[i] : uint8_t(~row[i]);
      if (i == image.Pitch() - 1 && image.width % 8) byte &= uint8_t(0xFF << (8 - image.width % 8));
      bits.push_back(byte);
    }
  }
  if (consumed) *consumed = decoder->ConsumedInputSize();
  delete decoder;
  return bits;
}

class FaxFixtures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RequireTool("tiffcp", "libtiff-tools"));
    ASSERT_TRUE(RequireTool("pnmtotiff", "netpbm"));
  }
  // PBM -> uncompressed TIFF -> tiffcp with the compression given, one strip.
  Bytes Encoded(const Bilevel& image, const std::string& compression) {
    WritePbm(m_Dir.File("in.pbm"), image);
    int status = 0;
    RunCommand(
        "pnmtotiff -miniswhite " + m_Dir.File("in.pbm") + " > " + m_Dir.File("in.tif") + " 2>/dev/null",
        &status);
    EXPECT_EQ(status, 0);
    RunCommand("tiffcp -c " + compression + " -r " + std::to_string(image.height) + " " +
                   m_Dir.File("in.tif") + " " + m_Dir.File("out.tif"),
               &status);
    EXPECT_EQ(status, 0);
    return RawStrip(m_Dir.File("out.tif"));
  }
  TestTempDir m_Dir;
};

TEST_F(FaxFixtures, TiffcpG3AndG4DecodeToTheSourceImage) {
  struct Case {
    const char* compression;
    int32_t k;
    int32_t align;
  } cases[] = {{"g3:1d", 0, 0}, {"g3:2d", 1, 0}, {"g4", -1, 0}, {"g3:1d:fill", 0, 0}, {"g3:2d:fill", 4, 0}};
  // (TIFF's fill bits end each end-of-line code on a byte boundary; they are taken as part of
  // the code, which is what lets the same data decode without EncodedByteAlign.)
  const Bilevel images[] = {MakeImage(3000, 40, 1), MakeImage(1728, 90, 2), MakeImage(61, 33, 3)};
  for (const Bilevel& image : images) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.compression) + " width " + std::to_string(image.width));
      Bytes data = Encoded(image, c.compression);
      ASSERT_FALSE(data.empty());
      uint32_t consumed = 0;
      EXPECT_TRUE(DecodeToPbmBits(data, image, c.k, c.align, 0, &consumed) == image.bits);
      EXPECT_LE(consumed, data.size());
      EXPECT_TRUE(DecodeToPbmBits(data, image, c.k, c.align, 1) == image.bits);  // black as 1 bits
    }
  }
}

TEST_F(FaxFixtures, LeadingEndOfLineIsSkippedAndThePlainG4RoutineDecodesRows) {
  const Bilevel image = MakeImage(200, 20, 4);
  Bytes data = Encoded(image, "g4");
  Bytes withEol = {0x00, 0x01};  // fifteen 0 bits and a 1: an end-of-line code before the first row
  withEol.insert(withEol.end(), data.begin(), data.end());
  EXPECT_TRUE(DecodeToPbmBits(withEol, image, -1, 0, 0) == image.bits);

  // The plain Group 4 routine: an empty source leaves white rows and the position alone.
  Bytes rows(size_t(image.Pitch()) * 3, 0);
  int32_t position = 5;
  FaxG4DecodeRows(nullptr, 0, &position, rows.data(), image.width, 3, 0);
  EXPECT_EQ(position, 5);
  EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](uint8_t b) { return b == 0xFF; }));
  // ... and on real data gives the image (1 = white).
  position = 0;
  Bytes decoded(size_t(image.Pitch()) * size_t(image.height));
  FaxG4DecodeRows(data.data(), uint32_t(data.size()), &position, decoded.data(), image.width, image.height,
                  0);
  for (size_t i = 0; i < decoded.size(); ++i) {
    uint8_t mask = (i % size_t(image.Pitch()) == size_t(image.Pitch() - 1) && image.width % 8)
                       ? uint8_t(0xFF << (8 - image.width % 8))
                       : 0xFF;
    ASSERT_EQ(uint8_t(~decoded[i] & mask), image.bits[i]) << i;
  }
  EXPECT_LE(position, int32_t(data.size() * 8));
}

TEST(FaxEncoder, LongRunsUseExtendedMakeUpCodes) {
  // 3000 white then 100 black: horizontal mode, white 2560 + 384 + 56, black 64 + 36.
  const int32_t width = 3100;
  Bytes row(size_t((width + 7) / 8), 0xFF);
  for (int32_t x = 3000; x < width; ++x) row[size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
  CCodec_FaxModule module;
  uint8_t* out = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(module.Encode(row.data(), width, 1, int32_t(row.size()), &out, &size), 1);
  Bytes encoded = TakeCoreBuffer(out, size);
  const std::string expected =
      std::string("001") + "000000011111" + "00110111" + "01011001" + "0000001111" + "000011010100";
  std::string bits;
  for (uint8_t byte : encoded)
    for (int i = 7; i >= 0; --i) bits += char('0' + ((byte >> i) & 1));
  ASSERT_GE(bits.size(), expected.size());
  EXPECT_EQ(bits.substr(0, expected.size()), expected);
  EXPECT_EQ(encoded.size(), (expected.size() + 7) / 8);
}

// A one-page PDF showing a CCITT image, for pdfimages.
Bytes PdfWithFaxImage(const Bytes& data, int32_t width, int32_t height) {
  std::string image = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                      std::to_string(height) +
                      " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode" +
                      " /DecodeParms << /K -1 /Columns " + std::to_string(width) + " /Rows " +
                      std::to_string(height) + " >> /Length " + std::to_string(data.size()) +
                      " >>\nstream\n" + std::string(data.begin(), data.end()) + "\nendstream";
  const std::string content = "q 100 0 0 100 0 0 cm /Im0 Do Q";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im0 5 0 R >> >> "
      "/Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream", image};
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t offset : offsets) {
    std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return ToBytes(out);
}

TEST_F(FaxFixtures, OurG4EncodingComesBackThroughPdfimages) {
  ASSERT_TRUE(RequireTool("pdfimages", "poppler-utils"));
  ASSERT_TRUE(RequireTool("pngtopnm", "netpbm"));
  for (const Bilevel& image : {MakeImage(2900, 50, 5), MakeImage(77, 41, 6)}) {
    Bytes white(image.bits.size());
    for (size_t i = 0; i < white.size(); ++i) white[i] = uint8_t(~image.bits[i]);  // 1 = white for the codec
    CCodec_FaxModule module;
    uint8_t* out = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(module.Encode(white.data(), image.width, image.height, image.Pitch(), &out, &size), 1);
    Bytes encoded = TakeCoreBuffer(out, size);
    EXPECT_TRUE(DecodeToPbmBits(encoded, image, -1, 0, 0) == image.bits);

    WriteFileBytes(m_Dir.File("g4.pdf"), PdfWithFaxImage(encoded, image.width, image.height));
    int status = 0;
    RunCommand("pdfimages -png " + m_Dir.File("g4.pdf") + " " + m_Dir.File("img") + " && pngtopnm " +
                   m_Dir.File("img-000.png") + " > " + m_Dir.File("back.pbm"),
               &status);
    ASSERT_EQ(status, 0);
    Bilevel back = ReadPbm(m_Dir.File("back.pbm"));
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    EXPECT_TRUE(back.bits == image.bits) << "width " << image.width;
  }
}

}  // namespace
