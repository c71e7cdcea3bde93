// Shared helpers of the JBIG2 tests: test pages, PBM reading, segment building, jbig2dec and our
// decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/codec/jbig2/jbig2_codec_module.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

// A bilevel image, rows of (width + 7) / 8 bytes, 1 = black.
struct TestImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bits;
  int32_t Pitch() const { return (width + 7) / 8; }
  bool Get(int32_t x, int32_t y) const { return (bits[size_t(y) * Pitch() + x / 8] >> (7 - x % 8)) & 1; }
  void Set(int32_t x, int32_t y) { bits[size_t(y) * Pitch() + x / 8] |= uint8_t(0x80 >> (x % 8)); }
};

inline TestImage BlankImage(int32_t width, int32_t height) {
  TestImage image;
  image.width = width;
  image.height = height;
  image.bits.assign(size_t(image.Pitch()) * height, 0);
  return image;
}

// A text-like page: a few glyph shapes repeated along lines, with rules and a filled block.
inline TestImage TextPage(int32_t width, int32_t height, int32_t glyphSize) {
  TestImage image = BlankImage(width, height);
  const int32_t g = glyphSize;
  for (int32_t top = g; top + 2 * g < height; top += 2 * g) {
    for (int32_t left = g, n = 0; left + g < width - g; left += g + g / 3 + 1, ++n) {
      const int32_t shape = (n * 7 + top / g) % 5;
      if ((n + top) % 11 == 3) continue;  // word gaps
      for (int32_t y = 0; y < g; ++y)
        for (int32_t x = 0; x < g * 3 / 4; ++x) {
          bool on = false;
          switch (shape) {
            case 0:
              on = x < 2 || y < 2;
              break;  // corner
            case 1:
              on = (x - g * 3 / 8) * (x - g * 3 / 8) + (y - g / 2) * (y - g / 2) < g * g / 8;
              break;
            case 2:
              on = x + y > g / 2 && x + y < g / 2 + 3;
              break;  // slash
            case 3:
              on = y > g / 2 - 2 && y < g / 2 + 1;
              break;  // dash
            default:
              on = (x < 2) || (y > g - 3) || (x == y / 2 + 1);
              break;
          }
          if (on) image.Set(left + x, top + y);
        }
    }
  }
  for (int32_t x = 5; x < width - 5; ++x) image.Set(x, height - 4);
  return image;
}

inline std::string PbmOf(const TestImage& image) {
  return "P4\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n" +
         std::string(image.bits.begin(), image.bits.end());
}

// A P4 file as jbig2dec writes it.
inline bool ParsePbm(const std::string& data, TestImage* image) {
  size_t at = 0;
  std::vector<std::string> fields;
  while (fields.size() < 3 && at < data.size()) {
    while (at < data.size() && isspace(uint8_t(data[at]))) ++at;
    if (at < data.size() && data[at] == '#') {
      while (at < data.size() && data[at] != '\n') ++at;
      continue;
    }
    size_t end = at;
    while (end < data.size() && !isspace(uint8_t(data[end]))) ++end;
    fields.push_back(data.substr(at, end - at));
    at = end;
  }
  if (fields.size() != 3 || fields[0] != "P4") return false;
  ++at;
  *image = BlankImage(std::stoi(fields[1]), std::stoi(fields[2]));
  if (data.size() - at < image->bits.size()) return false;
  std::copy(data.begin() + long(at), data.begin() + long(at + image->bits.size()), image->bits.begin());
  return true;
}

// Rows of another pitch (set bits black unless inverted) as a TestImage.
inline TestImage FromRows(const uint8_t* rows, int32_t width, int32_t height, int32_t pitch, bool inverted) {
  TestImage image = BlankImage(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const bool bit = (rows[size_t(y) * pitch + x / 8] >> (7 - x % 8)) & 1;
      if (bit != inverted) image.Set(x, y);
    }
  return image;
}

inline std::string FirstDifference(const TestImage& a, const TestImage& b) {
  if (a.width != b.width || a.height != b.height)
    return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
           std::to_string(b.width) + "x" + std::to_string(b.height);
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x)
      if (a.Get(x, y) != b.Get(x, y)) return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return "";
}

// Big-endian segment building.
struct SegmentBytes {
  std::string bytes;
  SegmentBytes& U8(uint32_t v) {
    bytes += char(v & 0xFF);
    return *this;
  }
  SegmentBytes& U16(uint32_t v) { return U8(v >> 8).U8(v); }
  SegmentBytes& U32(uint32_t v) { return U16(v >> 16).U16(v); }
  SegmentBytes& Raw(const std::string& s) {
    bytes += s;
    return *this;
  }
};

// A segment with short-form referred-to numbers (segment numbers up to 256), page 1 (0 for
// globals).
inline std::string Segment(uint32_t number, uint8_t type, const std::vector<uint32_t>& referred,
                           uint32_t page, const std::string& data) {
  SegmentBytes s;
  s.U32(number).U8(type).U8(uint32_t(referred.size()) << 5);
  for (uint32_t r : referred) s.U8(r);
  s.U8(page).U32(uint32_t(data.size())).Raw(data);
  return s.bytes;
}

inline std::string PageInfo(uint32_t number, uint32_t width, uint32_t height, uint8_t flags = 0) {
  return Segment(number, 48, {}, 1,
                 SegmentBytes().U32(width).U32(height).U32(0).U32(0).U8(flags).U16(0).bytes);
}

inline std::string RegionInfo(uint32_t width, uint32_t height, uint32_t x, uint32_t y, uint8_t flags = 0) {
  return SegmentBytes().U32(width).U32(height).U32(x).U32(y).U8(flags).bytes;
}

// Arbitrary arithmetic-coded bytes (no marker inside) ending with the terminating marker: every
// decoder must read them as the same decisions.
inline std::string NoiseData(uint32_t seed, size_t size) {
  std::string out;
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    out += char((state >> 16) % 0xFF);
  }
  return out + "\xFF\xAC";
}

// jbig2dec's page for an embedded stream (with its globals) or a file; fails the test on any
// warning or error it prints.
inline TestImage Jbig2decDecode(const TestTempFolder& folder, const std::string& data,
                                const std::string& globals, bool embedded, std::string* messages = nullptr) {
  const std::string page = folder.File("page.jb2"), glob = folder.File("globals.jb2"),
                    out = folder.File("out.pbm");
  WriteTestFile(page, data);
  std::string command = "rm -f " + out + "; jbig2dec -t pbm -o " + out + " ";
  if (embedded && !globals.empty()) {
    WriteTestFile(glob, globals);
    command += "-e " + glob + " " + page;
  } else if (embedded) {
    command += "-e " + page;
  } else {
    command += page;
  }
  int code = 0;
  const std::string printed = RunTestCommand(command + " 2>&1", &code);
  if (messages) {
    // Lower case, so that callers find "warning" and "error" however jbig2dec spells them.
    *messages = printed;
    for (char& c : *messages) c = char(tolower(uint8_t(c)));
  }
  TestImage image;
  if (code != 0 || !ParsePbm(ReadTestFile(out), &image)) image = TestImage();
  return image;
}

class AlwaysPause : public IQV_PauseMonitor {
 public:
  int32_t ShouldPauseNow() override {
    ++asked;
    return 1;
  }
  int32_t asked = 0;
};

// Our page of an embedded stream, in one call or with a pause wherever the decoder offers one.
inline TestImage DecodeOurs(const std::string& data, const std::string& globals, int32_t width,
                            int32_t height, bool pausing = false, int32_t* pauses = nullptr) {
  CCodec_Jbig2Module module;
  const int32_t pitch = ((width + 31) / 32) * 4;
  std::vector<uint8_t> rows(size_t(pitch) * height);
  const auto* source = reinterpret_cast<const uint8_t*>(data.data());
  const auto* global = reinterpret_cast<const uint8_t*>(globals.data());
  if (!pausing) {
    if (!module.DecodeEmbedded(width, height, source, uint32_t(data.size()), global, uint32_t(globals.size()),
                               rows.data(), pitch))
      return TestImage();
    return FromRows(rows.data(), width, height, pitch, true);
  }
  AlwaysPause pause;
  CCodec_Jbig2Context* context = module.CreateContext();
  int32_t status = module.StartEmbeddedDecode(context, width, height, source, uint32_t(data.size()), global,
                                              uint32_t(globals.size()), rows.data(), pitch, &pause, 0);
  int32_t rounds = 0;
  while (status == 3 && rounds++ < 1000000) status = module.ResumeDecode(context, &pause);
  module.DestroyContext(context);
  if (pauses) *pauses = rounds;
  if (status != 4) return TestImage();
  return FromRows(rows.data(), width, height, pitch, true);
}
