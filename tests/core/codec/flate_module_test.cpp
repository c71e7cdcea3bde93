/*
 * Checks the Flate module in three ways: its encoder and decoders against each other, its streams
 * against zlib and qpdf, and its decoders on cut or damaged data. Encode and DecodeWhole wrap the
 * one-shot calls, while ReadImage pulls rows out of a scanline decoder. Buffers returned by the
 * module go through TakeCoreBuffer, which copies and frees them; each decoder is deleted by the
 * test that created it. The last test drives a deflate context directly, in the order input,
 * steps, finish, end.
 */
#include "core/codec/flate_module.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <map>
#include <random>

#include "core/codec/flate_stream.h"
#include "tests/core/codec/codec_test_tools.h"

namespace {

// Repeatable data: the same size and seed give the same bytes. It draws from seven values, 0 to
// 222 in steps of 37, and turns about one draw in four into a run of 1 to 40 bytes, so the input
// has both repeats and changes.
Bytes Patterned(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes data;
  while (data.size() < size) {
    uint8_t value = uint8_t(random() % 7 * 37);
    size_t run = random() % 4 == 0 ? random() % 40 + 1 : 1;
    for (size_t i = 0; i < run && data.size() < size; ++i) data.push_back(value);
  }
  return data;
}

// Predictor 1, the default, means no prediction; the geometry arguments matter for the other
// predictors.
Bytes Encode(const Bytes& input, int predictor = 1, int colors = 1, int bits = 8, int columns = 1) {
  CCodec_FlateModule module;
  uint8_t* out = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(module.EncodeWithPredictor(input.data(), uint32_t(input.size()), predictor, colors, bits, columns,
                                       &out, &size),
            1);
  return TakeCoreBuffer(out, size);
}

// Decodes a whole stream; *consumed gets the result (0xFFFFFFFF on failure).
Bytes DecodeWhole(const Bytes& input, bool lzw, int predictor = 1, int colors = 1, int bits = 8,
                  int columns = 1, uint32_t estimate = 0, uint32_t* consumed = nullptr, int early = 1) {
  CCodec_FlateModule module;
  uint8_t* out = nullptr;
  uint32_t size = 0;
  uint32_t result = module.FlateOrLzwDecode(lzw, input.data(), uint32_t(input.size()), early, predictor,
                                            colors, bits, columns, estimate, &out, &size);
  if (consumed) *consumed = result;
  // On failure there must be no buffer, so nothing is left to free.
  if (result == 0xFFFFFFFF) {
    EXPECT_EQ(out, nullptr);
    return Bytes();
  }
  return TakeCoreBuffer(out, size);
}

Bytes ReadImage(ICodec_ScanlineDecoder* decoder, int32_t rows, uint32_t rowBytes) {
  Bytes out;
  for (int32_t line = 0; line < rows; ++line) {
    uint8_t* row = decoder->ReadScanline(line);
    if (!row) break;
    out.insert(out.end(), row, row + rowBytes);
  }
  return out;
}

struct Geometry {
  int colors, bits, columns, rows;
  int extraBytes;  // data beyond whole rows (a short last row)
};

const Geometry kGeometries[] = {
    {1, 8, 1, 5, 0}, {3, 8, 7, 4, 0},  {1, 1, 13, 3, 0}, {2, 4, 5, 6, 0},
    {4, 2, 3, 3, 0}, {3, 16, 4, 5, 0}, {1, 16, 1, 2, 0}, {1, 8, 1000, 20, 0},
    {3, 8, 7, 4, 5}, {1, 2, 9, 7, 1},  {2, 16, 3, 3, 3},
};

// Rows are padded to whole bytes: 13 columns of one bit take (13 + 7) / 8 = 2 bytes.
uint32_t RowBytes(const Geometry& g) {
  return uint32_t((g.colors * g.bits * g.columns + 7) / 8);
}

Bytes ImageData(const Geometry& g, unsigned seed) {
  return Patterned(size_t(RowBytes(g)) * g.rows + size_t(g.extraBytes), seed);
}

// qpdf clears the unused bits at the end of each row, so its reference images have them clear.
Bytes ImageDataWithClearPadding(const Geometry& g, unsigned seed) {
  Bytes image = ImageData(g, seed);
  // Bits in use in a row's last byte, 0 when it is full. For 13 one-bit columns this is 5, and
  // 0xFF00 >> 5 is 0x7F8, whose low byte 0xF8 keeps the top five bits.
  int usedBits = g.colors * g.bits * g.columns % 8;
  if (usedBits) {
    // Starts at the last byte of the first row and moves on by whole rows.
    for (size_t row = RowBytes(g) - 1; row < image.size(); row += RowBytes(g))
      image[row] &= uint8_t(0xFF00 >> usedBits);
  }
  return image;
}

TEST(Flate, PredictorRoundTripsOverRowGeometries) {
  // 2 is the TIFF predictor; 10 to 15 are the PNG ones.
  const int predictors[] = {2, 10, 11, 12, 13, 14, 15};
  CCodec_FlateModule module;
  unsigned seed = 1;
  for (const Geometry& g : kGeometries) {
    for (int predictor : predictors) {
      SCOPED_TRACE(testing::Message() << "predictor " << predictor << " colors " << g.colors << " bits "
                                      << g.bits << " columns " << g.columns << " extra " << g.extraBytes);
      Bytes image = ImageData(g, seed++);
      Bytes encoded = Encode(image, predictor, g.colors, g.bits, g.columns);
      uint32_t consumed = 0;
      EXPECT_EQ(DecodeWhole(encoded, false, predictor, g.colors, g.bits, g.columns, 0, &consumed), image);
      EXPECT_EQ(consumed, encoded.size());
      // A short last row is checked through the one-shot decoder above; the row decoder is given
      // whole rows.
      if (g.extraBytes) continue;
      // The row decoder, with the image geometry matching the predictor's.
      ICodec_ScanlineDecoder* decoder =
          module.CreateDecoder(encoded.data(), uint32_t(encoded.size()), g.columns, g.rows, g.colors, g.bits,
                               predictor, 0, 0, 0, 0);
      ASSERT_NE(decoder, nullptr);
      EXPECT_EQ(ReadImage(decoder, g.rows, RowBytes(g)), image);
      EXPECT_EQ(ReadImage(decoder, g.rows, RowBytes(g)), image);  // again, after a rewind
      EXPECT_EQ(decoder->ConsumedInputSize(), encoded.size());
      delete decoder;
    }
  }
}

// Predictor rows and image rows need not have the same length. The 30 bytes make six predictor
// rows of 5, fifteen of 2, or four of 7 with a short row of 2, and the decoder must still hand out
// ten rows of 3.
TEST(Flate, ImageRowsAreCutFromLongerOrShorterPredictorRows) {
  CCodec_FlateModule module;
  const Bytes image = Patterned(3 * 10, 4);  // 10 image rows of 3 bytes
  for (int columns : {5, 2, 7}) {
    for (int predictor : {2, 12, 14}) {
      SCOPED_TRACE(testing::Message() << "columns " << columns << " predictor " << predictor);
      Bytes encoded = Encode(image, predictor, 1, 8, columns);
      ICodec_ScanlineDecoder* decoder = module.CreateDecoder(encoded.data(), uint32_t(encoded.size()), 3, 10,
                                                             1, 8, predictor, 1, 8, columns, 0);
      ASSERT_NE(decoder, nullptr);
      EXPECT_EQ(ReadImage(decoder, 10, 3), image);
      delete decoder;
    }
  }
}

TEST(Flate, PredictedStreamsDecodeInQpdfAsTheOriginal) {
  if (!RequireTool("qpdf", "qpdf")) return;
  std::vector<PdfStream> streams;
  std::vector<Bytes> images;
  unsigned seed = 100;
  for (const Geometry& g : kGeometries) {
    for (int predictor : {2, 10, 11, 12, 13, 14, 15}) {
      // qpdf wants whole rows.
      if (g.extraBytes) continue;
      Bytes image = ImageDataWithClearPadding(g, seed++);
      // images and streams grow together, so image i belongs to PDF object i + 3; objects 1 and 2
      // are the catalog and the page tree.
      images.push_back(image);
      streams.push_back({"/Filter /FlateDecode /DecodeParms << /Predictor " + std::to_string(predictor) +
                             " /Colors " + std::to_string(g.colors) + " /BitsPerComponent " +
                             std::to_string(g.bits) + " /Columns " + std::to_string(g.columns) + " >>",
                         Encode(image, predictor, g.colors, g.bits, g.columns)});
    }
  }
  TestTempDir dir;
  WriteFileBytes(dir.File("p.pdf"), MakePdfWithStreams(streams));
  for (size_t i = 0; i < images.size(); ++i) {
    int status = 0;
    EXPECT_EQ(QpdfFilteredStream(dir.File("p.pdf"), int(i) + 3, &status), images[i]) << streams[i].entries;
    EXPECT_EQ(status, 0);
  }
}

TEST(Flate, DecodesQpdfCrossReferenceStreams) {
  if (!RequireTool("qpdf", "qpdf")) return;
  // Many stream objects, so the cross-reference stream has many PNG-predicted rows.
  std::vector<PdfStream> streams;
  for (int i = 0; i < 300; ++i)
    streams.push_back({"/N " + std::to_string(i), Patterned(size_t(i * 7 % 500), i)});
  TestTempDir dir;
  WriteFileBytes(dir.File("in.pdf"), MakePdfWithStreams(streams));
  int status = 0;
  // Object streams can be located only through a cross-reference stream, so generating them makes
  // qpdf write one.
  RunCommand("qpdf --compress-streams=y --recompress-flate --object-streams=generate " + dir.File("in.pdf") +
                 " " + dir.File("out.pdf"),
             &status);
  ASSERT_EQ(status, 0);
  Bytes file = ReadFileBytes(dir.File("out.pdf"));
  std::string text(file.begin(), file.end());
  // The last cross-reference section is the cross-reference stream that qpdf wrote.
  size_t startxref = text.rfind("startxref");
  ASSERT_NE(startxref, std::string::npos);
  // The number after the nine letters of "startxref" is the byte offset of the last section. 400
  // bytes from there are taken to cover the object's header and dictionary.
  std::string head = text.substr(std::stoul(text.substr(startxref + 9)), 400);
  // Integer that follows key in the dictionary, or -1 if the key is absent; the assertions below
  // reject -1.
  auto entry = [&head](const std::string& key) {
    size_t at = head.find(key);
    return at == std::string::npos ? -1 : std::stoi(head.substr(at + key.size()));
  };
  int column = entry("/Columns ");
  int predictor = entry("/Predictor ");
  ASSERT_GT(column, 0);
  ASSERT_GE(predictor, 10);
  ASSERT_NE(head.find("/XRef"), std::string::npos);
  // head begins with the object number, as in "12 0 obj", and stoi stops at the space.
  std::string number = std::to_string(std::stoi(head));
  // The same object is fetched twice: still encoded as our input, and decoded by qpdf as the
  // expected result.
  Bytes raw =
      RunCommand("qpdf --show-object=" + number + " --raw-stream-data " + dir.File("out.pdf"), &status);
  ASSERT_EQ(status, 0);
  Bytes expected = QpdfFilteredStream(dir.File("out.pdf"), std::stoi(number), &status);
  ASSERT_EQ(status, 0);
  ASSERT_GT(expected.size(), 300u);
  EXPECT_EQ(DecodeWhole(raw, false, predictor, 1, 8, column), expected);
  CCodec_FlateModule module;
  int32_t rows = int32_t(expected.size() / size_t(column));
  ICodec_ScanlineDecoder* decoder =
      module.CreateDecoder(raw.data(), uint32_t(raw.size()), column, rows, 1, 8, predictor, 1, 8, column, 0);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(ReadImage(decoder, rows, uint32_t(column)), expected);
  delete decoder;
}

TEST(Flate, EncodeOutputIsZlibAndEmptyInputEncodes) {
  if (!RequireTool(Python(), "python3")) return;
  TestTempDir dir;
  // The size also serves as the seed; 0 covers empty input.
  for (size_t size : {0u, 1u, 999u, 100000u}) {
    Bytes input = Patterned(size, unsigned(size));
    WriteFileBytes(dir.File("z"), Encode(input));
    int status = 0;
    Bytes decoded = RunCommand(std::string(Python()) +
                                   " -c \"import zlib,sys;sys.stdout.buffer.write(zlib.decompress(open('" +
                                   dir.File("z") + "','rb').read()))\"",
                               &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(decoded, input) << size;
  }
}

// The module keeps its deflate record from one stream to the next: every stream must still
// come out exactly as zlib's own one-shot compress writes it.
TEST(Flate, EncodeKeepsZlibsBytesStreamAfterStream) {
  CCodec_FlateModule module;
  // Long, empty and short inputs alternate, so state left over from one stream would change the
  // bytes of the next.
  const std::pair<size_t, unsigned> inputs[] = {{100000, 1}, {0, 0}, {1, 2}, {999, 3}, {100000, 4}, {70, 5}};
  for (const auto& [size, seed] : inputs) {
    const Bytes input = Patterned(size, seed);
    uint8_t* out = nullptr;
    uint32_t outSize = 0;
    ASSERT_EQ(module.Encode(input.data(), uint32_t(input.size()), &out, &outSize), 1) << size;
    const Bytes encoded = TakeCoreBuffer(out, outSize);
    Bytes expected(compressBound(uLong(input.size())));
    // Holds the buffer's capacity going in and the compressed length coming out.
    uLongf length = uLongf(expected.size());
    // An empty vector may have a null data pointer, so compress gets the address of a real byte
    // instead.
    const uint8_t none = 0;
    ASSERT_EQ(compress(expected.data(), &length, input.empty() ? &none : input.data(), uLong(input.size())),
              Z_OK);
    expected.resize(length);
    EXPECT_EQ(encoded, expected) << size;
  }
}

TEST(Flate, OutputGrowsPastEstimatesOnBothInputPaths) {
  // Small input with a too small estimate; large input whose output spans several chunks.
  Bytes small;
  while (small.size() < 300000) small.push_back(uint8_t(small.size() % 97 + small.size() / 50000));
  Bytes encoded = Encode(small);
  ASSERT_LT(encoded.size(), 10240u);
  // An estimate of 100 bytes against an output of 300000, so the output has to grow many times.
  EXPECT_EQ(DecodeWhole(encoded, false, 1, 1, 8, 1, 100), small);
  EXPECT_EQ(DecodeWhole(encoded, false), small);
  Bytes large(3000000);
  std::mt19937 random(6);
  // Every 64th byte is random and the rest follow a pattern. The roughly 46,900 random bytes keep
  // the encoded size above 10240, while the pattern keeps it below a quarter of the input.
  for (size_t i = 0; i < large.size(); ++i) large[i] = i % 64 ? uint8_t(i % 61) : uint8_t(random());
  encoded = Encode(large);
  ASSERT_GT(encoded.size(), 10240u);
  ASSERT_GT(large.size(), 4 * encoded.size());
  EXPECT_EQ(DecodeWhole(encoded, false), large);
  EXPECT_EQ(DecodeWhole(encoded, false, 1, 1, 8, 1, 1000), large);
}

TEST(Flate, TruncatedAndCorruptDataDecodeAsFarAsTheyGo) {
  CCodec_FlateModule module;
  const Bytes image = Patterned(64 * 50, 8);
  Bytes encoded = Encode(image, 12, 1, 8, 64);
  // Half the stream: decoding should stop early but keep what it has, so the result is a
  // non-empty, shorter prefix of the image.
  Bytes truncated(encoded.begin(), encoded.begin() + long(encoded.size() / 2));
  Bytes whole = DecodeWhole(truncated, false, 12, 1, 8, 64);
  ASSERT_GT(whole.size(), 0u);
  ASSERT_LT(whole.size(), image.size());
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), image.begin()));
  ICodec_ScanlineDecoder* decoder =
      module.CreateDecoder(truncated.data(), uint32_t(truncated.size()), 64, 50, 1, 8, 12, 1, 8, 64, 0);
  ASSERT_NE(decoder, nullptr);
  Bytes rows = ReadImage(decoder, 50, 64);
  ASSERT_EQ(rows.size(), image.size());  // rows past the data are zeros, not null
  // Length of the matching prefix. It must be longer than one 64-byte row, so at least the first
  // row is fully decoded. The size assertion above keeps image[good] in range.
  size_t good = 0;
  while (good < rows.size() && rows[good] == image[good]) ++good;
  EXPECT_GT(good, 64u);
  EXPECT_LE(decoder->ConsumedInputSize(), truncated.size());
  delete decoder;

  std::mt19937 random(9);
  // The fixed seed makes each round repeatable. The decoded bytes are not compared; the calls have
  // to return, and DecodeWhole still checks that a failure leaves no buffer.
  for (int round = 0; round < 200; ++round) {
    Bytes corrupt = encoded;
    // The XOR value is 1 to 255, never 0, so each flip changes the byte it hits.
    for (int flips = 0; flips < 3; ++flips) corrupt[random() % corrupt.size()] ^= uint8_t(1 + random() % 255);
    // Keeps between one byte and the full length, so the input is never empty.
    corrupt.resize(random() % corrupt.size() + 1);
    DecodeWhole(corrupt, false, 12, 1, 8, 64);
    DecodeWhole(corrupt, false, 2, 3, 4, 7);
    // Image rows of 10 * 3 * 8 bits are 30 bytes, while predictor rows of 9 * 2 * 16 bits are 36,
    // so damaged data also passes through the recutting of rows.
    decoder = module.CreateDecoder(corrupt.data(), uint32_t(corrupt.size()), 10, 9, 3, 8, 15, 2, 16, 9, 0);
    ASSERT_NE(decoder, nullptr);
    ReadImage(decoder, 9, 30);
    delete decoder;
  }
}

TEST(Flate, DeflateStreamDrivenInSmallStepsMakesOneZlibStream) {
  if (!RequireTool(Python(), "python3")) return;
  const Bytes input = Patterned(50000, 10);
  void* context = CreateDeflateContext(FlateAlloc, FlateFree);
  ASSERT_NE(context, nullptr);
  Bytes output;
  uint8_t buffer[100];
  // Eight pieces: seven of 7000 bytes and one of 1000.
  for (size_t offset = 0; offset < input.size(); offset += 7000) {
    SetDeflateInput(context, input.data() + offset, uint32_t(std::min<size_t>(7000, input.size() - offset)));
    // A full buffer may mean that more output is waiting, so the same input is stepped again until
    // some space is left. Setting new input earlier could lose bytes not yet read.
    do {
      // Capacity going in, bytes written coming out, so it must be reset before each step.
      uint32_t size = sizeof(buffer);
      DeflateStep(context, buffer, &size, 0);
      output.insert(output.end(), buffer, buffer + size);
    } while (GetDeflateOutputSpace(context) == 0);
  }
  // No input is left; the final argument of 1 in the steps below asks for the end of the stream.
  // They repeat while the result is 0 and the buffer comes back full.
  SetDeflateInput(context, nullptr, 0);
  int32_t result = 0;
  do {
    uint32_t size = sizeof(buffer);
    result = DeflateStep(context, buffer, &size, 1);
    output.insert(output.end(), buffer, buffer + size);
  } while (result == 0 && GetDeflateOutputSpace(context) == 0);
  // Must be read before EndDeflate, which ends the context.
  EXPECT_EQ(FlateTotalIn(context), input.size());
  EndDeflate(context);
  TestTempDir dir;
  WriteFileBytes(dir.File("z"), output);
  int status = 0;
  Bytes decoded = RunCommand(std::string(Python()) +
                                 " -c \"import zlib,sys;sys.stdout.buffer.write(zlib.decompress(open('" +
                                 dir.File("z") + "','rb').read()))\"",
                             &status);
  EXPECT_EQ(decoded, input);
}

}  // namespace
