#include "core/codec/basic_module.h"

#include <gtest/gtest.h>

#include <random>

#include "core/codec/ascii_hex_module.h"
#include "tests/core/codec/codec_test_tools.h"

namespace {

Bytes RunLengthEncode(const Bytes& input) {
  CCodec_BasicModule module;
  uint8_t* out = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(module.RunLengthEncode(input.data(), uint32_t(input.size()), &out, &size), 1);
  return TakeCoreBuffer(out, size);
}

Bytes Ascii85Encode(const Bytes& input) {
  CCodec_BasicModule module;
  uint8_t* out = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(module.Ascii85Encode(input.data(), uint32_t(input.size()), &out, &size), 1);
  return TakeCoreBuffer(out, size);
}

// All rows of a decoder, each cut to rowBytes; stops at the first null row.
Bytes ReadRows(ICodec_ScanlineDecoder* decoder, int32_t rows, uint32_t rowBytes) {
  Bytes out;
  for (int32_t line = 0; line < rows; ++line) {
    uint8_t* row = decoder->ReadScanline(line);
    if (!row) break;
    out.insert(out.end(), row, row + rowBytes);
  }
  return out;
}

Bytes Patterned(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes data;
  while (data.size() < size) {
    uint8_t value = uint8_t(random());
    size_t run = random() % 3 == 0 ? random() % 300 + 1 : 1;
    for (size_t i = 0; i < run && data.size() < size; ++i) data.push_back(value);
  }
  return data;
}

TEST(RunLength, DecodesExampleAndRefusesTooShortData) {
  CCodec_BasicModule module;
  const Bytes data = {0x02, 'A', 'B', 'C', 0xFE, 'D', 0x80};
  ICodec_ScanlineDecoder* decoder =
      module.CreateRunLengthDecoder(data.data(), uint32_t(data.size()), 6, 1, 1, 8);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(ReadRows(decoder, 1, 6), ToBytes("ABCDDD"));
  delete decoder;
  EXPECT_EQ(module.CreateRunLengthDecoder(data.data(), uint32_t(data.size()), 7, 1, 1, 8), nullptr);
}

TEST(RunLength, RunsCrossRowBoundaries) {
  CCodec_BasicModule module;
  // 5 x 'X' then a 3-byte literal, in rows of 3 bytes.
  const Bytes data = {0xFC, 'X', 0x02, 'a', 'b', 'c', 0x80};
  ICodec_ScanlineDecoder* decoder =
      module.CreateRunLengthDecoder(data.data(), uint32_t(data.size()), 3, 2, 1, 8);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(ReadRows(decoder, 2, 3), ToBytes("XXXXXa"));
  EXPECT_EQ(ReadRows(decoder, 2, 3), ToBytes("XXXXXa"));  // after a rewind
  delete decoder;
}

TEST(RunLength, EncoderMatchesKnownOutputs) {
  EXPECT_EQ(RunLengthEncode(ToBytes("AAAB")), (Bytes{0xFE, 'A', 0x00, 'B', 0x80}));
  Bytes distinct(200);
  for (int i = 0; i < 200; ++i) distinct[i] = uint8_t(i);
  Bytes encoded = RunLengthEncode(distinct);
  ASSERT_EQ(encoded.size(), 1u + 128 + 1 + 72 + 1);
  EXPECT_EQ(encoded[0], 0x7F);
  EXPECT_EQ(encoded[129], 0x47);
  EXPECT_EQ(encoded.back(), 0x80);
}

TEST(RunLength, RoundTripsThroughOurDecoderAndQpdf) {
  if (!RequireTool("qpdf", "qpdf")) return;
  std::vector<Bytes> inputs = {ToBytes("A"),          ToBytes("AAAB"),    Bytes(128, 'z'),
                               Bytes(129, 'z'),       Bytes(130, 'z'),    ToBytes("ABABABABAB"),
                               ToBytes("ABBCCCDDDD"), Patterned(5000, 1), Patterned(70000, 2)};
  std::vector<PdfStream> streams;
  CCodec_BasicModule module;
  for (const Bytes& input : inputs) {
    Bytes encoded = RunLengthEncode(input);
    int32_t width = int32_t(input.size());
    ICodec_ScanlineDecoder* decoder =
        module.CreateRunLengthDecoder(encoded.data(), uint32_t(encoded.size()), width, 1, 1, 8);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(ReadRows(decoder, 1, uint32_t(width)), input);
    delete decoder;
    streams.push_back({"/Filter /RunLengthDecode", encoded});
  }
  TestTempDir dir;
  WriteFileBytes(dir.File("rl.pdf"), MakePdfWithStreams(streams));
  for (size_t i = 0; i < inputs.size(); ++i) {
    int status = 0;
    EXPECT_EQ(QpdfFilteredStream(dir.File("rl.pdf"), int(i) + 3, &status), inputs[i]) << "stream " << i;
    EXPECT_EQ(status, 0);
  }
}

// A file read over bytes in memory.
class MemoryFileRead : public IQV_FileRead {
 public:
  explicit MemoryFileRead(const Bytes& data) : m_Data(data) {}
  void Release() override {}
  int32_t IsEOF() override { return m_Position >= int64_t(m_Data.size()); }
  int64_t GetPosition() override { return m_Position; }
  uint64_t ReadBlock(void* buffer, uint64_t size) override {
    uint64_t count = std::min<uint64_t>(size, m_Data.size() - uint64_t(m_Position));
    CoreMemCopy(buffer, m_Data.data() + m_Position, count);
    m_Position += int64_t(count);
    return count;
  }
  int64_t GetSize() override { return int64_t(m_Data.size()); }
  int32_t SetRange(int64_t, int64_t) override { return 0; }
  void ClearRange() override {}
  int32_t ReadBlockAt(void* buffer, int64_t offset, uint64_t size) override {
    if (offset < 0 || uint64_t(offset) + size > m_Data.size()) return 0;
    CoreMemCopy(buffer, m_Data.data() + offset, size);
    m_Position = offset + int64_t(size);
    return 1;
  }

 private:
  const Bytes& m_Data;
  int64_t m_Position = 0;
};

TEST(RunLength, StreamingDecoderReadsAcrossChunksToTheEnd) {
  // Rows of 1000 bytes over a file of several 20480-byte chunks with a short last chunk.
  std::mt19937 random(3);
  Bytes image(47000);
  for (uint8_t& b : image) b = uint8_t(random() % 3 ? random() : 0);
  Bytes encoded = RunLengthEncode(image);
  ASSERT_GT(encoded.size(), 2u * 20480);
  MemoryFileRead file(encoded);
  CCodec_BasicModule module;
  ICodec_ScanlineDecoder* decoder = module.CreateRunLengthStreamDecoder(&file, 1000, 47, 1, 8);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(ReadRows(decoder, 47, 1000), image);
  EXPECT_EQ(decoder->ReadScanline(47), nullptr);
  EXPECT_EQ(ReadRows(decoder, 47, 1000), image);  // rewound
  delete decoder;
}

TEST(RunLength, CorruptDataStaysInsideItsBuffers) {
  CCodec_BasicModule module;
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    Bytes data(random() % 64 + 1);
    for (uint8_t& b : data) b = uint8_t(random());
    int32_t width = int32_t(random() % 9 + 1);
    ICodec_ScanlineDecoder* decoder =
        module.CreateRunLengthDecoder(data.data(), uint32_t(data.size()), width, 2, 1, 1);
    if (!decoder) continue;
    for (int line = 0; line < 4; ++line) decoder->ReadScanline(line % 3);
    EXPECT_LE(decoder->ConsumedInputSize(), data.size());
    delete decoder;
  }
}

TEST(Ascii85, EncoderAgreesWithPython) {
  EXPECT_EQ(Ascii85Encode(Bytes(4, 0)), ToBytes("z~>"));
  EXPECT_EQ(Ascii85Encode(Bytes(1, 0)), ToBytes("!!~>"));
  EXPECT_EQ(Ascii85Encode(Bytes()), ToBytes("~>"));
  if (!RequireTool(Python(), "python3")) return;
  TestTempDir dir;
  for (size_t size : {1u, 2u, 3u, 7u, 57u, 61u, 1000u, 4099u}) {
    Bytes input = Patterned(size, unsigned(size));
    if (size > 8) std::fill(input.begin() + 4, input.begin() + 8, 0);  // a "z" group
    Bytes encoded = Ascii85Encode(input);
    // Lines are broken with CR LF after the group that reaches 75 characters.
    std::string text(encoded.begin(), encoded.end());
    size_t start = 0;
    for (size_t brk; (brk = text.find("\r\n", start)) != std::string::npos; start = brk + 2)
      EXPECT_GE(brk - start, 75u);
    WriteFileBytes(dir.File("a85"), encoded);
    int status = 0;
    Bytes decoded = RunCommand(std::string(Python()) +
                                   " -c \"import base64,sys;sys.stdout.buffer.write(base64.a85decode("
                                   "open('" +
                                   dir.File("a85") + "','rb').read(),adobe=True))\"",
                               &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(decoded, input) << "size " << size;
  }
}

TEST(AsciiHex, DecodesLikePythonFromhexAndSkipsJunk) {
  CCodec_ASCIIHexModule module;
  const Bytes example = ToBytes("4 1 4 2>");
  ICodec_ScanlineDecoder* decoder =
      module.CreateDecoder(example.data(), uint32_t(example.size()), 2, 1, 1, 8, 0);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(ReadRows(decoder, 1, 2), (Bytes{0x41, 0x42}));
  EXPECT_EQ(decoder->ReadScanline(1), nullptr);
  EXPECT_EQ(decoder->IsColorTransformed(), 0);
  delete decoder;
  EXPECT_EQ(module.CreateDecoder(example.data(), 0, 2, 1, 1, 8, 0), nullptr);

  if (!RequireTool(Python(), "python3")) return;
  const std::string text = "48 65 6c 6C\n6f 2c 20 77 6F 72 6c 64 21 0a 00 ff FE 7f";
  TestTempDir dir;
  WriteFileBytes(dir.File("hex"), ToBytes(text));
  int status = 0;
  Bytes expected =
      RunCommand(std::string(Python()) + " -c \"import sys;sys.stdout.buffer.write(bytes.fromhex(open('" +
                     dir.File("hex") + "').read()))\"",
                 &status);
  ASSERT_EQ(status, 0);
  const Bytes withJunk = ToBytes("48 65 6cx 6C\n6f 2c 20 77 6F 72 6c 64 21 0a 00 ff FE 7f");
  decoder = module.CreateDecoder(withJunk.data(), uint32_t(withJunk.size()), 3, 6, 1, 8, 1);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(ReadRows(decoder, 6, 3), expected);
  EXPECT_EQ(decoder->IsColorTransformed(), 1);
  // Going back to an earlier row restarts at the first byte of the data.
  EXPECT_EQ(decoder->ReadScanline(1)[0], 'l');
  delete decoder;
}

TEST(AsciiHex, DanglingDigitKeepsItsHighNibble) {
  CCodec_ASCIIHexModule module;
  const Bytes data = ToBytes("414");
  ICodec_ScanlineDecoder* decoder = module.CreateDecoder(data.data(), uint32_t(data.size()), 4, 1, 1, 8, 0);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(ReadRows(decoder, 1, 4), (Bytes{0x41, 0x40, 0xFF, 0xFF}));
  delete decoder;
}

}  // namespace
