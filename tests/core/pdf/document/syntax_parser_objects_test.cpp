/*
 * Reads PDF objects from short texts in memory and checks the kind, the value and often the
 * position at which the parser stops. Reader joins the bytes to a parser, and Owned destroys what
 * a read returned, so one test can read several objects in a row from the same text. Where a test
 * needs other behavior it passes a context with flags, gives stream limits, or sets fields of the
 * parser before reading. The later tests attach a simple byte-shifting cipher to the parser and
 * vary the object number, which decides the key. Several tests also look at the parser's depth
 * counter or loop list, which must be back at its starting state after a read.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/pdf/document/crypto_handler.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/syntax_parser.h"
#include "core/runtime/binary_buffer.h"
#include "tests/core/pdf/document/syntax_parser_test_support.h"

namespace {

// The file is declared before the parser, so it is built first and destroyed last, and the
// parser's source stays valid for as long as the parser exists.
struct Reader {
  explicit Reader(const std::string& bytes, const uint32_t* limits = nullptr) : file(bytes) {
    parser.InitParser(file.Get(), 0, limits);
  }
  RIRE_Object* Read(RIRE_ParseContext* context = nullptr) {
    // Reads as object number 1, which matters to the signature test, where the parent's V refers
    // to object 1.
    return parser.ReadObject(nullptr, 1, 0, context, true);
  }
  TestMemoryFile file;
  RIRE_SyntaxParser parser;
};

// Destroys the object at the end of the scope, also when a fatal assertion leaves the test early.
// Null is accepted, as a failed read returns it.
struct Owned {
  explicit Owned(RIRE_Object* o) : object(o) {}
  ~Owned() {
    if (object) object->Destroy();
  }
  RIRE_Object* object;
};

std::string Str(const CQV_ByteString& s) {
  // The explicit length keeps zero bytes, which a plain C string conversion would cut off.
  return std::string(s.c_str(), s.GetLength());
}

TEST(SyntaxParserObjects, ReferenceNeedsTwoNumbersAndR) {
  Reader r("12 0 R");
  Owned ref(r.Read());
  ASSERT_TRUE(ref.object);
  ASSERT_EQ(ref.object->GetType(), kPDFObjReference);
  EXPECT_EQ(static_cast<RIRE_Reference*>(ref.object)->GetTargetNumber(), 12u);

  Reader n("12 0 /Name");
  Owned number(n.Read());
  ASSERT_TRUE(number.object);
  EXPECT_EQ(number.object->GetType(), kPDFObjNumber);
  EXPECT_EQ(number.object->GetInteger(), 12);
  // The reader has to look at "0" and "/Name" before it knows that this is no reference. It then
  // goes back to just after "12", so those words are still there for the next read.
  EXPECT_EQ(n.parser.GetPosition(), 2);
}

TEST(SyntaxParserObjects, ScalarsStringsAndNames) {
  Reader r("true false null 3.25 -17 (lit\\)) <4142> /A#20B");
  const uint8_t kinds[] = {kPDFObjBoolean, kPDFObjBoolean, kPDFObjNull,   kPDFObjNumber,
                           kPDFObjNumber,  kPDFObjString,  kPDFObjString, kPDFObjName};
  // Expected values after decoding: the escaped parenthesis loses its backslash, <4142> becomes
  // "AB" and #20 in the name becomes a space. The empty entry for null only keeps the indexes
  // aligned.
  std::string texts[] = {"true", "false", "", "3.25", "-17", "lit)", "AB", "A B"};
  for (int i = 0; i < 8; ++i) {
    Owned o(r.Read());
    ASSERT_TRUE(o.object) << i;
    EXPECT_EQ(o.object->GetType(), kinds[i]) << i;
    if (kinds[i] != kPDFObjNull) {
      EXPECT_EQ(Str(o.object->GetString()), texts[i]) << i;
    }
    if (i == 6) {
      EXPECT_TRUE(static_cast<RIRE_String*>(o.object)->IsHex());
    }
  }
  EXPECT_EQ(r.parser.m_Depth, 0);
}

TEST(SyntaxParserObjects, ArraysEndAtBracketOrAtAnyNonObjectWord) {
  Reader r("[1 2 (a) /B]");
  Owned a(r.Read());
  ASSERT_TRUE(a.object && a.object->GetType() == kPDFObjArray);
  EXPECT_EQ(static_cast<RIRE_Array*>(a.object)->GetCount(), 4);

  // A word that cannot be an object closes the array with the items read so far. The word is used
  // up, so nothing follows; the strict reader returns null for the same text.
  Reader e("[1 2 endobj");
  Owned b(e.Read());
  ASSERT_TRUE(b.object && b.object->GetType() == kPDFObjArray);
  EXPECT_EQ(static_cast<RIRE_Array*>(b.object)->GetCount(), 2);
  EXPECT_TRUE(e.parser.NextKeyword().IsEmpty());

  Reader s("[1 2 endobj");
  EXPECT_EQ(s.parser.ReadObjectStrict(nullptr, 1, 0, nullptr), nullptr);
}

TEST(SyntaxParserObjects, DictionaryKeepsKeysAndCompletesRect) {
  // The second /A wins, the short /Rect is filled up to four numbers, the five numbers of /Big
  // stay as they are, and /Last is dropped for want of a value. That leaves three keys.
  Reader r("<< /A 1 /A 2 /Rect [0 0] /Big [1 2 3 4 5] /Last >>");
  Owned o(r.Read());
  ASSERT_TRUE(o.object && o.object->GetType() == kPDFObjDictionary);
  RIRE_Dictionary* d = static_cast<RIRE_Dictionary*>(o.object);
  EXPECT_EQ(d->GetInteger("A"), 2);
  EXPECT_EQ(d->GetArray("Rect")->GetCount(), 4);
  EXPECT_EQ(d->GetArray("Big")->GetCount(), 5);
  EXPECT_FALSE(d->HasKey("Last"));
  EXPECT_EQ(d->GetCount(), 3);

  Reader t("<< /A 1 endobj");
  Owned early(t.Read());
  ASSERT_TRUE(early.object && early.object->GetType() == kPDFObjDictionary);
  // Unlike an array, a dictionary cut short by endobj leaves that word unread.
  EXPECT_EQ(Str(t.parser.NextKeyword()), "endobj");

  Reader u("<< /A 1");
  // Here the text simply runs out, and no partial dictionary is returned.
  EXPECT_EQ(u.Read(), nullptr);
}

TEST(SyntaxParserObjects, StrictDictionaryRejectsMissingValue) {
  Reader r("<< /A 1 /B >> rest\nnext");
  // The tolerant reader would drop /B and keep the rest; the strict one gives up the whole
  // dictionary.
  EXPECT_EQ(r.parser.ReadObjectStrict(nullptr, 1, 0, nullptr), nullptr);
  Reader n("<< /A << /X 1 >> /B [1] >>");
  Owned o(n.parser.ReadObjectStrict(nullptr, 1, 0, nullptr));
  ASSERT_TRUE(o.object && o.object->GetType() == kPDFObjDictionary);
  EXPECT_EQ(static_cast<RIRE_Dictionary*>(o.object)->GetCount(), 2);
}

TEST(SyntaxParserObjects, DeepNestingReadsAsNullInsideAndRestoresDepth) {
  // Far more levels than the limit allows, so the reader has to stop descending and still find its
  // way back out.
  std::string deep = std::string(5000, '[') + std::string(5000, ']');
  Reader r(deep);
  Owned o(r.Read());
  ASSERT_TRUE(o.object);
  EXPECT_EQ(r.parser.m_Depth, 0);
  int levels = 0;
  // Follows the first item of each array down until something other than an array is met, which is
  // where the depth limit took effect.
  for (RIRE_Object* cur = o.object; cur && cur->GetType() == kPDFObjArray;
       cur = static_cast<RIRE_Array*>(cur)->GetItem(0))
    ++levels;
  // One more than the constant, because the outermost array is read at depth 0.
  EXPECT_EQ(levels, kMaxObjectDepth + 1);

  std::string dicts;
  for (int i = 0; i < 3000; ++i) dicts += "<</A ";
  Reader d(dicts);
  Owned od(d.Read());
  // Nothing is claimed about the object, which may be null. What counts is that the depth is
  // restored when the input ends in the middle of the nesting.
  EXPECT_EQ(d.parser.m_Depth, 0);
}

TEST(SyntaxParserObjects, TypeOnlyGivesKindCodes) {
  RIRE_ParseContext context;
  context.m_Flags = kParseTypeOnly;
  const struct {
    const char* text;
    uint8_t kind;
  } cases[] = {{"1 0 R", kPDFObjReference},  {"7", kPDFObjNumber},  {"(x)", kPDFObjString},
               {"<< >>", kPDFObjDictionary}, {"[1]", kPDFObjArray}, {"/N", kPDFObjName},
               {"null", kPDFObjNull},        {"endobj", 0}};
  for (const auto& c : cases) {
    Reader r(c.text);
    // With this flag the returned pointer is a kind code and not an object, so it is decoded here
    // and not given to Owned, which would try to destroy it. A word that is no object gives 0.
    EXPECT_EQ(KindFromTypeOnlyResult(r.Read(&context)), c.kind) << c.text;
  }
}

TEST(SyntaxParserObjects, NoStreamBodyFlagStopsAfterDictionary) {
  RIRE_ParseContext context;
  context.m_Flags = kParseNoStreamBody;
  Reader r("<< /Length 3 >>\nstream\nabc\nendstream");
  Owned o(r.Read(&context));
  ASSERT_TRUE(o.object);
  // The same text without the flag would be read as a stream.
  EXPECT_EQ(o.object->GetType(), kPDFObjDictionary);
}

// The length is the value expected in the dictionary after reading, which can differ from the one
// written in the text.
struct StreamCase {
  std::string text;
  std::string data;
  int64_t length;
};

TEST(SyntaxParserObjects, StreamLengthIsCheckedAndRepaired) {
  // A length is accepted as written when endstream follows the data after a line end, as with the
  // 5 in the first case. With 9, the end falls three bytes into the keyword, since "hello" and its
  // line end take 6, so the data is cut to 6. With 2, the bytes after "he" are not the keyword, so
  // the data is extended to 6.
  const StreamCase cases[] = {
      {"<< /Length 5 >>\nstream\nhello\nendstream\nendobj", "hello", 5},
      {"<< /Length 5 >>\r\nstream\r\nhello\r\nendstream", "hello", 5},
      // Length 0 and the data followed by endstream: the distance, end of line included.
      {"<< /Length 0 >>\nstream\nhello\nendstream\n", "hello\n", 6},
      // Overshooting into the keyword is cut there; falling short is extended to it.
      {"<< /Length 9 >>\nstream\nhello\nendstream\n", "hello\n", 6},
      {"<< /Length 2 >>\nstream\nhello\nendstream\n", "hello\n", 6},
      {"<< /Length 9999 >>\nstream\nhello\nendstream\n", "hello\n", 6},
      {"<< /Length -4 >>\nstream\nab\nendstream\n", "ab\n", 3},
      // A nearer endobj bounds the data when endstream comes later.
      {"<< /Length 0 >>\nstream\nab endobj\n3 0 obj endstream\n", "ab ", 3},
      // Without endstream the data runs to endobj.
      {"<< /Length 0 >>\nstream\nabc endobj\n", "abc ", 4},
  };
  for (const StreamCase& c : cases) {
    Reader r(c.text);
    Owned o(r.Read());
    ASSERT_TRUE(o.object && o.object->GetType() == kPDFObjStream) << c.text;
    RIRE_Stream* s = static_cast<RIRE_Stream*>(o.object);
    ASSERT_TRUE(s->IsMemoryHeld());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->GetMemoryData()), s->GetRawSize()), c.data)
        << c.text;
    // The dictionary must be corrected along with the data, or later users would see two different
    // sizes.
    EXPECT_EQ(s->GetDict()->GetInteger64("Length"), c.length) << c.text;
  }
  Reader none("<< /Length 3 >>\nstream\nabcdef");
  // With neither endstream nor endobj there is nothing to bound the data, even though the stated 3
  // bytes are present.
  EXPECT_EQ(none.Read(), nullptr);
}

TEST(SyntaxParserObjects, StreamEndsBeforeEndobjWhichStaysForTheCaller) {
  Reader r("<< /Length 3 >>\nstream\nabc\nendstream\nendobj");
  Owned o(r.Read());
  ASSERT_TRUE(o.object);
  EXPECT_EQ(Str(r.parser.NextKeyword()), "endobj");
}

TEST(SyntaxParserObjects, StreamLimitsLeaveLargeAndLateStreamsInTheFile) {
  // The first limit is for a single stream, the second for the running total. The 12 bytes exceed
  // 8 and stay in the file. The next two streams find totals of 0 and 6, both below 10, and are
  // loaded. The last finds 12 and stays in the file despite its single byte. The total is compared
  // before the new stream is added, so it can pass 10.
  const uint32_t limits[2] = {8, 10};
  const std::string text =
      "<< /Length 12 >>\nstream\n0123456789AB\nendstream\n"
      "<< /Length 6 >>\nstream\n012345\nendstream\n"
      "<< /Length 6 >>\nstream\n012345\nendstream\n"
      "<< /Length 1 >>\nstream\nx\nendstream\n";
  Reader r(text, limits);
  const bool expectMemory[] = {false, true, true, false};
  for (int i = 0; i < 4; ++i) {
    Owned o(r.Read());
    ASSERT_TRUE(o.object && o.object->GetType() == kPDFObjStream) << i;
    RIRE_Stream* s = static_cast<RIRE_Stream*>(o.object);
    EXPECT_EQ(s->IsMemoryHeld() != 0, expectMemory[i]) << i;
    if (!s->IsMemoryHeld()) {
      uint8_t first = 0;
      // A stream left in the file must still deliver its bytes on request: '0' for the first one
      // and 'x' for the last.
      ASSERT_TRUE(s->ReadRaw(0, &first, 1));
      EXPECT_TRUE(first == '0' || first == 'x');
    }
  }
  EXPECT_EQ(r.parser.m_BytesInMemory, 12);

  Reader keep("<< /Length 3 >>\nstream\nabc\nendstream\n");
  keep.parser.m_bKeepStreamsInFile = 1;
  Owned o(keep.Read());
  ASSERT_TRUE(o.object);
  EXPECT_FALSE(static_cast<RIRE_Stream*>(o.object)->IsMemoryHeld());
  EXPECT_EQ(static_cast<RIRE_Stream*>(o.object)->GetFileOffset(), 23u);
}

TEST(SyntaxParserObjects, FailedStreamBlockReadGivesNoStream) {
  std::string text = "<< /Length 600 >>\nstream\n" + std::string(600, 'z') + "\nendstream\n";
  // Only the limit of 100 bytes per read matters here. The parser's 64-byte refills succeed and
  // the 600-byte body read as one block fails.
  TestFailingFile file(text, INT64_MAX, 100);
  RIRE_SyntaxParser parser(64);
  parser.InitParser(&file, 0, nullptr);
  EXPECT_EQ(parser.ReadObject(nullptr, 1, 0, nullptr, true), nullptr);
  EXPECT_EQ(parser.GetReadError(), kSyntaxReadError);
}

TEST(SyntaxParserObjects, MissingLengthDoesNotPoisonLaterStreams) {
  Reader r("<< >>\nstream\nab\nendstream\n<< /Length 4 >>\nstream\nwxyz\nendstream\n");
  // Both reads use object number 0, so anything the first one left in the loop list would still be
  // there when the second looks up its length.
  Owned first(r.parser.ReadObject(nullptr, 0, 0, nullptr, true));
  ASSERT_TRUE(first.object);
  Owned second(r.parser.ReadObject(nullptr, 0, 0, nullptr, true));
  ASSERT_TRUE(second.object && second.object->GetType() == kPDFObjStream);
  EXPECT_EQ(static_cast<RIRE_Stream*>(second.object)->GetRawSize(), 4u);
  EXPECT_EQ(r.parser.m_RefLoopList.GetSize(), 0);
}

TEST(SyntaxParserObjects, SignatureValueGetsTypeFromParentField) {
  RIRE_Dictionary* parent = RIRE_Dictionary::Create();
  parent->SetName("FT", "Sig");
  // The field's V names object 1, the number under which Reader reads, and this ties the
  // dictionary to its signature field. It has no Type, and the SubFilter for time stamps decides
  // which one is added.
  parent->SetReference("V", nullptr, 1);
  RIRE_ParseContext context;
  context.m_pResolvingContainer = parent;
  Reader r("<< /SubFilter /ETSI.RFC3161 /Contents <00ff> >>");
  Owned o(r.Read(&context));
  ASSERT_TRUE(o.object);
  EXPECT_EQ(Str(static_cast<RIRE_Dictionary*>(o.object)->GetString("Type")), "DocTimeStamp");
  // The size is given because the first byte is zero.
  EXPECT_EQ(Str(static_cast<RIRE_Dictionary*>(o.object)->GetString("Contents")), std::string("\x00\xff", 2));
  parent->Destroy();
}

}  // namespace

namespace {

// Adds the object number to every byte: enough to see which bytes went through decryption and
// with which key.
class ShiftCryptoHandler final : public RIRE_CryptoHandler {
 public:
  bool Initialize(RIRE_Dictionary*, RIRE_SecurityHandler*) override { return true; }
  uint32_t DecryptedSize(uint32_t size) override { return size; }
  void* DecryptBegin(uint32_t objNum, uint32_t) override {
    // One is added so that the context is not null even for object number 0; DecryptStep takes it
    // off again.
    return reinterpret_cast<void*>(uintptr_t{objNum} + 1);
  }
  bool DecryptStep(void* context, const uint8_t* data, uint32_t size, CQV_BinaryBuffer& output) override {
    const uint8_t shift = static_cast<uint8_t>(reinterpret_cast<uintptr_t>(context) - 1);
    for (uint32_t i = 0; i < size; ++i) {
      // The cast wraps the difference to one byte. With object number 1, 'b' becomes 'a'.
      const uint8_t b = static_cast<uint8_t>(data[i] - shift);
      output.AppendBlock(&b, 1);
    }
    return true;
  }
  bool DecryptEnd(void*, CQV_BinaryBuffer&) override { return true; }
  uint32_t EncryptedSize(uint32_t, uint32_t, const uint8_t*, uint32_t size) override { return size; }
  // These tests only read, so encryption reports failure.
  bool EncryptData(uint32_t, uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t&) override {
    return false;
  }
};

TEST(SyntaxParserObjects, DecryptsStringsAndStreamsExceptWhereNever) {
  ShiftCryptoHandler crypto;
  CQV_TypedArray<uint32_t> never;
  never.Add(9);
  // "bcd" shifted back by 1 is "abc"; "ijk" by 2 is "ghi".
  const std::string text =
      "<< /S (bcd) /Sub [<626364>] >>\n"
      "<< /Type /Sig /Contents (bcd) /Reason (bcd) >>\n"
      "<< /Length 3 >>\nstream\nijk\nendstream\n"
      "<< /Length 0 >>\nstream\nijk\r\nendstream\n";
  Reader r(text);
  r.parser.m_pCryptoHandler = &crypto;
  // The parser gets plain pointers. Both targets are declared before the reader and therefore
  // outlive it.
  r.parser.m_pNeverDecrypted = &never;

  Owned plain(r.parser.ReadObject(nullptr, 1, 0, nullptr, true));
  ASSERT_TRUE(plain.object);
  RIRE_Dictionary* d = static_cast<RIRE_Dictionary*>(plain.object);
  EXPECT_EQ(Str(d->GetString("S")), "abc");
  // The hex form <626364> is "bcd" as well, and a string nested in an array uses the number of the
  // enclosing object.
  EXPECT_EQ(Str(d->GetArray("Sub")->GetString(0)), "abc");

  Owned sig(r.parser.ReadObject(nullptr, 1, 0, nullptr, true));
  ASSERT_TRUE(sig.object);
  // In a signature dictionary Contents stays as stored, while the other strings are decrypted as
  // usual.
  EXPECT_EQ(Str(static_cast<RIRE_Dictionary*>(sig.object)->GetString("Contents")), "bcd");
  EXPECT_EQ(Str(static_cast<RIRE_Dictionary*>(sig.object)->GetString("Reason")), "abc");

  Owned stream(r.parser.ReadObject(nullptr, 2, 0, nullptr, true));
  ASSERT_TRUE(stream.object && stream.object->GetType() == kPDFObjStream);
  RIRE_Stream* s = static_cast<RIRE_Stream*>(stream.object);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->GetMemoryData()), s->GetRawSize()), "ghi");

  // With decryption the end of line before the keyword is not data.
  Owned searched(r.parser.ReadObject(nullptr, 2, 0, nullptr, true));
  ASSERT_TRUE(searched.object && searched.object->GetType() == kPDFObjStream);
  // The length of 0 forces a search for the keyword. Without a cipher the line end would count as
  // data and give 5.
  EXPECT_EQ(static_cast<RIRE_Stream*>(searched.object)->GetDict()->GetInteger("Length"), 3);

  Reader n("(bcd) << /Length 3 >>\nstream\nbcd\nendstream\n");
  n.parser.m_pCryptoHandler = &crypto;
  n.parser.m_pNeverDecrypted = &never;
  // Object 9 is in the list of exceptions, so its string comes out unchanged.
  Owned kept(n.parser.ReadObject(nullptr, 9, 0, nullptr, true));
  EXPECT_EQ(Str(kept.object->GetString()), "bcd");
  // A second kind of exception, for the stream of one given object. Number 1 is not in the list,
  // so without this field the data would come out as "abc".
  n.parser.m_UnencryptedStreamObjNum = 1;
  Owned metadata(n.parser.ReadObject(nullptr, 1, 0, nullptr, true));
  ASSERT_TRUE(metadata.object && metadata.object->GetType() == kPDFObjStream);
  RIRE_Stream* m = static_cast<RIRE_Stream*>(metadata.object);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m->GetMemoryData()), m->GetRawSize()), "bcd");
}

}  // namespace
