/*
 * Checks the LZW decoder behind CCodec_FlateModule against fixed byte sequences, a small encoder
 * kept in the test, and qpdf. The encoder's streams go through LzwDecode and must return the
 * input; the same streams are then put into one PDF, where qpdf has to agree. A result of
 * 0xFFFFFFFF means failure, and any other result is the number of input bytes consumed.
 */
#include "core/codec/lzw_decoder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/codec/flate_module.h"
#include "tests/core/codec/codec_test_tools.h"

namespace {

// Returns empty bytes on failure without looking at the output pointer, so a caller tells failure
// from success by *result.
Bytes LzwDecode(const Bytes& input, int early, uint32_t* result) {
  CCodec_FlateModule module;
  uint8_t* out = nullptr;
  uint32_t size = 0;
  *result =
      module.FlateOrLzwDecode(1, input.data(), uint32_t(input.size()), early, 1, 1, 8, 1, 0, &out, &size);
  return *result == 0xFFFFFFFF ? Bytes() : TakeCoreBuffer(out, size);
}

// A plain LZW encoder for making test data; qpdf checks that what it writes is standard.
class LzwTestEncoder {
 public:
  explicit LzwTestEncoder(int early) : m_Early(early) {}

  Bytes Encode(const Bytes& input) {
    Clear();
    Emit(256);
    int prefix = -1;
    for (uint8_t byte : input) {
      if (prefix < 0) {
        prefix = byte;
        continue;
      }
      auto found = m_Table.find({prefix, byte});
      if (found != m_Table.end()) {
        prefix = found->second;
        continue;
      }
      EmitData(prefix);
      m_Table[{prefix, byte}] = m_Next++;
      if (m_Next == 4096) {
        // The clear code has to go out before Clear, because Clear drops Width back to 9 bits
        // while the decoder still reads this code at 12.
        Emit(256);
        Clear();
      }
      prefix = byte;
    }
    if (prefix >= 0) EmitData(prefix);
    Emit(257);
    return m_Out;
  }

 private:
  void Clear() {
    m_Table.clear();
    m_Next = 258;
    m_DecoderEntries = 0;
    m_FirstAfterClear = true;
  }
  // Widths follow the decoder's own count of entries, which lags the encoder's by one code.
  int Width() const {
    // With early 1 the switch to 10 bits comes at 253 decoder entries (codes 258 to 510), with
    // early 0 at 254, when code 511 is taken and 512 is next.
    int reached = m_DecoderEntries + m_Early;
    return reached < 254 ? 9 : reached < 766 ? 10 : reached < 1790 ? 11 : 12;
  }
  void EmitData(int code) {
    Emit(code);
    // The first code after a clear has no previous string to extend, so the decoder adds no entry
    // for it.
    if (!m_FirstAfterClear) m_DecoderEntries++;
    m_FirstAfterClear = false;
  }
  void Emit(int code) {
    for (int bit = Width() - 1; bit >= 0; --bit) {
      // Codes are packed from the top bit down, with a new byte every eight bits: empty input
      // gives 256 and 257 in 9 bits each, which is 80 40 40.
      if (m_BitCount % 8 == 0) m_Out.push_back(0);
      if ((code >> bit) & 1) m_Out.back() |= uint8_t(0x80 >> (m_BitCount % 8));
      m_BitCount++;
    }
  }

  int m_Early;
  std::map<std::pair<int, int>, int> m_Table;
  int m_Next = 258;
  int m_DecoderEntries = 0;
  bool m_FirstAfterClear = true;
  // Clear leaves the output and bit count alone, since it also runs in mid-stream; an encoder
  // therefore serves one Encode call.
  Bytes m_Out;
  uint64_t m_BitCount = 0;
};

TEST(Lzw, DecodesTheStandardExample) {
  uint32_t result = 0;
  Bytes decoded = LzwDecode({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}, 1, &result);
  EXPECT_EQ(decoded, (Bytes{0x2D, 0x2D, 0x2D, 0x2D, 0x2D, 0x41, 0x2D, 0x2D, 0x2D, 0x42}));
  EXPECT_EQ(result, 9u);
}

TEST(Lzw, BadOrEmptyDataFails) {
  uint32_t result = 0;
  LzwDecode({0x81, 0x00}, 1, &result);  // 258 before any literal
  EXPECT_EQ(result, 0xFFFFFFFFu);
  LzwDecode({0x80, 0x80}, 1, &result);  // end of data at once: nothing decoded
  EXPECT_EQ(result, 0xFFFFFFFFu);
  LzwDecode({0x80}, 1, &result);  // fewer than 9 bits
  EXPECT_EQ(result, 0xFFFFFFFFu);
}

TEST(Lzw, RoundTripsLongStringsAndAgreesWithQpdf) {
  if (!RequireTool("qpdf", "qpdf")) return;
  std::mt19937 random(11);
  Bytes noisy(30000);
  for (uint8_t& b : noisy) b = uint8_t(random() % 5);
  Bytes text;
  while (text.size() < 40000) {
    const char* words[] = {"stream ", "endobj ", "0 R ", "/Type ", "\n"};
    std::string word = words[random() % 5];
    text.insert(text.end(), word.begin(), word.end());
  }
  // A single repeated byte builds the longest strings the 12-bit table allows.
  std::vector<Bytes> inputs = {Bytes(1, 'x'), Bytes(8000000, 'a'), noisy, text};
  std::vector<PdfStream> streams;
  for (int early : {1, 0}) {
    for (const Bytes& input : inputs) {
      Bytes encoded = LzwTestEncoder(early).Encode(input);
      uint32_t result = 0;
      EXPECT_EQ(LzwDecode(encoded, early, &result), input) << "early " << early << " size " << input.size();
      EXPECT_EQ(result, encoded.size());
      streams.push_back(
          {"/Filter /LZWDecode /DecodeParms << /EarlyChange " + std::to_string(early) + " >>", encoded});
    }
  }
  TestTempDir dir;
  WriteFileBytes(dir.File("lzw.pdf"), MakePdfWithStreams(streams));
  for (size_t i = 0; i < streams.size(); ++i) {
    int status = 0;
    // The streams are numbered from object 3, four inputs for each early value, so i = 5 is object
    // 8 and holds inputs[1] with early 0.
    EXPECT_EQ(QpdfFilteredStream(dir.File("lzw.pdf"), int(i) + 3, &status), inputs[i % inputs.size()]) << i;
  }
}

TEST(Lzw, CorruptCodesStayInsideTheOutput) {
  Bytes encoded = LzwTestEncoder(1).Encode(Bytes(20000, 'q'));
  std::mt19937 random(12);
  for (int round = 0; round < 300; ++round) {
    Bytes corrupt = encoded;
    // The XOR value is 1 to 255, so each step really changes its byte; the cut below leaves at
    // least one byte.
    for (int flips = 0; flips < 4; ++flips) corrupt[random() % corrupt.size()] ^= uint8_t(1 + random() % 255);
    corrupt.resize(random() % corrupt.size() + 1);
    uint32_t result = 0;
    Bytes decoded = LzwDecode(corrupt, int(random() % 2), &result);
    if (result != 0xFFFFFFFF) {
      EXPECT_LE(result, corrupt.size());
    }
  }
}

}  // namespace
