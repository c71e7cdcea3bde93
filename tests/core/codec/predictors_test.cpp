#include "core/codec/predictors.h"

#include <gtest/gtest.h>

#include <random>

#include "core/codec/flate_module.h"
#include "tests/core/codec/codec_test_tools.h"

namespace {

struct PngGeometry {
  int colors, bits, columns, rows;
  int extraBytes;  // filtered bytes past the whole rows (a short last row with its filter byte)
};

// Every bit depth with one to four colours, rows narrower than a pixel load and wide ones, and
// short last rows.
const PngGeometry kPngGeometries[] = {
    {1, 1, 13, 9, 0},  {1, 2, 9, 7, 0},  {2, 4, 5, 6, 0},    {1, 8, 1, 12, 0},   {1, 8, 300, 9, 0},
    {2, 8, 3, 8, 0},   {3, 8, 1, 10, 0}, {3, 8, 2, 10, 0},   {3, 8, 257, 11, 0}, {4, 8, 2, 9, 0},
    {4, 8, 130, 9, 0}, {3, 16, 1, 8, 0}, {3, 16, 65, 9, 0},  {4, 16, 33, 7, 0},  {1, 16, 40, 6, 0},
    {3, 8, 40, 6, 7},  {4, 8, 40, 6, 1}, {3, 16, 20, 5, 33}, {2, 2, 11, 5, 2},
};

uint32_t FilteredRowBytes(const PngGeometry& g) {
  return uint32_t((g.colors * g.bits * g.columns + 7) / 8);
}

// Rows of random bytes behind random filter types: mostly the five PNG types, Paeth in runs (the
// vector path decodes two Paeth rows at once), and now and then a type PNG does not have.
Bytes RandomFilteredRows(const PngGeometry& g, unsigned seed) {
  std::mt19937 random(seed);
  const uint32_t stride = FilteredRowBytes(g) + 1;
  Bytes data(size_t(stride) * g.rows + size_t(g.extraBytes));
  for (uint8_t& byte : data) byte = uint8_t(random());
  for (size_t row = 0; row < data.size(); row += stride) {
    const uint32_t pick = random() % 16;
    data[row] = uint8_t(pick < 8 ? 4 : pick < 15 ? pick % 4 : 5 + random() % 250);
  }
  return data;
}

Bytes PredictBuffer(const Bytes& filtered, const PngGeometry& g, CCodec_PredictorPath path) {
  uint32_t size = uint32_t(filtered.size());
  auto* buffer = static_cast<uint8_t*>(CoreMemAlloc(size));
  std::copy(filtered.begin(), filtered.end(), buffer);
  EXPECT_TRUE(PngPredictBuffer(&buffer, &size, g.colors, g.bits, g.columns, path));
  return TakeCoreBuffer(buffer, size);
}

Bytes PredictRows(const Bytes& filtered, const PngGeometry& g, CCodec_PredictorPath path) {
  const uint32_t rowBytes = FilteredRowBytes(g);
  const uint32_t bytesPerPixel = uint32_t((g.colors * g.bits + 7) / 8);
  Bytes out(size_t(rowBytes) * g.rows);
  for (int row = 0; row < g.rows; ++row) {
    PngPredictRow(out.data() + size_t(row) * rowBytes, filtered.data() + size_t(row) * (rowBytes + 1),
                  row ? out.data() + size_t(row - 1) * rowBytes : nullptr, rowBytes, bytesPerPixel, path);
  }
  return out;
}

TEST(PngPredictor, VectorAndScalarPathsGiveTheSameBytes) {
  unsigned seed = 1;
  for (const PngGeometry& g : kPngGeometries) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(testing::Message() << "colors " << g.colors << " bits " << g.bits << " columns "
                                      << g.columns << " extra " << g.extraBytes << " seed " << seed);
      const Bytes filtered = RandomFilteredRows(g, seed++);
      const Bytes scalar = PredictBuffer(filtered, g, kPredictorPathScalar);
      EXPECT_EQ(PredictBuffer(filtered, g, kPredictorPathSse2), scalar);
      EXPECT_EQ(PredictBuffer(filtered, g, kPredictorPathAny), scalar);
      const Bytes rows = PredictRows(filtered, g, kPredictorPathScalar);
      EXPECT_EQ(PredictRows(filtered, g, kPredictorPathSse2), rows);
      EXPECT_EQ(PredictRows(filtered, g, kPredictorPathAny), rows);
      // The whole-buffer form decodes the whole rows as the row form does.
      EXPECT_EQ(Bytes(scalar.begin(), scalar.begin() + ptrdiff_t(rows.size())), rows);
    }
  }
}

// The same mixed-filter streams, Flate-compressed, against qpdf's own PNG predictor.
TEST(PngPredictor, MixedFilterStreamsDecodeAsInQpdf) {
  if (!RequireTool("qpdf", "qpdf")) return;
  CCodec_FlateModule module;
  std::vector<PdfStream> streams;
  std::vector<Bytes> filteredRows;
  std::vector<const PngGeometry*> geometries;
  unsigned seed = 500;
  for (const PngGeometry& g : kPngGeometries) {
    // qpdf wants whole rows of the five PNG types.
    if (g.extraBytes) continue;
    Bytes filtered = RandomFilteredRows(g, seed++);
    for (size_t row = 0; row < filtered.size(); row += FilteredRowBytes(g) + 1) filtered[row] %= 5;
    uint8_t* packed = nullptr;
    uint32_t packedSize = 0;
    ASSERT_EQ(module.Encode(filtered.data(), uint32_t(filtered.size()), &packed, &packedSize), 1);
    streams.push_back({"/Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors " +
                           std::to_string(g.colors) + " /BitsPerComponent " + std::to_string(g.bits) +
                           " /Columns " + std::to_string(g.columns) + " >>",
                       TakeCoreBuffer(packed, packedSize)});
    filteredRows.push_back(filtered);
    geometries.push_back(&g);
  }
  TestTempDir dir;
  WriteFileBytes(dir.File("p.pdf"), MakePdfWithStreams(streams));
  for (size_t i = 0; i < streams.size(); ++i) {
    const PngGeometry& g = *geometries[i];
    SCOPED_TRACE(streams[i].entries);
    int status = 0;
    const Bytes expected = QpdfFilteredStream(dir.File("p.pdf"), int(i) + 3, &status);
    ASSERT_EQ(status, 0);
    uint8_t* out = nullptr;
    uint32_t size = 0;
    module.FlateOrLzwDecode(0, streams[i].data.data(), uint32_t(streams[i].data.size()), 1, 15, g.colors,
                            g.bits, g.columns, 0, &out, &size);
    EXPECT_EQ(TakeCoreBuffer(out, size), expected);
    EXPECT_EQ(PredictRows(filteredRows[i], g, kPredictorPathAny), expected);
  }
}

}  // namespace
