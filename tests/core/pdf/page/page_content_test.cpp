// Page content: PDFs built here (one page, content given by each test) are opened with our
// parser and parsed into page objects; real files are held against mutool trace.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/pdf/colour/color_space.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/render_caches.h"
#include "core/pdf/font/font.h"
#include "core/pdf/font/font_builders.h"
#include "core/pdf/font/simple_font.h"
#include "core/pdf/image/image.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"
#include "core/pdf/page/page_services.h"
#include "tests/core/pdf/image/image_test_support.h"

namespace {

// A one-page PDF: object 3 is the page, objects 4... are extra (given in order); the page's
// entries are given whole (Contents, Resources, boxes).
Bytes MakePagePdf(const std::string& pageEntries, const std::vector<std::string>& extra) {
  // The buffer is built front to back because the cross-reference table needs the byte offset of
  // each object, which is read off the buffer's length as it grows.
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  // Appends one numbered object. Its number is the count of offsets after the push, so the first
  // body becomes "1 0 obj" at offset 9, right behind the nine header bytes.
  auto add = [&](const std::string& body) {
    // The offset must be taken before the body is appended, since the table points at the start of
    // "N 0 obj".
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  // The order of these three calls fixes the numbers that the bodies refer to: catalog 1, page
  // tree 2, page 3. An object added between them would break "2 0 R", "3 0 R" and the trailer's
  // /Root, and would shift the first extra away from number 4.
  add("<< /Type /Catalog /Pages 2 0 R >>");
  add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  add("<< /Type /Page /Parent 2 0 R " + pageEntries + " >>");
  for (const std::string& body : extra) add(body);
  // This is where the table starts, kept for startxref; after the next append the length would be
  // wrong.
  const size_t xref = out.size();
  // The count is one more than the objects written because entry 0, the head of the free list, is
  // part of the table. /Size in the trailer uses the same sum.
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t offset : offsets) {
    // A classic table entry is exactly 20 bytes: ten digits, a space, five digits, a space, "n", a
    // space and the newline. Readers may seek by that size, so the blank before the newline has to
    // stay.
    std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return ToBytes(out);
}

// Wraps data as a stream object body. /Length comes from the string's size, so data with NUL bytes
// works when the caller builds the string with an explicit length. The newline before "endstream"
// is not part of the length.
std::string Stream(const std::string& entries, const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " " + entries + " >>\nstream\n" + data + "\nendstream";
}

// The page of a one-page PDF whose content is object 4.
Bytes ContentPdf(const std::string& content, const std::string& resources = "",
                 const std::vector<std::string>& more = {}) {
  // The content goes first so that it becomes object 4, which /Contents names. The entries of more
  // follow from 5 on, so a test that passes one font or image refers to it as "5 0 R".
  std::vector<std::string> extra = {Stream("", content)};
  extra.insert(extra.end(), more.begin(), more.end());
  return MakePagePdf("/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << " + resources + " >>", extra);
}

// Opens a PDF and parses its first page in one step. file is declared before page so that the
// page, which was loaded from the document, is destroyed first.
struct ParsedPage {
  explicit ParsedPage(const Bytes& pdf, const RIRE_ParseSettings* options = nullptr) : file(pdf) {
    // A fatal ASSERT cannot be used in a constructor, as it returns a value. The failure is
    // recorded here and the early return leaves the page unloaded.
    EXPECT_NE(file.Document(), nullptr);
    if (!file.Document()) return;
    // Load has to come before ParseContent, since it ties the page to its dictionary. With options
    // left null the parser runs with its defaults, under which forms stay separate objects.
    page.Load(file.Document(), file.Document()->GetPage(0), 0);
    page.ParseContent(options, 0);
  }
  // Top-level objects in drawing order; the contents of forms are not entered. The pointers belong
  // to the page, so they must not outlive this struct.
  std::vector<RIRE_PageObject*> Objects() const {
    std::vector<RIRE_PageObject*> objects;
    // GetNextObject moves pos on by itself, which is why the loop has no step.
    for (CQV_ListPosition pos = page.GetFirstObjectPosition(); pos;)
      objects.push_back(page.GetNextObject(pos));
    return objects;
  }
  OpenedPdf file;
  RIRE_Page page;
};

// Fixture that brings up the engine with page content and font services. The order matters both
// ways: registration, engine, fonts going up, and fonts before the engine coming down.
class PageContentTest : public ImageEngineTest {
 protected:
  void SetUp() override {
    // Before the engine starts: its page module takes the services registered by then.
    RegisterPageContentServices();
    // The font services start on top of a running engine. A failure of the ASSERT below ends
    // SetUp, and the test body is then not run.
    ImageEngineTest::SetUp();
    ASSERT_TRUE(StartFontServices());
  }
  void TearDown() override {
    // Reverse of SetUp: fonts go while the engine they were started on is still there.
    StopFontServices();
    ImageEngineTest::TearDown();
  }
};

// No /Widths and no embedded font file, so advances come from the standard metrics of Helvetica.
// The expected positions in the text tests rest on that.
const char kHelvetica[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// Filters the page's own objects; text drawn inside a separate form object would not be found
// here.
std::vector<const RIRE_TextObject*> Texts(const ParsedPage& parsed) {
  std::vector<const RIRE_TextObject*> texts;
  for (RIRE_PageObject* object : parsed.Objects())
    if (object->m_Type == kPageObjectText) texts.push_back(static_cast<const RIRE_TextObject*>(object));
  return texts;
}

// Copies the offsets behind the first character. m_nChars counts kerning markers too, and the
// first character sits at 0 without an entry, so "[(AB) -250 (C)] TJ" has four codes and three
// positions. With fewer than two codes the array is not touched.
std::vector<float> Positions(const RIRE_TextObject* text) {
  if (text->m_nChars < 2) return {};
  return std::vector<float>(text->m_pPositions, text->m_pPositions + text->m_nChars - 1);
}

// Gives null both for a missing object and for one of another type, so one ASSERT_NE in a test
// covers both cases.
const RIRE_PathObject* AsPath(const RIRE_PageObject* object) {
  return object && object->m_Type == kPageObjectPath ? static_cast<const RIRE_PathObject*>(object) : nullptr;
}

}  // namespace

TEST_F(PageContentTest, OperatorsMakeTheExpectedObjects) {
  struct Case {
    const char* content;
    int objects;
    // Tells a parse that reached the end from one that gave up midway; the object count alone
    // would not show the difference.
    int parseState;
  };
  // The rows separate three outcomes. A wrong operand count for rg, m, K or c stops the parse and
  // keeps what was made before: "1 0 0 0 rg" leaves the first rectangle and drops the second.
  // Unknown words and stray delimiters are passed over. An unclosed string swallows the rest, so
  // nothing is drawn, yet the end is reached and the state is parsed. "n" ends a path without an
  // object, and a lone "0 0 m S" makes none either.
  const Case cases[] = {
      {"0 0 m 10 10 l S", 1, kParseStateParsed},
      {"0 0 10 10 re f 0 0 m 5 5 l n", 1, kParseStateParsed},
      {"0 0 10 10 re B", 1, kParseStateParsed},
      {"0 0 m S", 0, kParseStateParsed},
      {"q 1 0 0 rg 0 0 5 5 re f Q 0 0 5 5 re f", 2, kParseStateParsed},
      {"/Tag BMC EMC", 1, kParseStateParsed},                    // an empty object carries the marks
      {"/Tag BMC 0 0 5 5 re f EMC", 1, kParseStateParsed},       // no empty object beside the path
      {"foo bar 1 2 3 baz 0 0 5 5 re f", 1, kParseStateParsed},  // unknown operators are skipped
      {"BX 1 weird EX 0 0 5 5 re f", 1, kParseStateParsed},
      {"0 0 5 5 re f 1 0 0 0 rg 0 0 5 5 re f", 1, kParseStateStopped},  // stopped, not complete
      {"0 0 5 5 re f 1 m 0 0 5 5 re f", 1, kParseStateStopped},
      {"0 0 5 5 re f 0 0 1 K 0 0 5 5 re f", 1, kParseStateStopped},
      {"0 0 5 5 re f 0 0 m 1 1 1 1 1 c S", 1, kParseStateStopped},
      {"1 2 Tz 0 0 5 5 re f", 1, kParseStateParsed},  // a wrong count only skips Tz
      {"( unclosed string 0 0 5 5 re f", 0, kParseStateParsed},
      {"] >> } { ) 0 0 5 5 re f", 1, kParseStateParsed},
  };
  // Each row gets its own document, so no graphics state or mark carries over. EXPECT lets the
  // remaining rows run after a mismatch.
  for (const Case& c : cases) {
    ParsedPage parsed(ContentPdf(c.content));
    EXPECT_EQ(parsed.page.CountObjects(), c.objects) << c.content;
    EXPECT_EQ(parsed.page.GetParseState(), c.parseState) << c.content;
  }
}

TEST_F(PageContentTest, PathPointsFollowMoveToAndCloseRules) {
  {
    // Of two moves in a row the later one replaces the earlier. Two points remain, (10,10) and
    // (20,20); keeping the first move would give three and a start at 0.
    ParsedPage parsed(ContentPdf("0 0 m 10 10 m 20 20 l S"));
    const RIRE_PathObject* path = AsPath(parsed.page.GetObjectAt(0));
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->m_Path->GetPointCount(), 2);
    EXPECT_EQ(path->m_Path->GetPoints()[0].m_PointX, 10);
    EXPECT_EQ(path->m_Path->GetPoints()[0].m_Flag, kPathMoveTo);
  }
  {
    // Closing a path that has just one move adds a line point flagged as closing. That makes two
    // points, so the stroke yields an object, unlike "0 0 m S", which yields none.
    ParsedPage parsed(ContentPdf("5 6 m h S"));
    const RIRE_PathObject* path = AsPath(parsed.page.GetObjectAt(0));
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->m_Path->GetPointCount(), 2);
    EXPECT_EQ(path->m_Path->GetPoints()[1].m_Flag, kPathLineTo | kPathCloseFigure);
  }
  {
    // Seventeen numbers: the ring keeps sixteen and cm uses the last six.
    ParsedPage parsed(ContentPdf("9 9 9 9 9 9 9 9 9 9 9 2 0 0 2 10 20 cm 0 0 m 1 1 l S"));
    const RIRE_PathObject* path = AsPath(parsed.page.GetObjectAt(0));
    ASSERT_NE(path, nullptr);
    // Eleven nines and the six matrix values overflow the ring by one, so the oldest nine is
    // dropped and the values read still end at the newest. cm tolerates the surplus operands and
    // the result lands in the path's own matrix.
    EXPECT_EQ(path->m_Matrix.a, 2);
    EXPECT_EQ(path->m_Matrix.e, 10);
    EXPECT_EQ(path->m_Matrix.f, 20);
  }
}

TEST_F(PageContentTest, TokensSplitAtPdfWhitespaceAndDelimitersOnly) {
  struct Case {
    // A std::string and not a char pointer, because one row holds a NUL that would cut a C string
    // short.
    std::string content;
    int objects;
    const char* tag;  // the mark of the first object, when there is one
  };
  // NUL, FF, 0x80 and 0xFF separate tokens as space does.
  static const char kSeparated[] =
      "0\0"
      "0\f5\x80"
      "5\xffre f";
  // sizeof minus one drops the literal's terminator and keeps the NUL inside, so the bytes read as
  // "0 0 5 5 re f". The literals are cut in pieces where the next character could join the escape:
  // B is a hex digit, so "\x80BMC" in one piece would not mean 0x80 followed by BMC. In "/T#61g"
  // the escape 61 is the letter a, which gives "Tag".
  const Case cases[] = {
      {std::string(kSeparated, sizeof(kSeparated) - 1), 1, nullptr},
      // VT is a regular byte: "5\vre" is one unknown word, so no rectangle is drawn.
      {"0 0 5 5\vre f", 0, nullptr},
      {"0 0 5 5 re%comment\nf", 1, nullptr},
      {"0 0 5 5 re[]0 d{f}", 1, nullptr},
      {"/T#61g\x80"
       "BMC 0 0 5 5 re f EMC",
       1, "Tag"},
      {"/T#zzg BMC 0 0 5 5 re f EMC", 1, "T#zzg"},  // a #xx of non-digits stays as written
      {"/Ta#6 BMC 0 0 5 5 re f EMC", 1, "Ta#6"},    // as does one cut short by the name's end
  };
  for (const Case& c : cases) {
    ParsedPage parsed(ContentPdf(c.content));
    ASSERT_EQ(parsed.page.CountObjects(), c.objects) << c.content;
    // Rows without a tag check the object count alone; some of them have no object to look at.
    if (!c.tag) continue;
    const RIRE_PageObject* object = parsed.page.GetObjectAt(0);
    // The mark must exist before item 0 is read, and exactly one shows that BMC pushed a single
    // entry.
    ASSERT_EQ(object->m_ContentMark.CountItems(), 1) << c.content;
    EXPECT_TRUE(object->m_ContentMark.GetItem(0)->m_Tag.Equal(c.tag)) << c.content;
  }
}

TEST_F(PageContentTest, StrokeBoxesAndSharedStates) {
  // Two strokes of the same line with a fill colour change between them, so both the box of a thin
  // line and the sharing of state can be seen.
  ParsedPage parsed(ContentPdf("0 w 0 0 m 10 0 l S 0.5 g 0 0 m 10 0 l S"));
  ASSERT_EQ(parsed.page.CountObjects(), 2);
  const RIRE_PageObject* first = parsed.page.GetObjectAt(0);
  // A line width of 0 still gets a box with extent. The segment from (0,0) to (10,0) grows by half
  // a unit on every side, giving -0.5 to 10.5 across and -0.5 to 0.5 up; without that growth a
  // horizontal line would have a box of no height.
  EXPECT_FLOAT_EQ(first->m_Left, -0.5f);
  EXPECT_FLOAT_EQ(first->m_Right, 10.5f);
  EXPECT_FLOAT_EQ(first->m_Bottom, -0.5f);
  EXPECT_FLOAT_EQ(first->m_Top, 0.5f);
  const RIRE_PageObject* second = parsed.page.GetObjectAt(1);
  // The graph state is shared; the colour change went to a private copy.
  EXPECT_TRUE(first->m_GraphState == second->m_GraphState);
  EXPECT_FALSE(first->m_ColorState == second->m_ColorState);
  // The first object keeps its black fill although "0.5 g" came later. If the interpreter wrote
  // into the shared colour state, objects already made would change colour.
  EXPECT_EQ(first->m_ColorState->m_FillRGB, 0u);
  EXPECT_NE(second->m_ColorState->m_FillRGB, 0u);
}

TEST_F(PageContentTest, TokensInsideMarkedContentDictionaries) {
  // One property dictionary carries every token form at once: an escaped parenthesis, a hex string
  // with an odd digit count, nested arrays, balanced parentheses, octal and newline escapes, and
  // names with escapes. The second drawing uses the same array text as an operand.
  ParsedPage parsed(
      ContentPdf("/Span <</S (a\\)b) /H <41 4> /N [1 [2 3] 4] /O (x(y)z) /E (\\101\\n) /K#65y /A#20B /L "
                 "[/N#6fte /C#4]>> BDC "
                 "0 0 5 5 re f EMC "
                 "[1 [2 3] 4] 0 d 0 0 m 1 1 l S"));
  ASSERT_EQ(parsed.page.CountObjects(), 2);
  const RIRE_PageObject* marked = parsed.page.GetObjectAt(0);
  ASSERT_EQ(marked->m_ContentMark.CountItems(), 1);
  const RIRE_MarkEntry* entry = marked->m_ContentMark.GetItem(0);
  EXPECT_TRUE(entry->m_Tag.Equal("Span"));
  // An inline dictionary is held directly by the mark. The kind is checked first because m_pParam
  // is read as a dictionary right after.
  ASSERT_EQ(entry->m_ParamKind, kMarkParamDirectDict);
  RIRE_Dictionary* dict = entry->m_pParam->GetDict();
  EXPECT_TRUE(dict->GetString("S").Equal("a)b"));
  // White space inside a hex string is skipped and a missing last digit counts as 0: "41 4"
  // becomes 0x41 and 0x40, which are "A" and "@".
  EXPECT_TRUE(dict->GetString("H").Equal("A@"));
  EXPECT_TRUE(dict->GetString("O").Equal("x(y)z"));
  // The octal escape \101 is 65, the letter A, and \n is a line feed.
  EXPECT_TRUE(dict->GetString("E").Equal("A\n"));
  RIRE_Array* nested = dict->GetArray("N");
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->GetCount(), 3);  // arrays inside a property dictionary stay nested
  // Names inside containers are names like operands: #xx is its byte, a short escape stays.
  EXPECT_TRUE(dict->GetString("Key").Equal("A B"));
  RIRE_Array* names = dict->GetArray("L");
  ASSERT_NE(names, nullptr);
  ASSERT_EQ(names->GetCount(), 2);
  EXPECT_TRUE(names->GetString(0).Equal("Note"));
  EXPECT_TRUE(names->GetString(1).Equal("C#4"));
  // An operand array flattens its inner arrays: four dashes.
  const RIRE_PageObject* dashed = parsed.page.GetObjectAt(1);
  // "[1 [2 3] 4]" counts three items in the dictionary above and four here, since dash operands
  // are taken as one flat list.
  EXPECT_EQ(dashed->m_GraphState->m_DashCount, 4);
  // EMC has closed the mark, so nothing of /Span is left on the later path.
  EXPECT_EQ(dashed->m_ContentMark.CountItems(), 0);
}

TEST_F(PageContentTest, TokensCrossBlockBoundariesAndStreams) {
  // A comment that starts just before the first 20480-byte block ends runs into the next.
  std::string content(20475, ' ');
  // The percent sign is byte 20475, so the first block ends after "% 0 0". If the comment state
  // were lost there, the next block would start with "m 9 9 l S" and be run as operators.
  content += "% 0 0 m 9 9 l S\n0 0 m 1 1 l S 10 1";
  ParsedPage commented(
      MakePagePdf("/Contents [4 0 R 5 0 R]", {Stream("", content), Stream("", "0 m 20 20 l S")}));
  // The number pending at the end of one stream is flushed there: "10 1" and "0 m" do not join.
  EXPECT_EQ(commented.page.CountObjects(), 1);
  // Had the digits joined, "10 10 m 20 20 l S" would have drawn a second path and ended as parsed.
  // Split, the move has a wrong operand count and stops the parse after the one path.
  EXPECT_EQ(commented.page.GetParseState(), kParseStateStopped);

  // With 20478 blanks the digits "12" fill the first block and ".5" opens the second. A tokenizer
  // that ended the number at the block would not give 12.5.
  std::string numbers(20478, ' ');
  numbers += "12.5 0 m 20 20 l S";  // the first number spans the block boundary
  ParsedPage spanning(ContentPdf(numbers));
  const RIRE_PathObject* path = AsPath(spanning.page.GetObjectAt(0));
  ASSERT_NE(path, nullptr);
  EXPECT_FLOAT_EQ(path->m_Path->GetPoints()[0].m_PointX, 12.5f);
}

TEST_F(PageContentTest, PausingBetweenStreamsGivesTheSameObjects) {
  // Each entry becomes a content stream of its own, so a pause can fall at awkward points: inside
  // q and Q, between the points of a path, and within a text object. State held at those points
  // has to survive from one ContinueParse call to the next.
  const std::vector<std::string> ops = {"q",
                                        "2 0 0 2 5 5 cm",
                                        "0 0 m",
                                        "10 10 l",
                                        "S",
                                        "0 0 5 5 re",
                                        "W n",
                                        "1 0 0 rg",
                                        "0 0 8 8 re f",
                                        "Q",
                                        "0 0 3 3 re B",
                                        "BT",
                                        "/F1 10 Tf",
                                        "12 TL",
                                        "1 0 0 1 20 30 Tm",
                                        "[(AB) -250 (C)] TJ",
                                        "(D) '",
                                        "2 Tr",
                                        "(E) Tj",
                                        "ET"};
  std::string whole;
  std::vector<std::string> extra;
  std::string refs;
  for (size_t i = 0; i < ops.size(); ++i) {
    // The newline stands in for the stream boundary, which also separates tokens, so both
    // documents hold the same sequence of operators.
    whole += ops[i] + "\n";
    extra.push_back(Stream("", ops[i]));
    // Object 4 is the first extra, hence stream i is object i + 4.
    refs += std::to_string(i + 4) + " 0 R ";
  }
  // The font follows the twenty streams, which take objects 4 to 23, so it is number 24. It must
  // be pushed after the loop for that to hold.
  const std::string font = std::to_string(ops.size() + 4) + " 0 R";
  extra.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // The reference result: the same operators in one stream, parsed without a pause handler. The
  // font is object 5 here, behind the single content stream.
  ParsedPage once(
      ContentPdf(whole, "/Font << /F1 5 0 R >>", {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
  // Asks for a pause at every opportunity and counts how often it was asked. The comma expression
  // counts first and then returns 1.
  struct PauseAlways : IRIRE_PauseHandler {
    int pauses = 0;
    int32_t NeedToPauseNow() override { return ++pauses, 1; }
  } pause;
  OpenedPdf split(MakePagePdf(
      "/MediaBox [0 0 200 200] /Contents [" + refs + "] /Resources << /Font << /F1 " + font + " >> >>",
      extra));
  RIRE_Page page;
  page.Load(split.Document(), split.Document()->GetPage(0), 0);
  // StartParse prepares the parse and the loop below drives it. The bound of 100 rounds makes a
  // parse that does not advance fail at the state check instead of hanging.
  page.StartParse(nullptr, 0);
  int rounds = 0;
  while (page.GetParseState() == kParseStateParsing && rounds++ < 100) page.ContinueParse(&pause);
  // The handler is asked between streams and not after the last one: 20 streams give 19 questions.
  EXPECT_EQ(pause.pauses, static_cast<int>(ops.size()) - 1);
  ASSERT_EQ(page.GetParseState(), kParseStateParsed);
  // The counts must agree before the loop, which uses one index for both pages.
  ASSERT_EQ(page.CountObjects(), once.page.CountObjects());
  for (int i = 0; i < page.CountObjects(); ++i) {
    const RIRE_PageObject* a = page.GetObjectAt(i);
    const RIRE_PageObject* b = once.page.GetObjectAt(i);
    EXPECT_EQ(a->m_Type, b->m_Type);
    EXPECT_FLOAT_EQ(a->m_Left, b->m_Left);
    EXPECT_FLOAT_EQ(a->m_Right, b->m_Right);
    EXPECT_FLOAT_EQ(a->m_Bottom, b->m_Bottom);
    EXPECT_FLOAT_EQ(a->m_Top, b->m_Top);
    EXPECT_EQ(a->m_ColorState->m_FillRGB, b->m_ColorState->m_FillRGB);
    // An object without a clip has an empty handle, which is counted as zero paths so that it is
    // not dereferenced.
    EXPECT_EQ(a->m_ClipPath ? a->m_ClipPath->m_PathCount : 0, b->m_ClipPath ? b->m_ClipPath->m_PathCount : 0);
    if (a->m_Type != kPageObjectText) continue;
    const RIRE_TextObject* ta = static_cast<const RIRE_TextObject*>(a);
    const RIRE_TextObject* tb = static_cast<const RIRE_TextObject*>(b);
    EXPECT_FLOAT_EQ(ta->m_PosX, tb->m_PosX);
    EXPECT_FLOAT_EQ(ta->m_PosY, tb->m_PosY);
    // Exact comparison is meant here: both runs do the same arithmetic on the same operands, so
    // pausing must not change a single bit.
    EXPECT_EQ(Positions(ta), Positions(tb));
  }
  // One text object for each showing operator: TJ, the quote and Tj. This guards against both
  // parses agreeing on an empty result.
  EXPECT_EQ(Texts(once).size(), 3u);
}

TEST_F(PageContentTest, InlineAndXObjectImages) {
  // Two gray samples of one byte each, matching width 2 and height 1.
  const std::string image = Stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8",
      "\x10\x20");
  // The page draws an inline image, one named image twice and an inline mask. The first image
  // needs 2 x 2 samples of one byte, so its data length of 4 is known before any search for EI.
  // The literal is split after \x01 because E is a hex digit and would join the escape.
  ParsedPage parsed(
      ContentPdf("q 10 0 0 20 5 5 cm BI /#57 2 /H 2 /CS /G /BPC 8 ID \x01"
                 "EI\x03\x04 EI Q "
                 "/Im1 Do /Im1 Do BI /W 1 /H 1 /BPC 1 /IM true /F /AHx ID 8> EI",
                 "/XObject << /Im1 5 0 R >>", {image}));
  ASSERT_EQ(parsed.page.CountObjects(), 4);
  auto objects = parsed.Objects();
  for (RIRE_PageObject* object : objects) EXPECT_EQ(object->m_Type, kPageObjectImage);
  const RIRE_ImageObject* inlineImage = static_cast<RIRE_ImageObject*>(objects[0]);
  // Images fill the unit square, which the matrix "10 0 0 20 5 5" maps to 5 to 15 across and 5 to
  // 25 up.
  EXPECT_FLOAT_EQ(inlineImage->m_Right, 15);
  EXPECT_FLOAT_EQ(inlineImage->m_Top, 25);
  ASSERT_NE(inlineImage->GetImage(), nullptr);
  // The known-size data keeps its "EI" bytes.
  EXPECT_EQ(inlineImage->GetImage()->GetStream()->GetRawSize(), 4u);
  EXPECT_EQ(inlineImage->GetImage()->GetWidth(), 2);  // its key written /#57, an escaped W
  // The same image name twice: two objects, one shared image.
  EXPECT_EQ(static_cast<RIRE_ImageObject*>(objects[1])->GetImage(),
            static_cast<RIRE_ImageObject*>(objects[2])->GetImage());
  // The mask has a hex filter and so no plain data size to count; its abbreviated keys /IM and /F
  // have to be understood as well.
  EXPECT_TRUE(static_cast<RIRE_ImageObject*>(objects[3])->GetImage()->IsMask());
}

TEST_F(PageContentTest, EIInsideFlateInlineImageDataDoesNotEndTheImage) {
  // zlib's framing around one stored block of the 8 gray samples " EI \1\2\3\4" (made with
  // Python's zlib): the data itself holds "EI" between white space.
  static const char kFlate[] = "\x78\x01\x01\x08\x00\xf7\xff\x20\x45\x49\x20\x01\x02\x03\x04\x05\x55\x00\xd9";
  // The data holds NUL bytes, so the string is built with its length, less the terminator. The
  // rectangle after EI shows whether the interpreter picks up at the right byte.
  const std::string content =
      "BI /W 8 /H 1 /CS /G /BPC 8 /F /Fl ID " + std::string(kFlate, sizeof(kFlate) - 1) + "\nEI 0 0 5 5 re f";
  ParsedPage parsed(ContentPdf(content));
  EXPECT_EQ(parsed.page.GetParseState(), kParseStateParsed);
  const auto objects = parsed.Objects();
  // An image ended at the inner "EI" would hand the remaining compressed bytes to the interpreter
  // as operators, which the object count, the types and the raw size below would show.
  ASSERT_EQ(objects.size(), 2u);
  ASSERT_EQ(objects[0]->m_Type, kPageObjectImage);
  EXPECT_EQ(objects[1]->m_Type, kPageObjectPath);
  const RIRE_Image* image = static_cast<RIRE_ImageObject*>(objects[0])->GetImage();
  ASSERT_NE(image, nullptr);
  // All 19 compressed bytes belong to the image, checksum included, while the newline before EI
  // does not. Stopping at the first " EI " would leave about seven.
  EXPECT_EQ(image->GetStream()->GetRawSize(), sizeof(kFlate) - 1);
  EXPECT_EQ(image->GetWidth(), 8);
}

TEST_F(PageContentTest, FormsNestAndAreBounded) {
  // The form's own resources name object 5, the form itself, so each run of its content draws it
  // again. The rectangle is larger than the BBox so that the clip can be told from the path.
  const std::string form = Stream(
      "/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Matrix [1 0 0 1 10 0] "
      "/Resources << /XObject << /Me 5 0 R >> >>",
      "0 0 100 100 re f /Me Do");
  const Bytes pdf = ContentPdf("/F1 Do", "/XObject << /F1 5 0 R >>", {form});
  {
    // With default settings a Do on a form adds one form object to the page, and its content stays
    // in the form's own list.
    ParsedPage separate(pdf);
    ASSERT_EQ(separate.page.GetParseState(), kParseStateParsed);
    ASSERT_EQ(separate.page.CountObjects(), 1);
    const RIRE_PageObject* object = separate.page.GetObjectAt(0);
    ASSERT_EQ(object->m_Type, kPageObjectForm);
    // Inside the form, its own content is clipped to the BBox through the form's matrix.
    const RIRE_PageObject* drawn = static_cast<const RIRE_FormObject*>(object)->m_pForm->GetObjectAt(0);
    ASSERT_NE(drawn, nullptr);
    ASSERT_TRUE(drawn->m_ClipPath);
    const CQV_FloatRect box = drawn->m_ClipPath.ComputeClipBox();
    // The BBox runs from 0 to 50 and the matrix shifts it by 10, which gives 10 to 60.
    EXPECT_FLOAT_EQ(box.left, 10);
    EXPECT_FLOAT_EQ(box.right, 60);
    // A form that draws itself ends at the nesting bound instead of looping.
    int depth = 0;
    // Walks down the chain of nested forms. f is replaced inside the body and becomes null once a
    // level holds no inner form; depth counts the levels passed.
    for (const RIRE_FormObject* f = static_cast<const RIRE_FormObject*>(object); f; ++depth) {
      ASSERT_NE(f->m_pForm, nullptr);
      // Each level holds its rectangle and the next form, except the deepest, where the Do is
      // refused and the rectangle stands alone.
      ASSERT_EQ(f->m_pForm->CountObjects(), depth < kMaxContentLevel - 1 ? 2 : 1);
      const RIRE_PageObject* inner = f->m_pForm->GetObjectAt(1);
      f = inner && inner->m_Type == kPageObjectForm ? static_cast<const RIRE_FormObject*>(inner) : nullptr;
    }
    EXPECT_EQ(depth, kMaxContentLevel);
    // A clone has a form of its own with the same two objects, so deleting it leaves the page's
    // object usable. The test owns the clone and must delete it.
    RIRE_PageObject* clone = object->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(static_cast<RIRE_FormObject*>(clone)->m_pForm,
              static_cast<const RIRE_FormObject*>(object)->m_pForm);
    EXPECT_EQ(static_cast<RIRE_FormObject*>(clone)->m_pForm->CountObjects(), 2);
    delete clone;
  }
  {
    RIRE_ParseSettings inlineForms;
    // In this mode the content of forms is put straight into the page's list, with no form objects
    // around it.
    inlineForms.m_bSeparateForms = 0;
    ParsedPage merged(pdf, &inlineForms);
    // One rectangle for each nesting level, so the same bound shows up as the page's object count.
    ASSERT_EQ(merged.page.CountObjects(), kMaxContentLevel);
    const RIRE_PageObject* first = merged.page.GetObjectAt(0);
    ASSERT_EQ(first->m_Type, kPageObjectPath);
    EXPECT_FLOAT_EQ(first->m_Left, 10);  // the form's matrix applies
    ASSERT_TRUE(first->m_ClipPath);
    const CQV_FloatRect clip = first->m_ClipPath.ComputeClipBox();
    EXPECT_FLOAT_EQ(clip.left, 10);
    EXPECT_FLOAT_EQ(clip.right, 60);  // clipped to the transformed BBox
  }
}

TEST_F(PageContentTest, ExtGStateAndResources) {
  // "/Missing gs" names no entry and is passed over, so the third rectangle is still drawn. G1 and
  // G2 are applied in turn without q and Q.
  const Bytes pdf = ContentPdf(
      "/G1 gs 0 0 5 5 re f /G2 gs 0 0 5 5 re f /Missing gs /DeviceRGB cs 0.5 0.5 0.5 sc 0 0 5 5 re f",
      "/ExtGState << /G1 << /BM /ColorDodge /CA 2 /ca 0.5 /LW 3 /OP true /TR /Identity /TR2 /Default >> "
      "/G2 << /BM [/Multiply /Screen] /OP false /op true /D [[2 1] 0] >> >> "
      "/ColorSpace << /DefaultRGB /DeviceGray >>");
  ParsedPage parsed(pdf);
  ASSERT_EQ(parsed.page.CountObjects(), 3);
  const RIRE_GeneralParams* g1 = parsed.page.GetObjectAt(0)->m_GeneralState.Get();
  EXPECT_EQ(g1->m_BlendType, 6);
  // /CA 2 is out of range and is held to 1.
  EXPECT_EQ(g1->m_StrokeAlpha, 1);
  EXPECT_EQ(g1->m_FillAlpha, 0.5f);
  EXPECT_EQ(g1->m_StrokeOP, 1);
  // G1 has /OP but no /op, so the stroke setting also serves for fills. G2 gives both, and there
  // they stay apart.
  EXPECT_EQ(g1->m_FillOP, 1);
  // When /TR and /TR2 are both present, /TR2 is the one kept.
  EXPECT_TRUE(g1->m_pTransferObject->GetString().Equal("Default"));
  EXPECT_EQ(parsed.page.GetObjectAt(0)->m_GraphState->m_LineWidth, 3);
  const RIRE_GeneralParams* g2 = parsed.page.GetObjectAt(1)->m_GeneralState.Get();
  // /BM may be an array of names; the first, Multiply, is taken.
  EXPECT_EQ(g2->m_BlendType, 1);
  EXPECT_EQ(g2->m_StrokeOP, 0);
  EXPECT_EQ(g2->m_FillOP, 1);
  // In "[[2 1] 0]" the inner array holds the dashes, two of them, and the 0 is the phase and is
  // not counted.
  EXPECT_EQ(parsed.page.GetObjectAt(1)->m_GraphState->m_DashCount, 2);
  // The page gathers these flags from the states used while parsing, so they are known without
  // walking the objects again.
  EXPECT_TRUE(parsed.page.m_bBlend);
  EXPECT_TRUE(parsed.page.m_bOverprint);
  // DefaultRGB replaces DeviceRGB: the fill colour is grey with one component.
  const RIRE_ColorParams* colour = parsed.page.GetObjectAt(2)->m_ColorState.Get();
  EXPECT_EQ(colour->m_FillColor.GetColorSpace()->GetFamily(), kColorSpaceDeviceGray);
}

TEST_F(PageContentTest, PageBoxesRotationAndGroups) {
  struct Case {
    std::string entries;
    // Quarter turns from 0 to 3, after the angle is reduced.
    int rotation;
    float width, height;
    int flags;
  };
  // Rotation is divided by 90 and wrapped: 270 and -90 both give 3, 450 gives 1, and 45 gives 0.
  // Odd turns swap width and height. A crop box reaching beyond the media box is cut to it, an
  // empty one is ignored, and a page without boxes is 612 by 792. A transparency group with /K
  // turns the flags from 0x200 into 0x700.
  const Case cases[] = {
      {"/MediaBox [0 0 100 200] /Rotate 270", 3, 200, 100, 0x200},
      {"/MediaBox [0 0 100 200] /Rotate -90", 3, 200, 100, 0x200},
      {"/MediaBox [0 0 100 200] /Rotate 450", 1, 200, 100, 0x200},
      {"/MediaBox [0 0 100 200] /Rotate 45", 0, 100, 200, 0x200},
      {"/MediaBox [0 0 100 200] /CropBox [-10 -10 300 300]", 0, 100, 200, 0x200},
      {"/MediaBox [0 0 100 200] /CropBox [0 0 0 0]", 0, 100, 200, 0x200},
      {"", 0, 612, 792, 0x200},
      {"/MediaBox [0 0 10 10] /Group << /S /Transparency /K true >>", 0, 10, 10, 0x700},
  };
  for (const Case& c : cases) {
    OpenedPdf file(MakePagePdf(c.entries, {}));
    ASSERT_NE(file.Document(), nullptr);
    RIRE_Page page;
    // Boxes, rotation and group flags are ready after Load, so they are checked before any content
    // is parsed.
    page.Load(file.Document(), file.Document()->GetPage(0), 0);
    EXPECT_EQ(page.m_Rotation, c.rotation) << c.entries;
    EXPECT_EQ(page.m_PageWidth, c.width) << c.entries;
    EXPECT_EQ(page.m_PageHeight, c.height) << c.entries;
    EXPECT_EQ(page.m_Transparency, c.flags) << c.entries;
    // These pages have no /Contents at all; parsing them must still end as parsed and not stay
    // pending.
    page.ParseContent(nullptr, 0);
    EXPECT_EQ(page.GetParseState(), kParseStateParsed);
  }
}

// Real files: every page parses, and the paths we make agree with mutool trace's in number and
// in their first point.
namespace {

// Filled or stroked paths of mutool's trace with two points or more: a path of one point draws
// nothing and our interpreter makes no object of it.
int CountTracePaths(const std::string& trace) {
  // A line scanner for the trace, which puts each element on a line of its own. points belongs to
  // the path being read and starts again at every opening tag.
  int count = 0, points = 0;
  bool inside = false;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    // The opening tags cannot match a closing one, because "</fill_path" has a slash behind the
    // bracket.
    if (line.find("<fill_path") != std::string::npos || line.find("<stroke_path") != std::string::npos) {
      inside = true;
      points = 0;
    } else if (inside &&
               (line.find("<moveto") != std::string::npos || line.find("<lineto") != std::string::npos ||
                line.find("<curveto") != std::string::npos)) {
      ++points;
    } else if (line.find("</fill_path") != std::string::npos ||
               line.find("</stroke_path") != std::string::npos) {
      // A move and a line count as 2 and pass; a lone move counts as 1 and does not. Close
      // elements are not points.
      if (points >= 2) ++count;
      inside = false;
    }
  }
  return count;
}

// Counts painting steps and not objects, because mutool lists a fill and a stroke apart: a path
// painted with B adds 2, one painted with f or S adds 1.
int CountOurPaths(const RIRE_ContentOwner& owner) {
  int count = 0;
  for (CQV_ListPosition pos = owner.GetFirstObjectPosition(); pos;) {
    const RIRE_PageObject* object = owner.GetNextObject(pos);
    if (object->m_Type == kPageObjectPath) {
      const RIRE_PathObject* path = static_cast<const RIRE_PathObject*>(object);
      count += (path->m_FillType ? 1 : 0) + (path->m_bStroke ? 1 : 0);
    } else if (object->m_Type == kPageObjectForm) {
      // Forms are entered at every depth, since the trace shows what they draw in line.
      count += CountOurPaths(*static_cast<const RIRE_FormObject*>(object)->m_pForm);
    }
  }
  return count;
}

// Glyph origins: ours from each text object's positions through its text matrix (and the
// matrices of the forms around it), mutool's from the glyphs of its filled, stroked and invisible
// text, mapped from its device space back to the page's user space.
struct Point {
  double x, y;
};

// Appends glyph origins in drawing order. outer maps the owner's space to the page, so the caller
// starts with the identity and each form adds its own matrix on the way down.
void CollectOurGlyphs(const RIRE_ContentOwner& owner, const CQV_Matrix& outer, std::vector<Point>& out) {
  for (CQV_ListPosition pos = owner.GetFirstObjectPosition(); pos;) {
    const RIRE_PageObject* object = owner.GetNextObject(pos);
    if (object->m_Type == kPageObjectForm) {
      const RIRE_FormObject* form = static_cast<const RIRE_FormObject*>(object);
      CQV_Matrix matrix = form->m_Matrix;
      // The form's matrix acts first and outer after it; the other order would misplace nested
      // forms that scale or rotate.
      matrix.Concat(outer);
      CollectOurGlyphs(*form->m_pForm, matrix, out);
      continue;
    }
    if (object->m_Type != kPageObjectText) continue;
    const RIRE_TextObject* text = static_cast<const RIRE_TextObject*>(object);
    CQV_Matrix matrix;
    text->GetTextMatrix(matrix);
    matrix.Concat(outer);
    const bool vertical = text->m_TextState->m_pFont && text->m_TextState->m_pFont->IsVertical();
    for (int32_t i = 0; i < text->m_nChars; ++i) {
      // A marker is no glyph: its position slot holds the kerning amount. In {6.67, -250, 15.84}
      // the -250 would otherwise be taken for an offset.
      if (i > 0 && text->CodeAt(i) == kTextKerningMarker) continue;
      // Character i has its offset at i - 1, as the first one sits at the origin of the run.
      const float offset = i > 0 ? text->m_pPositions[i - 1] : 0;
      // In vertical writing the offsets run along y, so they go to the other coordinate before the
      // matrix is applied.
      float x = vertical ? 0 : offset, y = vertical ? offset : 0;
      matrix.TransformPoint(x, y);
      out.push_back({x, y});
    }
  }
}

// Reads one numeric attribute, or 0 when it is absent. The blank in front of the name keeps "x"
// from matching the end of a longer attribute name, and atof stops at the closing quote.
double Attribute(const std::string& line, const char* name) {
  const std::string key = std::string(" ") + name + "=\"";
  const size_t at = line.find(key);
  return at == std::string::npos ? 0 : std::atof(line.c_str() + at + key.size());
}

// Reads a list of numbers from one attribute. An absent attribute gives an empty list, so callers
// check the size before they index it.
std::vector<double> Numbers(const std::string& line, const char* name) {
  const std::string key = std::string(" ") + name + "=\"";
  const size_t at = line.find(key);
  std::vector<double> values;
  if (at == std::string::npos) return values;
  // The text is cut at the closing quote so that reading cannot run on into the next attribute.
  std::istringstream in(line.substr(at + key.size(), line.find('"', at + key.size()) - at - key.size()));
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// mutool draws a fill-and-stroke text twice (fill_text, then stroke_text); our one object
// stands for both, so a stroke right after a fill of the same glyphs is not counted again.
std::vector<Point> TraceGlyphs(const std::string& trace) {
  std::vector<Point> out;
  std::istringstream lines(trace);
  // transform belongs to the text element being read. x0 and y1 are the left and top edges of the
  // media box, needed to undo mutool's device space, whose y runs down from the top.
  std::vector<double> transform;
  double x0 = 0, y1 = 0;
  bool counting = false;
  // Name of the text element that closed last, or empty once some other element has come between.
  std::string previous;
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find_first_not_of(' ');
    // With the indentation gone, rfind(prefix, 0) == 0 is a plain "starts with" test. A blank line
    // keeps start at 0 to avoid an out-of-range substr.
    const std::string tag = line.substr(start == std::string::npos ? 0 : start);
    if (tag.rfind("<page ", 0) == 0) {
      const std::vector<double> box = Numbers(line, "mediabox");
      if (box.size() == 4) x0 = box[0], y1 = box[3];
    } else if (tag.rfind("<fill_text", 0) == 0 || tag.rfind("<ignore_text", 0) == 0 ||
               (tag.rfind("<stroke_text", 0) == 0 && previous != "fill_text")) {
      counting = true;
      // A list without six numbers makes the glyph branch below skip this element's glyphs, so the
      // matrix is not indexed past its end.
      transform = Numbers(line, "transform");
    } else if (tag.rfind("</fill_text", 0) == 0 || tag.rfind("</stroke_text", 0) == 0 ||
               tag.rfind("</ignore_text", 0) == 0) {
      counting = false;
      // "</fill_text>" yields "fill_text": two characters are skipped and the text runs up to the
      // bracket.
      previous = tag.substr(2, tag.find('>') - 2);
      continue;
    } else if (counting && tag.rfind("<g ", 0) == 0 && transform.size() == 6 &&
               line.find(" glyph=") != std::string::npos) {  // the rest of a ligature's text has no glyph
      const double gx = Attribute(line, "x"), gy = Attribute(line, "y");
      // Glyph position through the element's matrix into device space. The push below flips it:
      // with a media box from 0 to 200, a device point (20, 170) becomes (20, 30) on the page.
      const double dx = transform[0] * gx + transform[2] * gy + transform[4];
      const double dy = transform[1] * gx + transform[3] * gy + transform[5];
      out.push_back({dx + x0, y1 - dy});
    }
    // Any other opening tag outside a counted text breaks the fill-then-stroke pair, so a
    // stroke_text that comes later is counted in its own right.
    if (!counting && tag.rfind("<", 0) == 0 && tag.rfind("</", 0) != 0) previous.clear();
  }
  return out;
}

// Every page parses to "parsed", with mutool's path count and glyph origins (within tolerance).
// Glyph widths are whole thousandths of an em, as the font layer keeps them: a file whose
// Widths hold fractions (pgfmanual's 555.6) drifts by up to 0.0005 em a glyph along a run.
void CheckAgainstMutool(const std::string& name, double tolerance) {
  Bytes bytes = ReadFileBytes(name);
  OpenedPdf file(bytes);
  ASSERT_NE(file.Document(), nullptr) << name;
  const int pages = file.Document()->GetPageCount();
  ASSERT_GT(pages, 0) << name;
  for (int i = 0; i < pages; ++i) {
    RIRE_Page page;
    page.Load(file.Document(), file.Document()->GetPage(i), 0);
    page.ParseContent(nullptr, 0);
    // A failed ASSERT leaves this helper and not the whole test, so the caller still goes on to
    // its next file.
    ASSERT_EQ(page.GetParseState(), kParseStateParsed) << name << " page " << i + 1;
    int status = 0;
    // mutool numbers pages from 1, our loop from 0. Its error output is dropped so that warnings
    // do not mix with the trace.
    const Bytes bytesOut =
        RunCommand("mutool trace " + name + " " + std::to_string(i + 1) + " 2>/dev/null", &status);
    const std::string trace(bytesOut.begin(), bytesOut.end());
    EXPECT_EQ(CountOurPaths(page), CountTracePaths(trace)) << name << " page " << i + 1;
    std::vector<Point> ours;
    CollectOurGlyphs(page, CQV_Matrix(), ours);
    const std::vector<Point> theirs = TraceGlyphs(trace);
    EXPECT_EQ(ours.size(), theirs.size()) << name << " page " << i + 1;
    // Glyphs are compared by index, so both sides must list them in the same drawing order. The
    // shorter length bounds the loop when the counts differ, which has been reported just above.
    for (size_t g = 0; g < std::min(ours.size(), theirs.size()); ++g) {
      if (std::fabs(ours[g].x - theirs[g].x) > tolerance || std::fabs(ours[g].y - theirs[g].y) > tolerance) {
        ADD_FAILURE() << name << " page " << i + 1 << " glyph " << g << ": ours " << ours[g].x << ","
                      << ours[g].y << " mutool " << theirs[g].x << "," << theirs[g].y;
        // One report for a page is enough, as a shifted run would fail again at each glyph after
        // it.
        break;
      }
    }
  }
}

}  // namespace

TEST_F(PageContentTest, RealFilesParseAndPathCountsAndGlyphOriginsMatchMutool) {
  // Without the tool the test ends here and checks nothing.
  if (!RequireTool("mutool", "mupdf-tools")) return;
  const std::string bench = "/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf";
  TestTempDir dir;
  std::vector<std::string> files;
  if (std::filesystem::exists(bench)) {
    // A slice of the large document keeps the test short; the benchmark parses it whole.
    int status = 0;
    RunCommand("qpdf --empty --pages " + bench + " 1-40 -- " + dir.File("slice.pdf"), &status);
    if (status == 0) files.push_back(dir.File("slice.pdf"));
    // The second file has the same forty pages in another container: objects packed into object
    // streams, stream data not compressed. It is made from the slice, so that must come first.
    RunCommand("qpdf --object-streams=generate --compress-streams=n " + dir.File("slice.pdf") + " " +
                   dir.File("slice_plain.pdf"),
               &status);
    if (status == 0) files.push_back(dir.File("slice_plain.pdf"));
  }
  ASSERT_FALSE(files.empty()) << "install texlive-pictures-doc for the real-file check";
  // The tolerance is wider than the workbook's 0.01 because of the width rounding described at
  // CheckAgainstMutool.
  for (const std::string& name : files) CheckAgainstMutool(name, 0.05);
}

// Text: runs laid out with the font's codes and widths (Helvetica's standard metrics: A and B
// 667, C 722, space 278).
TEST_F(PageContentTest, TextRunsTakeTheFontsCodesWidthsAndKerning) {
  struct Case {
    const char* content;
    // Codes as stored, with the kerning marker between the strings of a TJ; positions has one
    // entry less.
    std::vector<uint32_t> codes;
    std::vector<float> positions;
  };
  const uint32_t kMark = kTextKerningMarker;
  // At size 10, A and B advance 6.67 each and end at 13.34. Kerning of -250 thousandths adds 2.5,
  // which puts C at 15.84. Strings with no number between them still get a marker, with value 0.
  // Word spacing counts after the space: 6.67 + 2.78 + 5 = 14.45. Character spacing follows each
  // glyph: 6.67 + 1 = 7.67.
  const Case cases[] = {
      {"BT /F1 10 Tf [(AB) -250 (C)] TJ ET", {'A', 'B', kMark, 'C'}, {6.67f, -250, 15.84f}},
      {"BT /F1 10 Tf [(AB) (C)] TJ ET", {'A', 'B', kMark, 'C'}, {6.67f, 0, 13.34f}},
      {"BT /F1 10 Tf (A) Tj ET", {'A'}, {}},
      {"BT /F1 10 Tf 5 Tw (A B) Tj ET", {'A', ' ', 'B'}, {6.67f, 14.45f}},  // word spacing after a space
      {"BT /F1 10 Tf 1 Tc 5 Tw (AB) Tj ET", {'A', 'B'}, {7.67f}},
      {"BT /F9 10 Tf (AB) Tj ET", {'A', 'B'}, {6.67f}},  // a missing font shows in Helvetica
  };
  for (const Case& c : cases) {
    ParsedPage parsed(ContentPdf(c.content, "/Font << /F1 5 0 R >>", {kHelvetica}));
    const std::vector<const RIRE_TextObject*> texts = Texts(parsed);
    ASSERT_EQ(texts.size(), 1u) << c.content << " state " << parsed.page.GetParseState() << " objects "
                                << parsed.page.CountObjects();
    const RIRE_TextObject* text = texts[0];
    // The count is asserted before the loop, which reads the codes by index.
    ASSERT_EQ(text->m_nChars, static_cast<int32_t>(c.codes.size())) << c.content;
    for (size_t i = 0; i < c.codes.size(); ++i)
      EXPECT_EQ(text->CodeAt(static_cast<int32_t>(i)), c.codes[i]) << c.content;
    const std::vector<float> positions = Positions(text);
    ASSERT_EQ(positions.size(), c.positions.size()) << c.content;
    for (size_t i = 0; i < positions.size(); ++i)
      EXPECT_NEAR(positions[i], c.positions[i], 1e-3) << c.content;
    EXPECT_EQ(text->m_TextState->m_pFont->GetBaseFont(), "Helvetica") << c.content;
  }
  {
    // At size 12 and horizontal scale 50, 1000 of kerning moves what follows 6 units closer.
    ParsedPage kerned(
        ContentPdf("BT /F1 12 Tf 50 Tz [(A) 1000 (B)] TJ (C) Tj ET", "/Font << /F1 5 0 R >>", {kHelvetica}));
    ParsedPage plain(
        ContentPdf("BT /F1 12 Tf 50 Tz [(A) (B)] TJ (C) Tj ET", "/Font << /F1 5 0 R >>", {kHelvetica}));
    // The TJ and the Tj each make an object. The second one shows where the first left the text
    // position.
    ASSERT_EQ(Texts(kerned).size(), 2u);
    ASSERT_EQ(Texts(plain).size(), 2u);
    // 1000 thousandths of size 12 is 12 units, and the horizontal scale of 50 percent halves it to
    // 6. Without kerning C starts at 0.5 x 12 x 1.334 = 8.004, with it at 2.004.
    EXPECT_NEAR(Texts(plain)[1]->m_PosX - Texts(kerned)[1]->m_PosX, 6, 1e-3);
    EXPECT_NEAR(Texts(plain)[1]->m_PosX, 0.5f * 12 * (0.667f + 0.667f), 1e-3);
  }
  {
    // Stroking render modes grow the box by half the line width on each side.
    ParsedPage filled(ContentPdf("4 w BT /F1 10 Tf (A) Tj ET", "/Font << /F1 5 0 R >>", {kHelvetica}));
    ParsedPage stroked(ContentPdf("4 w BT /F1 10 Tf 2 Tr (A) Tj ET", "/Font << /F1 5 0 R >>", {kHelvetica}));
    ASSERT_EQ(Texts(filled).size(), 1u);
    ASSERT_EQ(Texts(stroked).size(), 1u);
    // The line width is 4, so each side moves out by 2. Mode 0 in the filled page ignores the
    // width, which makes it the baseline.
    EXPECT_NEAR(Texts(filled)[0]->m_Left - Texts(stroked)[0]->m_Left, 2, 1e-3);
    EXPECT_NEAR(Texts(stroked)[0]->m_Right - Texts(filled)[0]->m_Right, 2, 1e-3);
    EXPECT_NEAR(Texts(stroked)[0]->m_Top - Texts(filled)[0]->m_Top, 2, 1e-3);
  }
}

TEST_F(PageContentTest, TextObjectsAreRebuiltMovedAndMeasured) {
  ParsedPage parsed(ContentPdf("BT /F1 10 Tf 1 0 0 1 20 30 Tm [(AA) 100 (A)] TJ ET", "/Font << /F1 5 0 R >>",
                               {kHelvetica}));
  ASSERT_EQ(Texts(parsed).size(), 1u);
  // The helper hands out const pointers; this test changes the object in place, which the page
  // still owns.
  RIRE_TextObject* text = const_cast<RIRE_TextObject*>(Texts(parsed)[0]);
  // Three real glyphs, while m_nChars is 4 with the marker.
  EXPECT_EQ(text->CountChars(), 3);
  float pos[6] = {};
  // Writes a start and an end for each real glyph, so the buffer needs twice CountChars() floats.
  // The third A starts at 13.34 less 1.0 of kerning, 12.34, and ends at 19.01.
  text->CalcCharPos(pos);
  const float expected[6] = {0, 6.67f, 6.67f, 13.34f, 12.34f, 19.01f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(pos[i], expected[i], 1e-3) << i;
  // Real glyphs are counted past the marker; the same glyph's box sits at each offset.
  const CQV_FloatRect first = text->GetCharRect(0);
  EXPECT_GT(first.right, first.left);
  EXPECT_GT(first.top, first.bottom);
  EXPECT_NEAR(text->GetCharRect(1).left - first.left, 6.67f, 1e-3);
  EXPECT_NEAR(text->GetCharRect(2).right - first.right, 12.34f, 1e-3);
  EXPECT_FLOAT_EQ(text->GetCharRect(2).top, first.top);
  EXPECT_EQ(text->GetCharRect(3).right, 0);  // no fourth glyph
  const float left = text->m_Left, bottom = text->m_Bottom;
  // The run was placed at (20, 30), so the box moves by 5 and 10. The old edges have to be saved
  // before the call.
  text->SetPosition(25, 40);
  EXPECT_FLOAT_EQ(text->m_Left, left + 5);
  EXPECT_FLOAT_EQ(text->m_Bottom, bottom + 10);
  // New codes arrive with a position of 0, and the object computes its own: C ends up at the
  // advance of A, 6.67.
  const uint32_t codes[2] = {'A', 'C'};
  const float positions[1] = {0};
  text->SetData(2, codes, positions, 0, 0);
  ASSERT_EQ(text->m_nChars, 2);
  EXPECT_NEAR(text->m_pPositions[0], 6.67f, 1e-3) << "laid out again";
  // Clearing resets the box along with the codes, so the old extent does not linger.
  text->SetEmpty();
  EXPECT_EQ(text->m_nChars, 0);
  EXPECT_FLOAT_EQ(text->m_Left, 0);
  EXPECT_FLOAT_EQ(text->m_Right, 0);
}

TEST_F(PageContentTest, VerticalFontsAdvanceAndKernDownTheColumn) {
  // Identity-V without W2: every glyph advances by the default vertical advance, -1000.
  const std::vector<std::string> fonts = {
      "<< /Type /Font /Subtype /Type0 /BaseFont /Song /Encoding /Identity-V /DescendantFonts [6 0 R] >>",
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Song /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(Identity) /Supplement 0 >> /DW 1000 >>"};
  // Codes are two bytes long, so <00010002> is two glyphs. Font 5 refers to its descendant as
  // object 6, the order in which fonts lists them.
  ParsedPage parsed(ContentPdf("BT /F1 10 Tf 1 0 0 1 50 150 Tm [<00010002> 500 <0003>] TJ <0004> Tj ET",
                               "/Font << /F1 5 0 R >>", fonts));
  const std::vector<const RIRE_TextObject*> texts = Texts(parsed);
  ASSERT_EQ(texts.size(), 2u);
  ASSERT_TRUE(texts[0]->m_TextState->m_pFont->IsVertical());
  // Each glyph moves the pen by -1000 thousandths of size 10, which is -10. After two glyphs it is
  // at -20, and 500 of kerning takes off another 5, which puts the third at -25. The 500 itself
  // sits in the marker's slot.
  EXPECT_EQ(Positions(texts[0]), (std::vector<float>{-10, 500, -25}));
  EXPECT_FLOAT_EQ(texts[0]->m_PosX, 50);
  EXPECT_FLOAT_EQ(texts[0]->m_PosY, 150);
  EXPECT_FLOAT_EQ(texts[1]->m_PosX, 50);
  // The third glyph ends at -25 - 10 = -35, so the next run starts 35 below the first in the same
  // column.
  EXPECT_FLOAT_EQ(texts[1]->m_PosY, 150 - 35);
}

TEST_F(PageContentTest, Type3GlyphsParseTheirProceduresOnce) {
  // A: dictionary width and a d1 box; B: d0 width and the box of what it draws; C: shows itself,
  // which gives no glyph for the inner use and still loads the outer one.
  const std::vector<std::string> extra = {
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar "
      "65 "
      "/LastChar 68 /Widths [500 0 0 0] /Encoding << /Type /Encoding /Differences [65 /a /b /c /d] >> "
      "/CharProcs "
      "<< /a 6 0 R /b 7 0 R /c 8 0 R /d 9 0 R >> /Resources << /Font << /T 5 0 R >> >> >>",
      Stream("", "1000 0 0 0 750 750 d1 0 0 750 750 re f"),
      Stream("", "600 0 d0 0 0 m 300 0 l 300 400 l f"),
      Stream("", "700 0 d0 BT /T 1000 Tf (C) Tj ET 0 0 100 100 re f"),
      Stream("", "400 0 d0"),
  };
  // The font is object 5 and its four glyph procedures are 6 to 9. "3 Tr" asks for invisible text.
  ParsedPage parsed(ContentPdf("BT /F1 10 Tf 3 Tr (ABCD) Tj ET", "/Font << /F1 5 0 R >>", extra));
  const std::vector<const RIRE_TextObject*> texts = Texts(parsed);
  ASSERT_EQ(texts.size(), 1u);  // a Type 3 font ignores the invisible render mode
  // A has 500 in /Widths and advances 5 at size 10, although its procedure says 1000. B and C have
  // 0 there and take the procedure's widths, 600 and 700, giving 5 + 6 = 11 and 11 + 7 = 18.
  EXPECT_EQ(Positions(texts[0]), (std::vector<float>{5, 11, 18}));
  RIRE_Font* font = texts[0]->m_TextState->m_pFont;
  // The type is checked before the cast below, which does no check of its own.
  ASSERT_EQ(font->GetFontType(), kFontTypeType3);
  RIRE_Type3Font* type3 = static_cast<RIRE_Type3Font*>(font);
  struct Expected {
    uint32_t code;
    int32_t width;
    CQV_Rect box;  // left, top, right, bottom
    bool form;
  };
  const Expected glyphs[] = {
      {'A', 1000, CQV_Rect(0, 750, 750, 0), true},
      {'B', 600, CQV_Rect(0, 400, 300, 0), true},
      {'C', 700, CQV_Rect(0, 100, 100, 0), true},
      {'D', 400, CQV_Rect(0, 0, 0, 0), false},  // draws nothing: width kept, no form
  };
  for (const Expected& e : glyphs) {
    // The width held by the glyph is the procedure's, so A gives 1000 here even though the run
    // above was laid out with 500.
    RIRE_Type3Glyph* glyph = type3->LoadGlyph(e.code, 0);
    ASSERT_NE(glyph, nullptr) << e.code;
    EXPECT_EQ(glyph->m_Width, e.width) << e.code;
    EXPECT_EQ(glyph->m_Box.left, e.box.left) << e.code;
    EXPECT_EQ(glyph->m_Box.top, e.box.top) << e.code;
    EXPECT_EQ(glyph->m_Box.right, e.box.right) << e.code;
    EXPECT_EQ(glyph->m_Box.bottom, e.box.bottom) << e.code;
    EXPECT_EQ(glyph->m_pForm != nullptr, e.form) << e.code;
    // The same pointer on a second call shows that the result is kept, so callers may ask
    // repeatedly without parsing the procedure again.
    EXPECT_EQ(type3->LoadGlyph(e.code, 0), glyph) << "parsed once: " << e.code;
  }
}

// The converter's kind of output: LibreOffice's PDF of the sample workbook, and qpdf's variants
// of it (object streams, QDF, linearized).
TEST_F(PageContentTest, SampleWorkbookAndItsQpdfVariantsMatchMutool) {
  if (!RequireTool("mutool", "mupdf-tools") || !RequireTool("qpdf", "qpdf") ||
      !RequireTool("libreoffice", "libreoffice-calc"))
    return;
  TestTempDir dir;
  int status = 0;
  RunCommand(std::string(Python()) + " " KTW_SOURCE_DIR "/scripts/make_sample_workbook.py " +
                 dir.File("book.xlsx") + " --sheets 3",
             &status);
  ASSERT_EQ(status, 0);
  // The command runs inside the temporary directory so that book.pdf lands there. The profile
  // directory is set to one of its own, which keeps the run apart from a user's settings or an
  // open LibreOffice.
  RunCommand("cd " + dir.File("") + " && libreoffice --headless -env:UserInstallation=file://" +
                 dir.File("lo") + " --convert-to pdf book.xlsx >/dev/null 2>&1",
             &status);
  const std::string book = dir.File("book.pdf");
  ASSERT_TRUE(std::filesystem::exists(book)) << "libreoffice made no PDF";
  std::vector<std::string> files = {book};
  // File name and qpdf options of each variant. Page content stays the same while the container
  // differs, so all of them are held to the same checks.
  const char* variants[][2] = {{"objstm", "--object-streams=generate"},
                               {"qdf", "--qdf --object-streams=disable"},
                               {"linear", "--linearize"}};
  for (const auto& variant : variants) {
    const std::string out = dir.File(std::string(variant[0]) + ".pdf");
    RunCommand("qpdf " + std::string(variant[1]) + " " + book + " " + out, &status);
    ASSERT_EQ(status, 0) << variant[0];
    files.push_back(out);
  }
  for (const std::string& name : files) CheckAgainstMutool(name, 0.01);
}

// With the engine's own services, the render caches hold what their users hand them: a page's
// image cache keeps a copy of a refreshed image, transfer functions are sampled, and a Type 3
// font takes its glyph cache with it when it goes.
TEST_F(PageContentTest, RenderCachesWorkWithTheEnginesServices) {
  // Object numbers used below: 5 the image with 2 x 2 x 3 = 12 bytes, 6 a function from 1 down to
  // 0, 7 one from 0 up to 1, and 8 a Type 3 font with no glyphs.
  const Bytes pdf = ContentPdf(
      "q 10 0 0 10 0 0 cm /Im1 Do Q", "/XObject << /Im1 5 0 R >>",
      {Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
              std::string(12, 'x')),
       "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>",
       "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>",
       "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
       "/CharProcs << >> /FirstChar 0 /LastChar 0 /Widths [0] >>"});
  ParsedPage parsed(pdf);
  RIRE_Document* document = parsed.file.Document();
  ASSERT_NE(document, nullptr);

  RIRE_PageImageCache* pageCache = parsed.page.GetRenderCache();
  ASSERT_NE(pageCache, nullptr);
  EXPECT_EQ(pageCache->m_pDocument, document);
  // Declared after parsed, so it is destroyed while the document still exists.
  RIRE_Image image(document);
  image.LoadStream(parsed.file.Stream(5), 0);
  CQV_DIBitmap bitmap;
  ASSERT_TRUE(bitmap.Create(2, 2, kDibRgb));
  image.RefreshRenderCache(pageCache, &bitmap);
  // Size is counted as pitch times rows, two here, because a row may be padded beyond its pixels.
  EXPECT_EQ(pageCache->m_SizeChange, int32_t(bitmap.m_Pitch * 2)) << "the cache keeps a copy of the bitmap";

  RIRE_RenderCaches* caches = document->GetRenderCaches();
  ASSERT_NE(caches, nullptr);
  RIRE_Object* inverse = document->GetObjectByNumber(6);
  const RIRE_TransferTable* table = caches->AcquireTransferTable(inverse);
  ASSERT_NE(table, nullptr);
  // The function is 1 - x, sampled at 256 steps: input 0 gives 255, 255 gives 0, and 64 gives 191.
  // One function object fills all three channels.
  EXPECT_EQ(table->m_Samples[0][0], 255);
  EXPECT_EQ(table->m_Samples[1][255], 0);
  EXPECT_EQ(table->m_Samples[2][64], 191);
  EXPECT_EQ(table->m_bIdentity, 0);
  // Each Acquire is paired with a Release on the same object, which is the key of the table.
  caches->ReleaseTransferTable(inverse);
  RIRE_Object* identity = document->GetObjectByNumber(7);
  const RIRE_TransferTable* same = caches->AcquireTransferTable(identity);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->m_bIdentity, 1);
  caches->ReleaseTransferTable(identity);

  RIRE_Object* fontObject = document->GetObjectByNumber(8);
  RIRE_Font* font = RIRE_Font::Create(document, fontObject ? fontObject->GetDict() : nullptr);
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(font->GetFontType(), kFontTypeType3);
  RIRE_Type3GlyphCache* glyphs = caches->AcquireType3Cache(font);
  ASSERT_NE(glyphs, nullptr);
  // A clone is stored, so the local bitmap stays independent of the cache.
  EXPECT_NE(glyphs->Store("1 0 0 1", 65, bitmap.Clone(), 0, 0), nullptr);
  caches->ReleaseType3Cache(font);
  // Releasing does not drop the entry; it stays for the next user as long as the font lives.
  EXPECT_EQ(caches->m_Type3Caches.GetCount(), 1);
  // Destroying the font is what removes its entry, so no cache is left under the address of a font
  // that has gone.
  delete font;
  EXPECT_EQ(caches->m_Type3Caches.GetCount(), 0);
}
