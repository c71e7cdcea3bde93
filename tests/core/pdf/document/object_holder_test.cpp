#include "core/pdf/document/object_holder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/pdf/document/crypto_handler.h"
#include "core/runtime/binary_buffer.h"

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/runtime/memory_stream.h"
#include "tests/core/pdf/document/fake_doc_parser.h"

namespace {

TEST(ObjectHolder, LoadsOnceAndRetriesNumbersTheParserCannotRead) {
  FakeDocParser parser;
  parser.lastNumber = 9;
  parser.makers[3] = [](RIRE_ObjectHolder*) { return RIRE_Number::Create(33); };
  RIRE_ObjectHolder holder(&parser);
  EXPECT_EQ(holder.GetLastNumber(), 9u);
  EXPECT_EQ(holder.GetObjectByNumber(0), nullptr);
  EXPECT_EQ(parser.loads, 0);
  RIRE_Object* three = holder.GetObjectByNumber(3);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->GetObjNum(), 3u);
  EXPECT_EQ(three->IsModified(), 0);
  EXPECT_EQ(holder.GetObjectByNumber(3), three);
  EXPECT_EQ(parser.loads, 1);
  EXPECT_EQ(holder.GetObjectByNumber(5), nullptr);
  EXPECT_EQ(holder.GetObjectByNumber(5), nullptr);
  EXPECT_EQ(parser.loads, 3);
  EXPECT_EQ(holder.GetTypeByNumber(3), kPDFObjNumber);
  EXPECT_EQ(parser.typeQueries, 0);
  parser.makers[6] = [](RIRE_ObjectHolder*) { return RIRE_Name::Create("X"); };
  EXPECT_EQ(holder.GetTypeByNumber(6), kPDFObjName);
  EXPECT_EQ(parser.typeQueries, 1);
  EXPECT_EQ(parser.loads, 3);  // the type came without loading
  holder.DeleteNumberedObject(3);
  EXPECT_NE(holder.GetObjectByNumber(3), nullptr);
  EXPECT_EQ(parser.loads, 4);
}

// Numbers near the count index an array; a far number goes to a map until the count justifies
// the array reaching it, and then moves. Every held object is visited exactly once either way.
TEST(ObjectTable, FarNumbersStayInTheMapUntilTheArrayReachesThem) {
  RIRE_ObjectTable table;
  std::vector<RIRE_Object*> made;
  auto put = [&](uint32_t number) {
    RIRE_Object* object = RIRE_Number::Create(static_cast<int32_t>(number));
    made.push_back(object);
    ASSERT_TRUE(table.Put(number, object));
  };
  for (uint32_t number : {4294967000u, 100000u, 7u, 1u}) put(number);
  for (uint32_t number = 2; number < 30000; number += 2) put(number);  // the array reaches 100000
  put(100001);  // were 100000 still in the map, it would come after this one
  table.Remove(8);
  table.Remove(4294967000u);
  table.Remove(123457);  // never held
  std::vector<uint32_t> visited;
  for (void* position = table.FirstPosition(); position;) {
    uint32_t number = 0;
    RIRE_Object* object = table.Next(position, number);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(object->GetInteger()), number);
    EXPECT_EQ(table.Find(number), object);
    visited.push_back(number);
  }
  EXPECT_EQ(visited.size(), table.GetCount());
  EXPECT_EQ(visited.size(), made.size() - 2);
  EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end()));
  EXPECT_EQ(visited.back(), 100001u);
  EXPECT_EQ(table.Find(8), nullptr);
  EXPECT_EQ(table.Find(4294967000u), nullptr);
  for (RIRE_Object* object : made) object->Destroy();
}

TEST(ObjectHolder, AddNumberedObjectKeepsAnExistingNumber) {
  RIRE_ObjectHolder holder;
  RIRE_Object* fresh = RIRE_Null::Create();
  EXPECT_EQ(holder.AddNumberedObject(fresh), 1u);
  EXPECT_EQ(fresh->IsModified(), 1);
  RIRE_Object* seven = RIRE_Null::Create();
  seven->m_ObjNum = 7;
  EXPECT_EQ(holder.AddNumberedObject(seven), 7u);
  EXPECT_EQ(holder.GetObjectByNumber(7), nullptr);
  EXPECT_EQ(holder.GetLastNumber(), 1u);
  seven->Destroy();
}

TEST(ObjectHolder, ImportCopiesCircularPageTreeOnce) {
  FakeDocParser parser;
  parser.makers[1] = [](RIRE_ObjectHolder* h) {
    RIRE_Dictionary* pages = RIRE_Dictionary::Create();
    pages->SetName("Type", "Pages");
    RIRE_Array* kids = RIRE_Array::Create();
    kids->AppendReference(h, 2);
    pages->SetAt("Kids", kids);
    return pages;
  };
  parser.makers[2] = [](RIRE_ObjectHolder* h) {
    RIRE_Dictionary* page = RIRE_Dictionary::Create();
    page->SetName("Type", "Page");
    page->SetReference("Parent", h, 1);
    page->SetReference("Missing", h, 40);
    return page;
  };
  RIRE_ObjectHolder source(&parser);
  RIRE_ObjectHolder target;
  RIRE_Dictionary* existing = RIRE_Dictionary::Create();
  target.AddNumberedObject(existing);

  CQV_PtrMap numberMap;
  RIRE_Object* page = source.GetObjectByNumber(2);
  RIRE_Object* copy = target.ImportObject(page, &numberMap);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetObjNum(), 2u);
  EXPECT_EQ(target.GetLastNumber(), 3u);
  RIRE_Dictionary* copiedPage = copy->GetDict();
  RIRE_Reference* parent = static_cast<RIRE_Reference*>(copiedPage->GetItem("Parent"));
  EXPECT_EQ(parent->GetHolder(), &target);
  EXPECT_EQ(parent->GetTargetNumber(), 3u);
  EXPECT_EQ(static_cast<RIRE_Reference*>(copiedPage->GetItem("Missing"))->GetTargetNumber(), 0u);
  RIRE_Dictionary* copiedPages = copiedPage->GetDict("Parent");
  ASSERT_NE(copiedPages, nullptr);
  EXPECT_EQ(copiedPages->GetString("Type"), "Pages");
  RIRE_Reference* kid = static_cast<RIRE_Reference*>(copiedPages->GetArray("Kids")->GetItem(0));
  EXPECT_EQ(kid->GetTargetNumber(), 2u);
  EXPECT_EQ(numberMap.GetCount(), 2u);
}

uint8_t* CopyBytes(const char* text, uint64_t size) {
  uint8_t* data = static_cast<uint8_t*>(CoreMemAlloc(size));
  CoreMemCopy(data, text, size);
  return data;
}

TEST(StreamLoader, MemoryStreamWithoutFilterLendsItsOwnBuffer) {
  RIRE_Stream* stream = RIRE_Stream::Create(CopyBytes("hello", 5), 5, RIRE_Dictionary::Create());
  RIRE_StreamLoader loader;
  ASSERT_TRUE(loader.Load(stream));
  EXPECT_EQ(loader.GetData(), stream->GetMemoryData());
  uint8_t* taken = loader.TakeData();
  ASSERT_NE(taken, nullptr);
  EXPECT_NE(taken, stream->GetMemoryData());
  EXPECT_EQ(CoreMemCompare(taken, "hello", 5), 0);
  CoreMemFree(taken);
  RIRE_Object::Release(stream);
  EXPECT_FALSE(loader.Load(nullptr));
  RIRE_Object* name = RIRE_Name::Create("x");
  EXPECT_FALSE(loader.Load(name));
  RIRE_Object::Release(name);
}

TEST(StreamLoader, FilterCasesOnFileAndMemoryStreams) {
  static const char kFile[] = "xxxx<41 42>yy";
  CQV_MemoryStream* file = CQV_MemoryStream::Create(reinterpret_cast<uint8_t*>(const_cast<char*>(kFile)),
                                                    sizeof(kFile) - 1, false, nullptr);
  struct Case {
    const char* filter;
    int32_t raw;
    int32_t image;
    const char* expected;
    const char* decoder;
  } cases[] = {
      {"ASCIIHexDecode", 0, 0, "AB", ""},   {"ASCIIHexDecode", 1, 0, "<41 42>", ""},
      {"AHx", 0, 1, "<41 42>", "AHx"},      {"NoSuchDecode", 0, 0, "<41 42>", "NoSuchDecode"},
      {"FlateDecode", 0, 0, "<41 42>", ""},  // refused row geometry: the undecoded bytes
      {nullptr, 0, 0, "<41 42>", ""},
  };
  for (const Case& c : cases) {
    RIRE_Dictionary* dict = RIRE_Dictionary::Create();
    if (c.filter) dict->SetName("Filter", c.filter);
    RIRE_Dictionary* params = RIRE_Dictionary::Create();
    params->SetInteger("Colors", -1);
    dict->SetAt("DecodeParms", params);
    RIRE_Stream* stream = RIRE_Stream::CreateFromFile(file, nullptr, 4, 7, dict, 0);
    EXPECT_EQ(dict->GetInteger("Length"), 7);
    RIRE_StreamLoader loader;
    ASSERT_TRUE(loader.Load(stream, c.raw, 0, c.image)) << c.expected;
    EXPECT_EQ(CQV_ByteString(loader.GetData(), static_cast<int32_t>(loader.GetSize())), c.expected)
        << (c.filter ? c.filter : "none");
    EXPECT_STREQ(loader.GetImageDecoder().c_str(), c.decoder) << (c.filter ? c.filter : "none");
    RIRE_Object::Release(stream);
  }
  // A range beyond the file is a failed read, not stale bytes.
  RIRE_Stream* beyond = RIRE_Stream::CreateFromFile(file, nullptr, 10, 50, RIRE_Dictionary::Create(), 0);
  RIRE_StreamLoader loader;
  EXPECT_FALSE(loader.Load(beyond));
  uint8_t buffer[8];
  CoreMemSet(buffer, 0x55, sizeof(buffer));
  EXPECT_FALSE(beyond->ReadRaw(45, buffer, 8));
  for (uint8_t b : buffer) EXPECT_EQ(b, 0);
  RIRE_Object::Release(beyond);
  file->Release();
}

TEST(StreamLoader, SetMemoryDataKeepsOrCopiesAndRebindKeepsGeneration) {
  RIRE_Stream* stream = RIRE_Stream::Create(nullptr, 0, nullptr);
  uint8_t* mine = CopyBytes("abcdef", 6);
  ASSERT_TRUE(stream->SetMemoryData(mine, 6, 0, 1));
  EXPECT_EQ(stream->GetMemoryData(), mine);
  EXPECT_EQ(stream->GetDict()->GetInteger("Length"), 6);
  ASSERT_TRUE(stream->SetMemoryData(CopyBytes("xyz", 3), 3, 1, 1));
  EXPECT_EQ(stream->GetRawSize(), 3u);
  stream->RebindToFile(nullptr, nullptr, 0, nullptr, 5);
  EXPECT_FALSE(stream->IsMemoryHeld());
  EXPECT_EQ(stream->GetGeneration(), 5u);
  EXPECT_EQ(stream->GetRawSize(), 3u);
  RIRE_Object::Release(stream);
}

TEST(StreamLoader, DataSettersKeepLengthAndFiltersConsistent) {
  static const char kFile[] = "0123456789";
  CQV_MemoryStream* file =
      CQV_MemoryStream::Create(reinterpret_cast<uint8_t*>(const_cast<char*>(kFile)), 10, false, nullptr);
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  dict->SetName("Filter", "FlateDecode");
  dict->SetInteger("DecodeParms", 1);
  RIRE_Stream* stream = RIRE_Stream::Create(nullptr, 0, dict);
  stream->SetFileData(file, 2, 5, 1, 0);
  EXPECT_EQ(dict->GetInteger("Length"), 5);
  EXPECT_TRUE(dict->HasKey("Filter"));
  stream->SetFileData(file, 2, 5, 0, 0);
  EXPECT_FALSE(dict->HasKey("Filter"));
  EXPECT_FALSE(dict->HasKey("DecodeParms"));
  RIRE_StreamLoader loader;
  ASSERT_TRUE(loader.Load(stream));
  EXPECT_EQ(CQV_ByteString(loader.GetData(), static_cast<int32_t>(loader.GetSize())), "23456");
  stream->SetReader(file, nullptr);
  EXPECT_EQ(stream->GetRawSize(), 10u);
  EXPECT_EQ(dict->GetInteger("Length"), 10);
  ASSERT_TRUE(stream->SetMemoryCopy(reinterpret_cast<const uint8_t*>("xy"), 2, nullptr));
  EXPECT_TRUE(stream->IsMemoryHeld());
  EXPECT_EQ(dict->GetInteger("Length"), 2);
  EXPECT_EQ(stream->IsModified(), 1);
  RIRE_Object::Release(stream);
  file->Release();
}

// Stands in for a cipher: every byte is XORed with (object number + generation).
class XorCryptoHandler : public RIRE_CryptoHandler {
 public:
  bool Initialize(RIRE_Dictionary*, RIRE_SecurityHandler*) override { return true; }
  uint32_t DecryptedSize(uint32_t size) override { return size; }
  void* DecryptBegin(uint32_t objNum, uint32_t genNum) override {
    keys.push_back(static_cast<uint8_t>(objNum + genNum));
    return &keys.back();
  }
  bool DecryptStep(void* context, const uint8_t* data, uint32_t size, CQV_BinaryBuffer& output) override {
    for (uint32_t i = 0; i < size; ++i) {
      const uint8_t plain = data[i] ^ *static_cast<uint8_t*>(context);
      output.AppendBlock(&plain, 1);
    }
    return true;
  }
  bool DecryptEnd(void*, CQV_BinaryBuffer&) override { return true; }
  uint32_t EncryptedSize(uint32_t, uint32_t, const uint8_t*, uint32_t size) override { return size; }
  bool EncryptData(uint32_t, uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t&) override {
    return false;
  }
  std::vector<uint8_t> keys;
};

TEST(StreamLoader, RawAccessStillDecryptsWithObjectNumberAndGeneration) {
  std::string cipher = "<41 42>";
  for (char& c : cipher) c = static_cast<char>(c ^ (9 + 2));
  CQV_MemoryStream* file =
      CQV_MemoryStream::Create(reinterpret_cast<uint8_t*>(cipher.data()), cipher.size(), false, nullptr);
  XorCryptoHandler handler;
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  dict->SetName("Filter", "ASCIIHexDecode");
  RIRE_Stream* stream = RIRE_Stream::CreateFromFile(file, &handler, 0, cipher.size(), dict, 2);
  stream->m_ObjNum = 9;
  RIRE_StreamLoader raw;
  ASSERT_TRUE(raw.Load(stream, 1));
  EXPECT_EQ(CQV_ByteString(raw.GetData(), static_cast<int32_t>(raw.GetSize())), "<41 42>");
  RIRE_StreamLoader decoded;
  ASSERT_TRUE(decoded.Load(stream));
  EXPECT_EQ(CQV_ByteString(decoded.GetData(), static_cast<int32_t>(decoded.GetSize())), "AB");
  EXPECT_EQ(stream->GetWideText(), CQV_WideString(u"AB"));
  stream->m_ObjNum = 0;
  RIRE_Object::Release(stream);
  file->Release();
}

}  // namespace
