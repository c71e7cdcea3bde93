// Helpers of the image tests: the engine started with the colour and image layers registered,
// PDF files opened from disk, the fixture PDFs made at test time, and pdfimages' pixels read
// back through netpbm as the oracle.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/image/dib_source.h"
#include "core/runtime/memory_stream.h"
#include "tests/core/codec/codec_test_tools.h"

class ImageEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartPdfEngine()); }
  void TearDown() override { StopPdfEngine(); }
};

// A PDF held in memory and opened with our parser.
class OpenedPdf {
 public:
  explicit OpenedPdf(const Bytes& bytes) : m_Bytes(bytes) {
    m_pFile = CQV_MemoryStream::Create(m_Bytes.data(), m_Bytes.size(), false, nullptr);
    m_Parser.reset(new RIRE_Parser);
    m_Opened = m_Parser->StartParse(m_pFile, false, true) == 0;
  }
  ~OpenedPdf() {
    if (m_Parser) m_Parser->CloseParser();
  }
  OpenedPdf(const OpenedPdf&) = delete;
  OpenedPdf& operator=(const OpenedPdf&) = delete;

  RIRE_Document* Document() const { return m_Opened ? m_Parser->GetDocument() : nullptr; }
  RIRE_Stream* Stream(uint32_t number) const {
    RIRE_Object* object = Document() ? Document()->GetObjectByNumber(number) : nullptr;
    return object && object->GetType() == kPDFObjStream ? static_cast<RIRE_Stream*>(object) : nullptr;
  }

 private:
  Bytes m_Bytes;
  CQV_MemoryStream* m_pFile = nullptr;
  std::unique_ptr<RIRE_Parser> m_Parser;
  bool m_Opened = false;
};

// The fixture PDFs of make_image_fixtures.py, made once per test program.
inline const std::string& ImageFixtureDir() {
  static TestTempDir* dir = new TestTempDir;
  static std::string path;
  if (path.empty()) {
    int status = -1;
    RunCommand(std::string(Python()) + " " KTW_SOURCE_DIR "/tests/core/pdf/image/make_image_fixtures.py " +
                   dir->File(""),
               &status);
    EXPECT_EQ(status, 0) << "make_image_fixtures.py failed (it needs python3-pil and img2pdf)";
    path = dir->File("");
  }
  return path;
}

// One image of a PDF as pdfimages lists it.
struct ListedImage {
  int number;
  std::string type;  // image, smask, mask, stencil
  int object;
};

inline std::vector<ListedImage> ListImages(const std::string& pdf) {
  int status = -1;
  const Bytes listing = RunCommand("pdfimages -list '" + pdf + "'", &status);
  std::vector<ListedImage> images;
  std::istringstream lines(std::string(listing.begin(), listing.end()));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    int page = 0;
    ListedImage image{};
    std::string width, height, color, comp, bpc, enc, interp;
    if (!(words >> page >> image.number >> image.type >> width >> height >> color >> comp >> bpc >> enc >>
          interp >> image.object))
      continue;
    images.push_back(image);
  }
  return images;
}

// Pixels of a PNG through pngtopam: 8-bit grey or RGB (16-bit samples by their high byte).
struct OraclePixels {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> values;
  const uint8_t* At(int x, int y) const { return &values[size_t(y * width + x) * channels]; }
};

inline OraclePixels ReadPng(const std::string& png) {
  int status = -1;
  const Bytes pnm = RunCommand("pngtopam '" + png + "'", &status);
  OraclePixels pixels;
  std::string text(pnm.begin(), pnm.end());
  std::istringstream header(text);
  std::string magic;
  int maxval = 1;
  header >> magic >> pixels.width >> pixels.height;
  if (magic != "P4") header >> maxval;
  header.get();
  size_t offset = size_t(header.tellg());
  const size_t count = size_t(pixels.width) * pixels.height;
  if (magic == "P4") {
    pixels.channels = 1;
    const int rowBytes = (pixels.width + 7) / 8;
    for (int y = 0; y < pixels.height; ++y)
      for (int x = 0; x < pixels.width; ++x) {
        const bool black = pnm[offset + y * rowBytes + x / 8] & (0x80 >> (x % 8));
        pixels.values.push_back(black ? 0 : 255);
      }
    return pixels;
  }
  pixels.channels = magic == "P6" ? 3 : 1;
  const int bytes = maxval > 255 ? 2 : 1;
  for (size_t i = 0; i < count * pixels.channels && offset + bytes <= pnm.size(); ++i, offset += bytes)
    pixels.values.push_back(
        uint8_t(maxval == 255 || maxval == 65535 ? pnm[offset] : pnm[offset] * 255 / maxval));
  return pixels;
}

// The colour our row gives pixel x, as red, green, blue and alpha.
inline void OurPixel(const RIRE_DIBSource& source, const uint8_t* row, int x, uint8_t rgba[4]) {
  rgba[3] = 255;
  uint32_t color;
  switch (source.m_bpp) {
    case 1: {
      const bool set = row[x / 8] & (0x80 >> (x % 8));
      color = source.m_pPalette ? source.GetPaletteEntry(set) : set ? 0xFFFFFF : 0;
      break;
    }
    case 8:
      color = source.m_pPalette ? source.GetPaletteEntry(row[x]) : row[x] * 0x010101u;
      break;
    default: {
      const int step = source.m_bpp / 8;
      color = uint32_t(row[x * step + 2]) << 16 | uint32_t(row[x * step + 1]) << 8 | row[x * step];
      if (step == 4) rgba[3] = row[x * 4 + 3];
    }
  }
  rgba[0] = uint8_t(color >> 16);
  rgba[1] = uint8_t(color >> 8);
  rgba[2] = uint8_t(color);
}
