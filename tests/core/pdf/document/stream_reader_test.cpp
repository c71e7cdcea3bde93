// The block-by-block stream reader against the one-shot loader and qpdf: a python-written corpus
// of filter chains, its object-stream rewrite and encrypted copies (RC4 R3, AES-128 R4, AES-256
// R6), read in odd-sized reads, with streams kept in memory and read from the file.
#include "core/pdf/document/stream_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/runtime/memory_manager.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

namespace {

const std::string kMaker = std::string("/usr/bin/python3 ") + KTW_SOURCE_DIR +
                           "/tests/core/pdf/document/stream_reader_corpus_make.py";

std::string Quote(const std::string& text) {
  return "'" + text + "'";
}

// Reads the whole stream through the chain in reads of the given sizes, cycling.
std::string ReadInSteps(const RIRE_Stream* stream, int32_t raw, const std::vector<uint32_t>& steps) {
  FilteredStreamReader* reader = CreateStreamReader(stream, raw);
  if (!reader) return "<no reader>";
  std::string out;
  std::vector<uint8_t> buffer(70000);
  for (size_t i = 0;; ++i) {
    const uint32_t want = steps[i % steps.size()];
    const uint32_t got = ReadFilteredBlock(reader, buffer.data(), want);
    EXPECT_LE(got, want);
    if (!got) break;
    out.append(reinterpret_cast<const char*>(buffer.data()), got);
  }
  ReleaseFilteredStreamReader(reader);
  return out;
}

// Compact comparison: sizes and the first differing offset instead of megabytes of bytes.
std::string Difference(const std::string& ours, const std::string& theirs) {
  if (ours == theirs) return std::string();
  size_t at = 0;
  while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
  return "sizes " + std::to_string(ours.size()) + " and " + std::to_string(theirs.size()) +
         ", first difference at " + std::to_string(at);
}

std::string OneShot(const RIRE_Stream* stream, int32_t raw) {
  RIRE_StreamLoader loader;
  if (!loader.Load(stream, raw)) return "<load failed>";
  return std::string(reinterpret_cast<const char*>(loader.GetData()), static_cast<size_t>(loader.GetSize()));
}

class StreamReaderCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_TOOL("qpdf", "qpdf");
    REQUIRE_TEST_TOOL("/usr/bin/python3", "python3");
    ASSERT_TRUE(StartPdfEngine());
    m_Source = m_Folder.File("chains.pdf");
    int code = 0;
    RunTestCommand(kMaker + " " + Quote(m_Source), &code);
    ASSERT_EQ(code, 0) << "the corpus maker failed";
  }
  void TearDown() override { StopPdfEngine(); }

  std::string Qpdf(const std::string& arguments, const std::string& name) {
    const std::string output = m_Folder.File(name);
    int code = 0;
    const std::string text =
        RunTestCommand("qpdf " + arguments + " " + Quote(m_Source) + " " + Quote(output) + " 2>&1", &code);
    EXPECT_TRUE(code == 0 || code == 3) << "qpdf " << arguments << ": " << text;
    return output;
  }

  // Every stream of the file, streamed, equals the one-shot result; returns how many streams
  // were file-held and encrypted.
  int CompareAll(const std::string& path, const std::string& password, bool keepInFile) {
    RIRE_Parser parser;
    if (!password.empty()) parser.SetPassword(password.c_str());
    if (keepInFile) parser.m_StreamLimits[0] = parser.m_StreamLimits[1] = 0;
    EXPECT_EQ(parser.StartParse(TestWidePath(path).c_str()), 0) << path;
    RIRE_Document* document = parser.GetDocument();
    if (!document) return 0;
    int streams = 0;
    int encryptedInFile = 0;
    for (uint32_t n = 1; n <= parser.GetLastObjectNumber(); ++n) {
      RIRE_Object* object = document->GetObjectByNumber(n);
      if (!object || object->GetType() != kPDFObjStream) continue;
      const RIRE_Stream* stream = static_cast<const RIRE_Stream*>(object);
      if (stream->GetDict()->GetString("Type") == "ObjStm" || stream->GetDict()->GetString("Type") == "XRef")
        continue;
      ++streams;
      if (stream->GetFile() && stream->GetCryptoHandler()) ++encryptedInFile;
      const std::string decoded = OneShot(stream, 0);
      EXPECT_EQ(Difference(ReadInSteps(stream, 0, {1, 13, 4096, 20480, 65537}), decoded), "")
          << path << " stream " << n;
      EXPECT_EQ(Difference(ReadInSteps(stream, 0, {70000}), decoded), "") << path << " stream " << n;
      EXPECT_EQ(Difference(ReadInSteps(stream, 1, {7, 30000}), OneShot(stream, 1)), "")
          << path << " raw stream " << n;
    }
    EXPECT_GE(streams, 13) << path;
    return encryptedInFile;
  }

  TestTempFolder m_Folder;
  std::string m_Source;
};

TEST_F(StreamReaderCorpus, StreamedChainsEqualQpdfDecoding) {
  RIRE_Parser parser;
  ASSERT_EQ(parser.StartParse(TestWidePath(m_Source).c_str()), 0);
  for (uint32_t n = 4; n <= 16; ++n) {
    RIRE_Object* object = parser.GetDocument()->GetObjectByNumber(n);
    ASSERT_NE(object, nullptr);
    const std::string theirs = RunTestCommand("qpdf --show-object=" + std::to_string(n) +
                                              " --filtered-stream-data " + Quote(m_Source));
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(Difference(ReadInSteps(static_cast<RIRE_Stream*>(object), 0, {4099}), theirs), "")
        << "stream " << n;
  }
}

TEST_F(StreamReaderCorpus, StreamedReadsEqualOneShotWithAndWithoutEncryption) {
  CompareAll(m_Source, "", false);
  CompareAll(m_Source, "", true);
  CompareAll(Qpdf("--object-streams=generate", "objstm.pdf"), "", true);
  const struct {
    const char* name;
    const char* arguments;
  } kEncrypted[] = {
      {"r3.pdf", "--allow-weak-crypto --stream-data=preserve --encrypt user owner 128 --use-aes=n --"},
      {"r4.pdf", "--stream-data=preserve --encrypt user owner 128 --use-aes=y --"},
      {"r6.pdf", "--stream-data=preserve --encrypt user owner 256 --"},
  };
  for (const auto& c : kEncrypted) {
    const std::string path = Qpdf(c.arguments, c.name);
    CompareAll(path, "user", false);
    EXPECT_GE(CompareAll(path, "user", true), 13) << c.name << ": streams should be decrypted while read";
  }
}

TEST_F(StreamReaderCorpus, FileReaderRestartsForEarlierOffsets) {
  const std::string path = Qpdf("--stream-data=preserve --encrypt user owner 128 --use-aes=y --", "aes.pdf");
  RIRE_Parser parser;
  parser.SetPassword("user");
  parser.m_StreamLimits[0] = parser.m_StreamLimits[1] = 0;
  ASSERT_EQ(parser.StartParse(TestWidePath(path).c_str()), 0);
  // The largest stream: more than one decryption block.
  const RIRE_Stream* stream = nullptr;
  for (uint32_t n = 1; n <= parser.GetLastObjectNumber(); ++n) {
    RIRE_Object* object = parser.GetDocument()->GetObjectByNumber(n);
    if (object && object->GetType() == kPDFObjStream &&
        (!stream || static_cast<RIRE_Stream*>(object)->GetRawSize() > stream->GetRawSize()))
      stream = static_cast<RIRE_Stream*>(object);
  }
  ASSERT_NE(stream, nullptr);
  ASSERT_GT(stream->GetRawSize(), kDecryptBlockLimit);
  const std::string plain = OneShot(stream, 1);
  ASSERT_GT(plain.size(), 100000u);
  RIRE_FilebasedStreamFilter* file = new RIRE_FilebasedStreamFilter(stream);
  EXPECT_EQ(file->GetSize(), static_cast<int64_t>(stream->GetRawSize()));
  std::vector<char> buffer(64);
  ASSERT_TRUE(file->ReadBlockAt(buffer.data(), 1100000, 64));
  EXPECT_EQ(std::string(buffer.data(), 64), plain.substr(1100000, 64));
  ASSERT_TRUE(file->ReadBlockAt(buffer.data(), 10, 64));
  EXPECT_EQ(std::string(buffer.data(), 64), plain.substr(10, 64));
  EXPECT_FALSE(file->ReadBlockAt(buffer.data(), static_cast<int64_t>(plain.size()) + 10, 1));
  file->Release();
}

// Streams made in memory for the edge cases of the filter names and the decoders.
std::string DecodeMemory(const std::string& dictionaryText, const std::string& data,
                         const std::vector<uint32_t>& steps = {3, 20480}) {
  RIRE_Dictionary* dictionary = RIRE_Dictionary::Create();
  // Minimal dictionary text: /Key /Name or /Key [ /A /B ] or /DecodeParms with integers.
  size_t at = 0;
  auto next = [&]() {
    while (at < dictionaryText.size() && dictionaryText[at] == ' ') ++at;
    size_t end = at;
    while (end < dictionaryText.size() && dictionaryText[end] != ' ') ++end;
    std::string word = dictionaryText.substr(at, end - at);
    at = end;
    return word;
  };
  for (std::string key = next(); !key.empty(); key = next()) {
    std::string value = next();
    if (value == "[") {
      RIRE_Array* array = RIRE_Array::Create();
      for (std::string item = next(); item != "]"; item = next()) array->AppendName(item.substr(1).c_str());
      dictionary->SetAt(key.substr(1).c_str(), array);
    } else if (value == "<<") {
      RIRE_Dictionary* params = RIRE_Dictionary::Create();
      for (std::string item = next(); item != ">>"; item = next())
        params->SetInteger(item.substr(1).c_str(), std::stoi(next()));
      dictionary->SetAt(key.substr(1).c_str(), params);
    } else {
      dictionary->SetName(key.substr(1).c_str(), value.substr(1).c_str());
    }
  }
  uint8_t* bytes = static_cast<uint8_t*>(CoreMemAlloc(data.size() + 1));
  CoreMemCopy(bytes, data.data(), data.size());
  RIRE_Stream* stream = RIRE_Stream::Create(bytes, data.size(), dictionary);
  const std::string out = ReadInSteps(stream, 0, steps);
  RIRE_Object::Release(stream);
  return out;
}

TEST(StreamingFilter, NamesSelectFiltersByTheirFirstFourBytes) {
  const struct {
    const char* dictionary;
    std::string data;
    std::string expected;
  } kCases[] = {
      {"/Filter /RL",
       std::string("\x02"
                   "abc\x80",
                   5),
       std::string("\x02"
                   "abc\x80",
                   5)},
      {"/Filter /RunLengthDecode",
       std::string("\x02"
                   "abc\xFE"
                   "z\x80",
                   7),
       "abczzz"},
      {"/Filter /ASCII85Decode", "87cURDZ~>", "Hello"},
      {"/Filter /ASCIIxyz", "87cURDZ~>", "Hello"},
      {"/Filter /ASCIIHexDecode", "41 42x4344", "AB"},
      {"/Filter /AHx", "415>", "AP"},
      {"/Filter /AHx", "414", "A"},
      {"/Filter /A85", "87cURD", "Hell"},
      {"/Filter /DCT", "raw", "raw"},
      {"/Filter [ /AHx /Bogus /AHx ]", "3431>", "A"},
  };
  for (const auto& c : kCases) EXPECT_EQ(DecodeMemory(c.dictionary, c.data), c.expected) << c.dictionary;
}

TEST(StreamingFilter, PngPredictorRowsLoseTheirTags) {
  // Two rows of 4 bytes: tag 0 then tag 2 (Up), through Flate made by python's zlib.
  const std::string rows = std::string("\x00\x01\x02\x03\x04\x02\x01\x01\x01\x01", 10);
  const std::string compressed = RunTestCommand(
      "/usr/bin/python3 -c \"import sys,zlib; sys.stdout.buffer.write(zlib.compress(bytes([0,1,2,3,4,"
      "2,1,1,1,1])))\"");
  ASSERT_FALSE(compressed.empty()) << "python3 is needed (apt-get install python3)";
  (void)rows;
  EXPECT_EQ(DecodeMemory("/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >>", compressed),
            std::string("\x01\x02\x03\x04\x02\x03\x04\x05", 8));
}

TEST(StreamingFilter, RunLengthOutputOverOneStepContinuesWithTheSameInput) {
  // 200 runs of 128 bytes: 25600 bytes from one 400-byte block, more than one filter step.
  std::string data;
  for (int i = 0; i < 200; ++i) data += std::string("\x81", 1) + static_cast<char>('a' + i % 26);
  data += '\x80';
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += std::string(128, static_cast<char>('a' + i % 26));
  EXPECT_EQ(DecodeMemory("/Filter /RunLengthDecode", data, {10, 10, 30000}), expected);
  EXPECT_EQ(DecodeMemory("/Filter /RunLengthDecode", data, {20}), expected);
}

}  // namespace

namespace {

TEST(StreamingFilter, DamagedDataEndsCleanlyInEveryChain) {
  const char* const kChains[] = {
      "/Filter /FlateDecode",
      "/Filter /LZWDecode",
      "/Filter /RunLengthDecode",
      "/Filter /ASCII85Decode",
      "/Filter /ASCIIHexDecode",
      "/Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 /Columns 7 >>",
      "/Filter /LZWDecode /DecodeParms << /Predictor 2 /Colors 70000 /Columns 70000 >>",
      "/Filter [ /A85 /RunLengthDecode /LZW ]",
  };
  uint32_t seed = 12345;
  auto next = [&]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (const char* chain : kChains) {
    for (int round = 0; round < 40; ++round) {
      std::string data(next() % 3000, '\0');
      for (char& byte : data) byte = static_cast<char>(next());
      // Only termination and sanitizer cleanliness are asserted; damaged input has no one answer.
      const std::string out = DecodeMemory(chain, data, {1 + next() % 5000});
      EXPECT_LE(out.size(), 64u * 1024 * 1024) << chain;
    }
  }
}

}  // namespace
