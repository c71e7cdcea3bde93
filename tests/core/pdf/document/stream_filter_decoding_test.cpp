#include "core/pdf/document/stream_filter_decoding.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/codec/codec_module_set.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/runtime/memory_manager.h"

namespace {

std::string Bytes(const uint8_t* data, uint32_t size) {
  return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}

struct BlockCase {
  const char* input;
  size_t size;
  std::string expected;
  uint32_t consumed;
};

void CheckBlocks(uint32_t (*decode)(const uint8_t*, uint32_t, uint8_t**, uint32_t*),
                 const std::vector<BlockCase>& cases) {
  for (const BlockCase& c : cases) {
    uint8_t* out = nullptr;
    uint32_t outSize = 0;
    const uint32_t consumed =
        decode(reinterpret_cast<const uint8_t*>(c.input), static_cast<uint32_t>(c.size), &out, &outSize);
    EXPECT_EQ(consumed, c.consumed) << c.input;
    EXPECT_EQ(Bytes(out, outSize), c.expected) << c.input;
    CoreMemFree(out);
  }
}

TEST(StreamFilterDecoding, Ascii85HexAndRunLengthBlocks) {
  CheckBlocks(DecodeAscii85Block, {{":gn!J88/~>", 10, "PageHi", 10},
                                   {"zz", 2, std::string(8, '\0'), 2},
                                   {"!!z", 3, std::string(4, '\0'), 3},
                                   {"87cURD]i,\"Ebo80~>", 17, "Hello World!", 17},
                                   {"s8W-!", 5, "\xff\xff\xff\xff", 5}});
  uint8_t* out = reinterpret_cast<uint8_t*>(1);
  uint32_t outSize = 7;
  EXPECT_EQ(DecodeAscii85Block(reinterpret_cast<const uint8_t*>("~>"), 2, &out, &outSize), 0u);
  EXPECT_EQ(out, nullptr);
  CheckBlocks(DecodeAsciiHexBlock, {{"4 1x42>", 7, "AB", 7}, {"41425", 5, "ABP", 5}, {"61>62", 5, "a", 3}});
  CheckBlocks(DecodeRunLengthBlock, {{"\x02"
                                      "abc\xfex\x80",
                                      7, "abcxxx", 7},
                                     {"\x04"
                                      "ab",
                                      3, std::string("ab\0\0\0", 5), 3},
                                     {"\xfd", 1, std::string(4, '\0'), 1}});
  // 20 MiB of output is refused.
  std::string big;
  for (int i = 0; i < 0x1400000 / 128; ++i) big += "\x81z";
  uint8_t* unused = nullptr;
  EXPECT_EQ(DecodeRunLengthBlock(reinterpret_cast<const uint8_t*>(big.data()),
                                 static_cast<uint32_t>(big.size()), &unused, &outSize),
            kDecodeFailed);
  EXPECT_EQ(unused, nullptr);
  EXPECT_TRUE(CheckPredictorGeometry(3, 8, 5));
  EXPECT_FALSE(CheckPredictorGeometry(-1, 8, 5));
  EXPECT_FALSE(CheckPredictorGeometry(65536, 16, 65536));
}

RIRE_Dictionary* FilterDict(std::initializer_list<const char*> names) {
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  RIRE_Array* filters = RIRE_Array::Create();
  for (const char* name : names) filters->AppendName(name);
  dict->SetAt("Filter", filters);
  return dict;
}

// Flate parameters whose row geometry is refused, so the Flate step fails with or without a codec.
RIRE_Dictionary* BadFlateParams(RIRE_Dictionary* dict) {
  RIRE_Array* params = RIRE_Array::Create();
  params->Append(RIRE_Null::Create());
  RIRE_Dictionary* flate = RIRE_Dictionary::Create();
  flate->SetInteger("Columns", -5);
  params->Append(flate);
  dict->SetAt("DecodeParms", params);
  return dict;
}

TEST(StreamFilterDecoding, ChainHandsImageFiltersToTheCaller) {
  static const uint8_t kHex[] = "FFD8FFE0>";
  struct Case {
    RIRE_Dictionary* dict;
    int32_t image;
    bool ok;
    const char* decoder;
    std::string expected;
  } cases[] = {
      {FilterDict({"ASCIIHexDecode", "DCTDecode"}), 0, true, "DCTDecode", "\xFF\xD8\xFF\xE0"},
      {FilterDict({"AHx", "CCF"}), 0, true, "CCITTFaxDecode", "\xFF\xD8\xFF\xE0"},
      {FilterDict({"Crypt", "AHx"}), 0, true, "", "\xFF\xD8\xFF\xE0"},
      {FilterDict({"AHx"}), 1, true, "AHx", "FFD8FFE0>"},
      {FilterDict({"JBIG2Decode"}), 0, true, "JBIG2Decode", "FFD8FFE0>"},
      {BadFlateParams(FilterDict({"AHx", "FlateDecode"})), 0, false, "", ""},
      {RIRE_Dictionary::Create(), 0, false, "", ""},
  };
  for (Case& c : cases) {
    uint8_t* out = nullptr;
    uint32_t outSize = 0;
    CQV_ByteString decoder("stale");
    RIRE_Dictionary* params = nullptr;
    const bool ok = DecodeStreamData(kHex, 9, c.dict, &out, &outSize, &decoder, &params, 0, c.image);
    EXPECT_EQ(ok, c.ok) << c.decoder;
    EXPECT_STREQ(decoder.c_str(), c.decoder);
    if (ok) {
      EXPECT_EQ(Bytes(out, outSize), c.expected) << c.decoder;
    }
    if (out != kHex) CoreMemFree(out);
    RIRE_Object::Release(c.dict);
  }
}

class CodecModules : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pModules = CreateCodecModuleSet();
    ASSERT_NE(m_pModules, nullptr);
    SetStreamCodecModules(m_pModules);
  }
  void TearDown() override {
    SetStreamCodecModules(nullptr);
    DestroyCodecModuleSet(m_pModules);
  }
  CCodec_ModuleSet* m_pModules = nullptr;
};

TEST_F(CodecModules, FlateCompressionRoundTripsAndImageFlagKeepsFlateData) {
  const std::string text(3000, 'q');
  uint8_t* packed = nullptr;
  uint32_t packedSize = 0;
  FlateCompressBlock(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                     &packed, &packedSize);
  ASSERT_NE(packed, nullptr);
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  dict->SetName("Filter", "FlateDecode");
  RIRE_Stream* stream = RIRE_Stream::Create(packed, packedSize, dict);
  RIRE_StreamLoader decoded;
  ASSERT_TRUE(decoded.Load(stream));
  EXPECT_EQ(Bytes(decoded.GetData(), static_cast<uint32_t>(decoded.GetSize())), text);
  RIRE_StreamLoader image;
  ASSERT_TRUE(image.Load(stream, 0, 0, 1));
  EXPECT_EQ(image.GetData(), stream->GetMemoryData());
  EXPECT_EQ(image.GetImageDecoder(), "FlateDecode");
  RIRE_Object::Release(stream);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

RIRE_Object* ParamValue(const std::string& text) {
  if (text == "true") return RIRE_Boolean::Create(1);
  if (text == "false") return RIRE_Boolean::Create(0);
  return RIRE_Number::FromText(CQV_ByteStringView(text.c_str()));
}

// Every stream of PDFs rewritten by qpdf (classic, object and cross-reference streams with PNG
// predictors, recompressed, uncompressed) decodes to exactly the bytes qpdf gives.
TEST_F(CodecModules, DecodesEveryStreamAsQpdfDoes) {
  if (std::system("qpdf --version > /dev/null 2>&1") != 0) FAIL() << "qpdf is missing: apt-get install qpdf";
  char folder[] = "/tmp/filter_fixtures_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string command = std::string("/usr/bin/python3 ") + KTW_SOURCE_DIR +
                              "/tests/core/pdf/document/make_filter_fixtures.py " + folder;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::istringstream index(ReadFile(std::string(folder) + "/index.txt"));
  std::string line;
  std::string name;
  RIRE_Dictionary* dict = nullptr;
  int checked = 0;
  auto check = [&]() {
    if (!dict) return;
    const std::string raw = ReadFile(std::string(folder) + "/" + name + ".raw");
    const std::string expected = ReadFile(std::string(folder) + "/" + name + ".out");
    uint8_t* data = static_cast<uint8_t*>(CoreMemAlloc(raw.size() + 1));
    CoreMemCopy(data, raw.data(), raw.size());
    RIRE_Stream* stream = RIRE_Stream::Create(data, raw.size(), dict);
    RIRE_StreamLoader loader;
    ASSERT_TRUE(loader.Load(stream)) << name;
    EXPECT_EQ(Bytes(loader.GetData(), static_cast<uint32_t>(loader.GetSize())), expected) << name;
    EXPECT_TRUE(loader.GetImageDecoder().IsEmpty()) << name;
    RIRE_Object::Release(stream);
    dict = nullptr;
    ++checked;
  };
  while (std::getline(index, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "F") {
      std::string form;
      words >> form;
      RIRE_Array* names = form == "A" ? RIRE_Array::Create() : nullptr;
      std::string filter;
      while (words >> filter) {
        if (names)
          names->AppendName(CQV_ByteStringView(filter.c_str()));
        else
          dict->SetName("Filter", CQV_ByteStringView(filter.c_str()));
      }
      if (names) dict->SetAt("Filter", names);
    } else if (kind == "P") {
      int index = 0;
      words >> index;
      RIRE_Dictionary* params = RIRE_Dictionary::Create();
      std::string pair;
      while (words >> pair) {
        const size_t equals = pair.find('=');
        params->SetAt(CQV_ByteStringView(pair.substr(0, equals).c_str()),
                      ParamValue(pair.substr(equals + 1)));
      }
      if (index < 0) {
        dict->SetAt("DecodeParms", params);
      } else {
        RIRE_Array* list = dict->GetArray("DecodeParms");
        if (!list) {
          list = RIRE_Array::Create();
          dict->SetAt("DecodeParms", list);
        }
        while (list->GetCount() < index) list->Append(RIRE_Null::Create());
        list->Append(params);
      }
    } else {
      check();
      name = kind;
      dict = RIRE_Dictionary::Create();
    }
  }
  check();
  EXPECT_GT(checked, 30);
  std::system((std::string("rm -rf ") + folder).c_str());
}

}  // namespace
