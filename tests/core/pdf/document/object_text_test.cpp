#include "core/pdf/document/object_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/pdf/document/object_holder.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/syntax_parser.h"
#include "core/pdf/document/syntax_utilities.h"
#include "core/runtime/memory_stream.h"

namespace {

std::string Text(const RIRE_Object* object, const CQV_UntypedArray* map = nullptr) {
  CQV_ByteTextBuffer buffer;
  WriteObjectText(buffer, object, map);
  return std::string(reinterpret_cast<const char*>(buffer.GetBuffer()),
                     static_cast<size_t>(buffer.GetSize()));
}

std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

CQV_ByteStringView View(const std::string& text) {
  return CQV_ByteStringView(text.data(), static_cast<int32_t>(text.size()));
}

// Every kind, names needing every escape, strings with every escape, 64-bit integers.
RIRE_Object* MakeSample(int index, RIRE_ObjectHolder* holder) {
  const std::string all = AllBytes();
  switch (index) {
    case 0:
      return RIRE_Boolean::Create(1);
    case 1:
      return RIRE_Boolean::Create(0);
    case 2:
      return RIRE_Number::Create(-17);
    case 3:
      return RIRE_Number::Create64(3000000000LL);
    case 4:
      return RIRE_Number::Create64(-9007199254740993LL);
    case 5:
      return RIRE_Number::CreateFloat(-0.25f);
    case 6:
      return RIRE_Number::CreateFloat(612.5f);
    case 7:
      return RIRE_String::Create(View("a(b)c\\d\ne\rf\tg"), 0);
    case 8:
      return RIRE_String::Create(View(all), 0);
    case 9:
      return RIRE_String::Create(View(all), 1);
    case 10:
      return RIRE_String::Create(CQV_ByteStringView(), 0);
    case 11:  // a name token is at most 255 bytes of text for the parser, so a sample of bytes
      return RIRE_Name::Create(View(all.substr(1, 0x40) + all.substr(0x7B, 0x16) + all.substr(0xF0)));
    case 12:
      return RIRE_Name::Create("A B#/()<>[]{}%");
    case 13:
      return RIRE_Null::Create();
    case 14:
      return RIRE_Reference::Create(holder, 12, 3);
    case 15: {
      RIRE_Array* array = RIRE_Array::Create();
      array->AppendInteger(3);
      array->AppendName("N");
      array->Append(RIRE_Array::Create());
      array->AppendReference(holder, 5);
      array->Append(RIRE_String::Create("x)", 0));
      array->Append(RIRE_Null::Create());
      return array;
    }
    case 16: {
      RIRE_Dictionary* dict = RIRE_Dictionary::Create();
      dict->SetName("Type", "Page");
      dict->SetReference("Parent", holder, 2);
      dict->SetFloat("Rotate", 0.5f);
      dict->SetString("T", "(t)");
      RIRE_Dictionary* inner = RIRE_Dictionary::Create();
      inner->SetBoolean("B", 1);
      inner->SetAt("A#", RIRE_Array::Create());
      dict->SetAt("In ner", inner);
      return dict;
    }
    case 17: {
      RIRE_Stream* stream = RIRE_Stream::Create(nullptr, 0, RIRE_Dictionary::Create());
      stream->GetDict()->SetName("Subtype", "XML");
      stream->SetMemoryData(reinterpret_cast<uint8_t*>(const_cast<char*>("endstream\r\nbytes")), 16, 1, 0);
      return stream;
    }
    default:
      return nullptr;
  }
}

TEST(ObjectText, WrittenTextReadsBackAsAnEqualObject) {
  RIRE_ObjectHolder holder;
  for (int i = 0; i < 18; ++i) {
    RIRE_Object* object = MakeSample(i, &holder);
    ASSERT_NE(object, nullptr) << i;
    std::string text = Text(object) + " ";
    CQV_MemoryStream* file =
        CQV_MemoryStream::Create(reinterpret_cast<uint8_t*>(text.data()), text.size(), false, nullptr);
    RIRE_SyntaxParser parser;
    ASSERT_TRUE(parser.InitParser(file, 0, nullptr));
    RIRE_Object* back = parser.ReadObject(&holder, 0, 0, nullptr, true);
    ASSERT_NE(back, nullptr) << i << ": " << text;
    EXPECT_TRUE(object->IsEqual(back)) << i << ": " << text;
    EXPECT_EQ(back->GetType(), object->GetType()) << i;
    RIRE_Object::Release(back);
    RIRE_Object::Release(object);
    file->Release();
  }
}

TEST(ObjectText, ExactTextOfSmallObjects) {
  RIRE_ObjectHolder holder;
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  dict->SetName("Type", "Page");
  EXPECT_EQ(Text(dict), "<</Type/Page>>");
  RIRE_Array* array = RIRE_Array::Create();
  array->AppendInteger(3);
  EXPECT_EQ(Text(array), "[ 3]");
  RIRE_Object* big = RIRE_Number::FromText("3000000000");
  EXPECT_EQ(Text(big), " 3000000000");
  EXPECT_EQ(Text(nullptr), " null");
  RIRE_Object* literal = RIRE_String::Create("a(b)\\\n", 0);
  EXPECT_EQ(Text(literal), "(a\\(b\\)\\\\\\n)");
  RIRE_Object* hex = RIRE_String::Create("\x0A\xFF", 1);
  EXPECT_EQ(Text(hex), "<0AFF>");

  // Renumbering: 5 -> 50; an entry 0 keeps numbers in arrays and drops dictionary entries.
  CQV_TypedArray<uint32_t> map;
  map.SetSize(10);
  map[5] = 50;
  RIRE_Dictionary* refs = RIRE_Dictionary::Create();
  refs->SetReference("A", &holder, 5);
  refs->SetReference("B", &holder, 7);
  refs->SetReference("C", &holder, 20);
  const std::string mapped = Text(refs, &map);
  EXPECT_NE(mapped.find("/A 50 0 R "), std::string::npos) << mapped;
  EXPECT_EQ(mapped.find("/B"), std::string::npos) << mapped;
  EXPECT_NE(mapped.find("/C 20 0 R "), std::string::npos) << mapped;
  RIRE_Array* list = RIRE_Array::Create();
  list->AppendReference(&holder, 7);
  EXPECT_EQ(Text(list, &map), "[ 7 0 R ]");
  for (RIRE_Object* o : {static_cast<RIRE_Object*>(dict), static_cast<RIRE_Object*>(array), big, literal, hex,
                         static_cast<RIRE_Object*>(refs), static_cast<RIRE_Object*>(list)})
    RIRE_Object::Release(o);
}

TEST(ObjectText, StringOutputEncodings) {
  struct Case {
    const char* content;
    int32_t length;
    int32_t encoding;
    std::string expected;
  } cases[] = {
      {"AB", 2, kStringOutputUTF16BE, std::string("\0A\0B", 4)},
      {"\xFE\xFF\0A\0B", 6, kStringOutputUTF16BE, std::string("\0A\0B", 4)},
      {"\xFE\xFF\x00\xE9\x4E\x2D", 6, kStringOutputUTF8, "\xC3\xA9\xE4\xB8\xAD"},
      {"\xFE\xFF\x4E\x2D", 4, kStringOutputCP936, "\xD6\xD0"},
      {"\xFE\xFF\x00\x41", 4, 9, "A"},
      {"AB", 2, kStringOutputCP936, "AB"},
      {"AB", 2, kStringOutputBytes, "AB"},
  };
  for (const Case& c : cases) {
    RIRE_String* string = RIRE_String::Create(CQV_ByteStringView(c.content, c.length), 0);
    string->m_OutputEncoding = c.encoding;
    const CQV_ByteString out = ConvertStringOutput(string);
    EXPECT_EQ(std::string(out.c_str(), static_cast<size_t>(out.GetLength())), c.expected) << c.encoding;
    RIRE_Object::Release(string);
  }
  RIRE_String* text = RIRE_String::Create(CQV_ByteStringView("\xFE\xFF\x00\xE9", 4), 0);
  text->m_bUTF8Text = 1;
  EXPECT_EQ(Text(text), "(\xEF\xBB\xBF\xC3\xA9)");
  RIRE_Object::Release(text);
}

TEST(ObjectText, NameEscapes) {
  EXPECT_EQ(DecodeNameEscapes(CQV_ByteString("A#20B")), "A B");
  EXPECT_EQ(DecodeNameEscapes(CQV_ByteString("A#2")), "A#2");
  const CQV_ByteString zero = DecodeNameEscapes(CQV_ByteString("#zz"));
  ASSERT_EQ(zero.GetLength(), 1);
  EXPECT_EQ(zero[0], 0);
  EXPECT_EQ(EncodeNameEscapes(CQV_ByteString("A B#", 4)), "A#20B#23");
  EXPECT_EQ(EncodeNameEscapes(CQV_ByteString("A\0B\x80", 4)), "AB#80");
  EXPECT_EQ(ClampUnit(-1), 0);
  EXPECT_EQ(ClampUnit(2), 1);
  EXPECT_EQ(ClampUnit(0.5f), 0.5f);
}

}  // namespace
