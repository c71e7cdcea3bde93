/*
 * Feeds XML text to CXML_Element::Parse and compares the resulting tree, flattened to one string
 * by the xmltest helpers, with a literal. One table of odd inputs serves two tests: the first
 * checks the tree, the second writes the tree back and has xmllint judge the bytes. The remaining
 * tests cover what the table cannot: input split over file blocks, failing reads, very deep
 * nesting, the two block readers by themselves and an allocator that counts. A parsed tree belongs
 * to the caller, so each test deletes it, directly or through DumpAndDelete.
 */
#include "core/runtime/xml_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "core/runtime/xml_element.h"
#include "tests/core/runtime/xml_test_support.h"

using xmltest::ParseDump;

namespace {

struct LenientCase {
  const char* name;
  // A std::string rather than a C string, because the last row holds zero bytes and gives its
  // length, 10, explicitly.
  std::string input;
  bool keepWhitespace;
  // Exact dump text. Control and non-ASCII units are spelled as a literal backslash escape, and
  // "null" means that Parse returned no tree.
  const char* expected;
};

// What the reader builds from odd and broken input; the dump format is tag[attributes](children).
const LenientCase kLenientCases[] = {
    {"references", "<r>x &lt; &#x41;&#66;&amp;&quot;&apos;</r>", false, "r('x < AB&\"'')"},
    {"capital X reads decimal", "<r>&#X41;</r>", false, "r(')')"},
    {"stray letters in digits ignored", "<r>&#1x2;</r>", false, "r('\\u000C')"},
    {"unknown named reference", "<r>a&bogus;b</r>", false, "r('a\\u0000b')"},
    {"empty numeric reference", "<r>&#;</r>", false, "r('\\u0000')"},
    {"numeric reference cut off", "<r>&#65", false, "r('A')"},
    {"named reference cut off", "<r>&amp", false, "r('\\u0000')"},
    {"code point beyond unicode dropped", "<r>&#x110000;z</r>", false, "r('z')"},
    {"supplementary reference", "<r>&#x1F600;</r>", false, "r('\\uD83D\\uDE00')"},
    {"declaration comment then empty root", "<?xml version=\"1.0\"?><!-- c --><r/>", false, "r"},
    {"byte order mark and junk before root", "\xEF\xBB\xBFjunk <r/>", false, "r"},
    {"cdata skipped whole", "<r><![CDATA[a<b]]>c</r>", false, "r('c')"},
    {"whitespace trimmed", "<r>a<b/>  c  </r>", false, "r('a',b,'c')"},
    {"whitespace kept", "<r>a<b/>  c  </r>", true, "r('a',b,'c  ')"},
    {"whitespace-only content dropped", "<r> \r\n\t </r>", false, "r"},
    {"whitespace-only content kept", "<r> \t </r>", true, "r(' \\u0009 ')"},
    {"any end tag closes", "<r><b></c>x</r>", false, "r(b,'x')"},
    {"attribute without equals dropped", "<r a>", false, "r"},
    {"attribute without equals then another", "<r a b=\"1\">", false, "null"},
    {"unquoted attribute value", "<r a=1>", false, "null"},
    {"empty input tag", "< r/>", false, "null"},
    {"end tag first", "</r>", false, "null"},
    {"no tag at all", "just text", false, "null"},
    {"quotes inside values", "<r a='x\"y' b=\"p'q\" c=\"l1\nl2<\"/>", false,
     "r[a=x\"y,b=p'q,c=l1\\u000Al2<]"},
    {"repeated attribute replaced", "<r a=\"1\" a=\"2\"/>", false, "r[a=2]"},
    {"plain name replaces prefixed", "<r p:x=\"1\" x=\"2\"/>", false, "r[p:x=2]"},
    {"last two name parts", "<a:b:c/>", false, "b:c"},
    {"broken child becomes parent text", "<r>a<b x y>z</r>", false, "r('a','>z')"},
    {"input ends inside element", "<r a=\"1\"><b>text", false, "r[a=1](b('text'))"},
    {"nothing after root", "<r/><s/>", false, "r"},
    {"processing instruction keeps text", "<r>a<?pi x?> b</r>", false, "r('ab')"},
    {"comment keeps text", "<r>a<!-- c -->b</r>", false, "r('ab')"},
    {"doctype inside content", "<r><!DOCTYPE x>y</r>", false, "r('y')"},
    {"doctype before root skips to a comment end", "<!DOCTYPE r><r/>", false, "null"},
    {"unclosed comment before root", "<!-- never closed <r/>", false, "null"},
    {"reference drops unfinished utf8 in text", "<r>\xC3&amp;\xA9</r>", false, "r('&')"},
    {"reference keeps unfinished utf8 in value", "<r a=\"\xC3&amp;\xA9\"/>", false, "r[a=&\\u00E9]"},
    {"utf8 text", "<r>\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80</r>", false, "r('\\u00E9\\u4E2D\\uD83D\\uDE00')"},
    {"zero bytes are spaces", std::string("<r>\0a\0</r>", 10), false, "r('a\\u0000')"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// LenientCase. Without it a failing parameter is printed as raw bytes.
void PrintTo(const LenientCase& c, std::ostream* os) {
  *os << c.name;
}

class XmlLenientInput : public ::testing::TestWithParam<LenientCase> {};

TEST_P(XmlLenientInput, BuildsWhatTheRulesSay) {
  const LenientCase& c = GetParam();
  EXPECT_EQ(ParseDump(c.input, c.keepWhitespace), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, XmlLenientInput, ::testing::ValuesIn(kLenientCases),
                         [](const ::testing::TestParamInfo<LenientCase>& info) {
                           // GoogleTest wants unique test names without spaces or punctuation, so
                           // "capital X reads decimal" becomes "capital_X_reads_decimal". Two rows
                           // that differ only in punctuation would collide here.
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(XmlParser, WhatBrokenInputBuildsIsWrittenWellFormed) {
  // Control characters from references, stray quotes and brackets in values, odd whitespace: the
  // writer's output must still be a document an outside parser accepts, in both text modes.
  for (const LenientCase& c : kLenientCases) {
    CXML_Element* root = CXML_Element::Parse(c.input.data(), c.input.size(), c.keepWhitespace);
    // Rows that expect "null" have no tree to write.
    if (!root) continue;
    // Both modes are written from the same tree, so it may be deleted only after this loop.
    for (bool raw : {false, true}) {
      EXPECT_TRUE(xmltest::WellFormed(xmltest::Bytes(root->Serialize(raw)), "lenient.xml")) << c.name;
    }
    delete root;
  }
}

TEST(XmlParser, EmptyInputGivesNull) {
  EXPECT_EQ(CXML_Element::Parse("", 0), nullptr);
  // The cast selects the memory overload, since a bare nullptr converts to either pointer type.
  // The length of 10 makes the null pointer the only reason for an empty result.
  EXPECT_EQ(CXML_Element::Parse(static_cast<const void*>(nullptr), 10), nullptr);
  xmltest::MemoryFileRead empty("");
  EXPECT_EQ(CXML_Element::Parse(&empty), nullptr);
  EXPECT_EQ(CXML_Element::Parse(static_cast<IQV_FileRead*>(nullptr)), nullptr);
}

TEST(XmlParser, ReadsAcrossFileBlocksAsWithinOne) {
  // Moves the boundary of the first 32768-byte block through a start tag, a prefixed name,
  // attribute values, references and multi-byte characters.
  const std::string tail =
      "<ab:cd e:fg=\"v&amp;&#x41;\xC3\xA9\" h='\xF0\x9F\x98\x80'>t&lt;u\xE4\xB8\xAD&#66;</ab:cd>"
      "<!-- note --><x/></r>";
  // The tail is 81 bytes long. At shift 0 it starts exactly at offset 32768; at shift 79 only its
  // last two bytes fall into the second block. A shift of 81 would fit everything into one block
  // and break the read count below.
  for (int shift = 0; shift < 80; ++shift) {
    std::string text = "<r>" + std::string(32768 - 3 - shift, 'p') + tail;
    std::string fromBuffer = ParseDump(text);
    xmltest::MemoryFileRead file(text);
    std::string fromFile = xmltest::DumpAndDelete(CXML_Element::Parse(&file));
    // The in-memory parse sees the text as one piece, so it serves as the reference for the parse
    // by blocks.
    ASSERT_EQ(fromFile, fromBuffer) << "shift " << shift;
    ASSERT_EQ(file.m_Reads, 2);
  }
  // Comparing the two routes would not notice a mistake they share, so this pins the actual names
  // and values once.
  EXPECT_NE(ParseDump("<r>" + std::string(32700, 'p') + tail).find("ab:cd[e:fg=v&A\\u00E9,h=\\uD83D\\uDE00]"),
            std::string::npos);
}

TEST(XmlParser, FileReadFailureEndsTheInput) {
  // The first block ends within the run of spaces, which puts <b/> at offset 40007, well inside
  // the second block.
  std::string text = "<r><a/>" + std::string(40000, ' ') + "<b/></r>";
  xmltest::MemoryFileRead failing(text, 32768);
  // The tree built before the failed read is still returned, with r closed as if the input had
  // ended there.
  EXPECT_EQ(xmltest::DumpAndDelete(CXML_Element::Parse(&failing)), "r(a)");
  // The same bytes without the failure yield b as well, so its absence above comes from the
  // refused read.
  xmltest::MemoryFileRead whole(text);
  EXPECT_EQ(xmltest::DumpAndDelete(CXML_Element::Parse(&whole)), "r(a,b)");
}

TEST(XmlParser, NestingDepthIsBounded) {
  const int levels = 100000;
  std::string text;
  for (int i = 0; i < levels; ++i) text += "<a>";
  text += "deep";
  for (int i = 0; i < levels; ++i) text += "</a>";
  CXML_Element* root = CXML_Element::Parse(text.data(), text.size());
  ASSERT_NE(root, nullptr);
  // The root counts as level 1.
  int depth = 1;
  for (CXML_Element* e = root; e->ChildCount() > 0; e = e->GetChildElement(0)) {
    // The walk stops only at an element without children, so text attached at the deepest level
    // would fail here. Input beyond the bound must leave nothing in the tree.
    ASSERT_EQ(e->GetChildKind(0), CXML_Element::Element);
    ++depth;
  }
  EXPECT_EQ(depth, kXMLMaxNestingDepth);
  delete root;

  // Exactly at the bound everything is read.
  text.clear();
  for (int i = 0; i < kXMLMaxNestingDepth; ++i) text += "<a>";
  text += "deep";
  for (int i = 0; i < kXMLMaxNestingDepth; ++i) text += "</a>";
  root = CXML_Element::Parse(text.data(), text.size());
  ASSERT_NE(root, nullptr);
  CXML_Element* e = root;
  while (e->GetChildElement(0)) e = e->GetChildElement(0);
  // Dumps only the innermost element. It points into the tree, so this has to come before the
  // delete.
  EXPECT_EQ(xmltest::Dump(e), "a('deep')");
  delete root;
}

TEST(XmlParser, BlockReadersHandOutBlocks) {
  const uint8_t bytes[5] = {'<', 'r', '/', '>', ' '};
  CXML_DataBufAcc* buffer = CXML_DataBufAcc::Create(bytes, 5, nullptr);
  ASSERT_NE(buffer, nullptr);
  EXPECT_FALSE(buffer->IsEOF());
  EXPECT_TRUE(buffer->LoadNextBlock());
  // Compares pointers, not contents: the block is the caller's own array, which must outlive the
  // reader.
  EXPECT_EQ(buffer->GetBlockData(), bytes);
  EXPECT_EQ(buffer->GetBlockSize(), 5u);
  // Loading a block already moves the position to the block's end, so IsEOF turns true before the
  // data has been looked at.
  EXPECT_EQ(buffer->GetPosition(), 5);
  EXPECT_TRUE(buffer->IsEOF());
  EXPECT_FALSE(buffer->LoadNextBlock());
  EXPECT_EQ(buffer->ReadBlock(nullptr, 1), 0u);
  buffer->Release();

  xmltest::MemoryFileRead file(std::string(70000, 'z'));
  CXML_DataStmAcc* stream = CXML_DataStmAcc::Create(&file, nullptr);
  ASSERT_NE(stream, nullptr);
  // Pairs of block start and block size: 32768 + 32768 + 4464 = 70000, so the last block is a
  // short one.
  const int64_t expected[][2] = {{0, 32768}, {32768, 32768}, {65536, 4464}};
  for (const auto& block : expected) {
    ASSERT_TRUE(stream->LoadNextBlock());
    EXPECT_EQ(stream->GetBlockStart(), block[0]);
    EXPECT_EQ(stream->GetBlockSize(), static_cast<uint64_t>(block[1]));
    EXPECT_EQ(stream->GetPosition(), block[0] + block[1]);
    EXPECT_EQ(stream->GetBlockData()[0], 'z');
  }
  EXPECT_TRUE(stream->IsEOF());
  EXPECT_FALSE(stream->LoadNextBlock());
  stream->Release();
}

// Counts what goes through it, so a test can see that a parse takes all memory from it and gives
// all of it back.
struct CountingAllocator {
  // Must stay the first member: Of turns a pointer to this field into a pointer to the whole
  // struct.
  IQV_MemoryAllocator face;
  // Blocks handed out and not yet freed; zero again once everything has been returned.
  long live = 0;
  long total = 0;

  static CountingAllocator* Of(IQV_MemoryAllocator* self) {
    return reinterpret_cast<CountingAllocator*>(self);
  }
  CountingAllocator() {
    // Forwards to Alloc, which does the counting, so a block taken through the debug entry is
    // counted once.
    face.AllocDebug = [](IQV_MemoryAllocator* self, size_t size, const char*, int32_t) {
      return self->Alloc(self, size);
    };
    face.Alloc = [](IQV_MemoryAllocator* self, size_t size) -> void* {
      ++Of(self)->live;
      ++Of(self)->total;
      return std::malloc(size);
    };
    face.ReallocDebug = [](IQV_MemoryAllocator* self, void* p, size_t size, const char*, int32_t) {
      return self->Realloc(self, p, size);
    };
    face.Realloc = [](IQV_MemoryAllocator* self, void* p, size_t size) -> void* {
      // Reallocating null is a fresh allocation. Resizing an existing block leaves the number of
      // live blocks unchanged.
      if (!p) {
        ++Of(self)->live;
        ++Of(self)->total;
      }
      return std::realloc(p, size);
    };
    face.Free = [](IQV_MemoryAllocator* self, void* p) {
      // Freeing null is allowed and must not lower the count.
      if (p) --Of(self)->live;
      std::free(p);
    };
    face.manager = nullptr;
  }
};

TEST(XmlParser, ParseTakesAllMemoryFromTheAllocator) {
  CountingAllocator counter;
  const std::string text = "<a:r xmlns:a=\"u\" k='v'>t<b>&amp;</b><c/>x</a:r>";
  CXML_Element* root = CXML_Element::Parse(text.data(), text.size(), false, &counter.face);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(xmltest::Dump(root), "a:r[xmlns:a=u,k=v]('t',b('&'),c,'x')");
  CQV_ByteString written = root->Serialize();
  // Without this a parser that ignored the allocator would pass, because live would simply stay at
  // zero.
  EXPECT_GT(counter.total, 10);
  delete root;
  // The serialized string is still alive here, so the zero also shows that it holds no memory from
  // this allocator.
  EXPECT_EQ(counter.live, 0);

  xmltest::MemoryFileRead file(text);
  root = CXML_Element::Parse(&file, false, &counter.face);
  ASSERT_NE(root, nullptr);
  delete root;
  EXPECT_EQ(counter.live, 0);
}

}  // namespace
