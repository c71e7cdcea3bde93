/*
 * Checks the XML element tree from three sides: what the writer puts out, how attributes,
 * namespaces and children are looked up, and whether whole documents survive a round trip. Trees
 * come from ParseText or are built by hand, then compared as written bytes or through the compact
 * text that Dump gives. The round trip tests parse a document, write it, have outside tools judge
 * the output, then parse and write it again. A parsed root belongs to the test, which deletes it;
 * children belong to their parent.
 */
#include "core/runtime/xml_element.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/runtime/xml_test_support.h"

using xmltest::Bytes;
using xmltest::Dump;

namespace {

std::string Write(const CXML_Element& element, bool rawText = false) {
  return Bytes(element.Serialize(rawText));
}

// The length goes along with the pointer so that text holding zero units arrives whole. The
// offsets count 3 for the start tag and 6 for the end tag with its line break, so they fit just
// when r is written with both tags.
std::string WriteText(const std::u16string& text, bool rawText = false) {
  CXML_Element r("r");
  r.AppendChildText(CQV_WideStringView(text.data(), static_cast<int32_t>(text.size())));
  std::string all = Write(r, rawText);
  // Only the text between <r> and </r>\r\n.
  return all.substr(3, all.size() - 3 - 6);
}

// Cuts off the 6 characters up to and including the opening quote, and the 5 from the closing
// quote to the line break. This relies on r having one attribute and no children.
std::string WriteValue(const std::u16string& value) {
  CXML_Element r("r");
  r.SetAttribute("a", CQV_WideStringView(value.data(), static_cast<int32_t>(value.size())));
  std::string all = Write(r);
  return all.substr(6, all.size() - 6 - 5);
}

// Returns the root, which the caller must delete, or null when parsing fails.
CXML_Element* ParseText(const std::string& text) {
  return CXML_Element::Parse(text.data(), text.size());
}

// An element without children takes the short form. The one line break written is the one after an
// element's end, so text inside an element gains no white space.
TEST(XmlElementWriter, WritesElementsWithoutIndentation) {
  CXML_Element r("r");
  EXPECT_EQ(Write(r), "<r/>\r\n");
  r.AppendChildText(u"hi");
  EXPECT_EQ(Write(r), "<r>hi</r>\r\n");

  CXML_Element parent("p:r");
  parent.SetAttribute("xmlns:p", u"urn:x");
  // The test never deletes this child: appending hands it to the parent.
  parent.AppendChildElement(new CXML_Element("c"));
  EXPECT_EQ(Write(parent), "<p:r xmlns:p=\"urn:x\"><c/>\r\n</p:r>\r\n");
}

// The text is a sized string, not a pointer, because some cases contain zero units.
struct EscapeCase {
  std::u16string text;
  bool raw;
  const char* written;
};

// Normal mode turns a space at either end, tabs and line breaks into character references, so a
// reader cannot trim or normalize them away. Raw mode leaves white space and quotes alone and
// escapes "<" and "&", plus ">" where it would close "]]>".
TEST(XmlElementWriter, EscapesTextAndValues) {
  const EscapeCase texts[] = {
      {u" a b ", false, "&#x20;a b&#x20;"},
      {u" ", false, "&#x20;"},
      {u"\t", false, "&#x09;"},
      {u"a\r\nb", false, "a&#x0D;&#x0A;b"},
      {u"\"&'<>", false, "&quot;&amp;&apos;&lt;&gt;"},
      {u"a<b & c", true, "a&lt;b &amp; c"},
      {u"\t x ", true, "\t x "},
      {u"a]]>b>", true, "a]]&gt;b>"},
      {u"\u00E9\u4E2D\U0001F600", false, "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      // Units XML 1.0 cannot carry are left out.
      {std::u16string(u"a\u0001b\u0000c\u001F", 6), false, "abc"},
      {std::u16string(u"a\u0001b\u0000c", 5), true, "abc"},
  };
  for (const EscapeCase& c : texts) EXPECT_EQ(WriteText(c.text, c.raw), c.written) << c.written;

  // Attribute values follow a third set of rules: the double quote, "<" and "&" are escaped, while
  // ">", the apostrophe, tabs and newlines go out as they are.
  EXPECT_EQ(WriteValue(u"a\"b<c>d'e"), "a&quot;b&lt;c>d'e");
  EXPECT_EQ(WriteValue(u"x&y\t\n"), "x&amp;y\t\n");
  EXPECT_EQ(WriteValue(std::u16string(u"a\u0000\u0007b", 4)), "ab");
}

TEST(XmlElementWriter, WritesCdataAndSkipsGaps) {
  CXML_Element r("r");
  r.AppendChildText(u"a<b", true);
  // Inserting at 3 into a list of one fills positions 1 and 2 with Invalid entries, hence a count
  // of 4. The writer passes over them.
  EXPECT_TRUE(r.InsertChildText(3, u"z"));
  EXPECT_EQ(r.ChildCount(), 4);
  EXPECT_EQ(r.GetChildKind(1), CXML_Element::Invalid);
  EXPECT_EQ(Write(r), "<r><![CDATA[a<b]]>z</r>\r\n");
}

TEST(XmlElementWriter, ControlCharactersFromInputStayWellFormed) {
  // References to characters XML 1.0 forbids, and the unknown entity, are expected to vanish on
  // reading. The tab from &#9; is legal and is written back as a reference.
  CXML_Element* root = ParseText("<r a=\"&#1;x\">&#0;&#8;&bogus;t&#9;u</r>");
  ASSERT_NE(root, nullptr);
  std::string written = Write(*root);
  EXPECT_EQ(written, "<r a=\"x\">t&#x09;u</r>\r\n");
  EXPECT_TRUE(xmltest::WellFormed(written, "controls.xml"));
  delete root;
}

// The stream receives a block whenever a child element starts and a last one at the end: "<r>"
// goes out when a starts, and a with its text when b starts. Joined together, the blocks must
// equal the result of the in-memory form.
TEST(XmlElementWriter, StreamGetsWhatWasProducedAtEachElementStart) {
  CXML_Element* root = ParseText("<r><a>x</a><b/></r>");
  ASSERT_NE(root, nullptr);
  xmltest::MemoryFileWrite file;
  root->Serialize(&file);
  EXPECT_EQ(file.All(), Bytes(root->Serialize()));
  const std::vector<std::string> blocks = {"<r>", "<a>x</a>\r\n", "<b/>\r\n</r>\r\n"};
  EXPECT_EQ(file.m_Blocks, blocks);
  // A null stream must be accepted without a crash.
  root->Serialize(static_cast<IQV_FileWrite*>(nullptr));
  delete root;
}

TEST(XmlElement, SplitsQualifiedNamesAtTheFirstColon) {
  CQV_ByteStringView prefix;
  CQV_ByteStringView name;
  CXML_Element::SplitQualifiedName("a:b:c", prefix, name);
  EXPECT_EQ(Bytes(prefix), "a");
  EXPECT_EQ(Bytes(name), "b:c");
  // Without a colon the prefix is set to empty, so the "a" from the call before does not linger.
  CXML_Element::SplitQualifiedName("plain", prefix, name);
  EXPECT_EQ(Bytes(prefix), "");
  EXPECT_EQ(Bytes(name), "plain");

  CXML_Element e("rdf:Description");
  EXPECT_EQ(Bytes(e.GetTag()), "Description");
  EXPECT_EQ(Bytes(e.GetTag(true)), "rdf:Description");
  EXPECT_EQ(Bytes(e.GetPrefixOrNamespace(true)), "rdf");
  e.SetTag("x", "y");
  EXPECT_EQ(Bytes(e.GetTag(true)), "x:y");
}

// A plain name matches the first record with that name under any prefix, while a qualified name
// must match both parts. A miss returns false and leaves the output variable as it was.
TEST(XmlElement, AttributeLookupFollowsTheMatchingRule) {
  CXML_Element e("e");
  e.SetAttribute("p:x", u"1");
  CQV_WideString value(u"unchanged");
  EXPECT_TRUE(e.GetAttribute("x", value));
  EXPECT_TRUE(value.Equal(u"1"));
  EXPECT_TRUE(e.HasAttribute("p:x"));
  EXPECT_FALSE(e.HasAttribute("q:x"));
  CQV_WideString missing(u"unchanged");
  EXPECT_FALSE(e.GetAttribute("q:x", missing));
  EXPECT_TRUE(missing.Equal(u"unchanged"));

  // Overwrites p:x instead of adding a record, because the plain name already matches it. That is
  // why the dump below has no separate x.
  e.SetAttribute("x", u"2");
  e.SetAttribute("n", -7);
  e.SetAttribute("f", 0.1f);
  e.SetAttribute("p:x", u"3");
  EXPECT_EQ(Dump(&e), "e[p:x=3,n=-7,f=0.1]");

  int32_t number = 99;
  e.SetAttribute("i", u"-12px");
  EXPECT_TRUE(e.GetAttributeInt("i", number));
  EXPECT_EQ(number, -12);
  e.SetAttribute("i", u"+5");
  EXPECT_TRUE(e.GetAttributeInt("i", number));
  // The call succeeds because the attribute exists, yet the value is 0, as number reading takes no
  // plus sign.
  EXPECT_EQ(number, 0);
  number = 99;
  EXPECT_FALSE(e.GetAttributeInt("none", number));
  EXPECT_EQ(number, 99);
  e.SetAttribute("empty", u"");
  EXPECT_TRUE(e.GetAttributeInt("empty", number));
  EXPECT_EQ(number, 0);

  float real = 0;
  e.SetAttribute("g", u"-12.5");
  EXPECT_TRUE(e.GetAttributeFloat("g", real));
  EXPECT_EQ(real, -12.5f);
  // An empty prefix behaves like the plain form. The float was stored as text and must come back
  // exactly.
  EXPECT_TRUE(e.GetAttributeFloat("", "f", real));
  EXPECT_EQ(real, 0.1f);
}

TEST(XmlElement, ManyAttributesKeepTheMatchingRule) {
  // A plain model of the rule: the first record with the name (any prefix) for a plain request,
  // the first with prefix and name otherwise; a miss appends.
  struct Record {
    std::string prefix, name, value;
  };
  std::vector<Record> model;
  // An empty prefix accepts any record with the name, so setting plain n5 after a:n5 changes a:n5
  // and adds nothing.
  auto modelFind = [&](const std::string& prefix, const std::string& name) -> Record* {
    for (Record& r : model)
      if (r.name == name && (prefix.empty() || r.prefix == prefix)) return &r;
    return nullptr;
  };
  CXML_Element e("e");
  const char* prefixes[] = {"", "a", "b", "xmlns"};
  uint32_t seed = 12345;
  // The low bits of such a generator repeat after very few steps; without the shift, the choice of
  // prefix would run in a cycle of four.
  auto next = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int step = 0; step < 3000; ++step) {
    std::string prefix = prefixes[next() % 4];
    // With 700 names, 4 prefixes and 3000 steps, many steps hit an existing record, so updates are
    // tested as well as appends.
    std::string name = "n" + std::to_string(next() % 700);
    std::string value = std::to_string(step);
    if (Record* r = modelFind(prefix, name))
      r->value = value;
    else
      model.push_back({prefix, name, value});
    std::u16string wide(value.begin(), value.end());
    e.SetAttribute(CQV_ByteStringView(prefix.c_str()), CQV_ByteStringView(name.c_str()),
                   CQV_WideStringView(wide.data(), static_cast<int32_t>(wide.size())));
  }
  std::string expected = "e[";
  // Joins the records in the order they were first added, which the element must keep however
  // often a value changes.
  for (size_t i = 0; i < model.size(); ++i)
    expected += (i ? "," : "") + (model[i].prefix.empty() ? "" : model[i].prefix + ":") + model[i].name +
                "=" + model[i].value;
  EXPECT_EQ(Dump(&e), expected + "]");
  for (int probe = 0; probe < 2000; ++probe) {
    std::string prefix = prefixes[next() % 4];
    // Names from n700 to n799 were never set, so these probes are sure to include misses.
    std::string name = "n" + std::to_string(next() % 800);
    CQV_WideString value;
    Record* r = modelFind(prefix, name);
    ASSERT_EQ(e.GetAttribute(CQV_ByteStringView(prefix.c_str()), CQV_ByteStringView(name.c_str()), value),
              r != nullptr);
    if (r) {
      EXPECT_EQ(xmltest::Escaped(value), r->value);
    }
  }
}

// The innermost element declares nothing itself: "rdf" is found on its parent, and "x" and the
// default namespace one level further up. The empty prefix asks for the default namespace, and an
// undeclared prefix gives empty text.
TEST(XmlElement, ResolvesNamespacesThroughAncestors) {
  CXML_Element* root = ParseText(
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" xmlns=\"urn:default\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description/></rdf:RDF></x:xmpmeta>");
  ASSERT_NE(root, nullptr);
  // Children fetched this way still belong to the tree, so deleting the root ends their life too.
  CXML_Element* description = root->GetChildElement(0)->GetChildElement(0);
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(Bytes(description->ResolveNamespace("rdf")), "http://www.w3.org/1999/02/22-rdf-syntax-ns#");
  EXPECT_EQ(Bytes(description->GetPrefixOrNamespace()), "http://www.w3.org/1999/02/22-rdf-syntax-ns#");
  EXPECT_EQ(Bytes(description->ResolveNamespace("x")), "adobe:ns:meta/");
  EXPECT_EQ(Bytes(description->ResolveNamespace("dc")), "");
  EXPECT_EQ(Bytes(description->ResolveNamespace("")), "urn:default");
  EXPECT_EQ(description->GetParent()->GetParent(), root);
  delete root;
}

TEST(XmlElement, ChildListOperations) {
  CXML_Element r("r");
  r.AppendChildText(u"t");
  r.AppendChildElement(new CXML_Element("a:b"));
  // Inserting at 5 into a list of two leaves gaps at 2, 3 and 4 and makes the count 6.
  EXPECT_TRUE(r.InsertChildText(5, u"late"));
  EXPECT_EQ(r.ChildCount(), 6);
  EXPECT_EQ(r.GetChildKind(2), CXML_Element::Invalid);
  EXPECT_EQ(r.GetChildKind(6), CXML_Element::Invalid);
  EXPECT_EQ(r.GetChildKind(-1), CXML_Element::Invalid);
  // Asking for a child as the wrong kind gives null for an element and empty text for a text.
  EXPECT_EQ(r.GetChildElement(0), nullptr);
  EXPECT_TRUE(r.GetChildText(1).IsEmpty());

  CXML_Element* first = new CXML_Element("c:b");
  // Inserting at 0 moves the other children up by one, gaps included, and sets the parent pointer.
  EXPECT_TRUE(r.InsertChildElement(0, first));
  EXPECT_EQ(first->GetParent(), &r);
  EXPECT_EQ(Dump(&r), "r(c:b,'t',a:b,_,_,_,'late')");
  EXPECT_EQ(r.CountNamedChildren("", "b"), 2);
  EXPECT_EQ(r.CountNamedChildren("a", "b"), 1);
  // The last argument picks among the matches, counted from 0: c:b is match 0 and a:b is match 1
  // when no prefix is asked for. With the prefix "a" the same element is match 0.
  EXPECT_EQ(r.FindNamedChild("", "b", 1), r.GetChildElement(2));
  EXPECT_EQ(r.FindNamedChild("a", "b"), r.GetChildElement(2));
  EXPECT_EQ(r.FindNamedChild("", "b", 2), nullptr);
  EXPECT_EQ(r.FindNamedChild("", "b", -1), nullptr);

  r.RemoveChildAt(0);
  // An index past the end removes nothing.
  r.RemoveChildAt(40);
  EXPECT_EQ(Dump(&r), "r('t',a:b,_,_,_,'late')");
  r.RemoveAllChildren();
  EXPECT_EQ(r.ChildCount(), 0);
  EXPECT_EQ(Write(r), "<r/>\r\n");
  r.SetAttribute("k", u"v");
  // Unlike RemoveAllChildren, this drops the tag and the attributes too.
  r.Empty();
  EXPECT_EQ(Dump(&r), "");
}

// The add-in's own files and an XMP packet: each must come back from our writer as a document that
// xmllint accepts and that Python's ElementTree reads as the same tree as the original; writing
// what we read back must give the same bytes again.
struct RoundTripCase {
  // Serves as the test's name and as part of the names given to the checking tools, so it must be
  // unique and hold just letters, digits or underscores.
  const char* name;
  std::string document;
  bool rawText;
};

// The inputs cover a byte order mark, comments, processing instructions, namespaces and both kinds
// of line break. In the German text "be" is written \x62\x65 because both letters are hex digits
// and would otherwise be read as part of the escape before them. The "\\n" inside a value is a
// backslash and a letter, not a line break.
const RoundTripCase kRoundTrips[] = {
    {"language",
     "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<!-- nuvcreatorlang_de-DE.xml -->\n"
     "<Language>\n"
     "  <Strings>\n"
     "    <S1 id=\"1001\" text=\"PDF erstellen\"/>\n"
     "    <S2 id=\"1002\" text=\"Zeile 1\\nZeile 2\\t&quot;&amp;&lt;&gt;\"/>\n"
     "    <S3 id=\"1003\" text=\"\xC3\x9C\x62\x65rsetzung \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x93\x84\"/>\n"
     "  </Strings>\n"
     "  <Dialogs>\n"
     "    <D1 id=\"130\" text=\"Einstellungen\" left=\"0\" top=\"0\" width=\"300\" height=\"200\">\n"
     "      <Group><C1 id=\"-1\" text=\"OK\" left=\"10\" top=\"20\" width=\"50\" height=\"14\"/></Group>\n"
     "    </D1>\n"
     "  </Dialogs>\n"
     "  <Font><PreFont FaceName=\"Segoe UI\" Charset=\"1\"/></Font>\n"
     "</Language>\n",
     false},
    {"settings",
     "<QVCreatorData><Excel Settings=\"536870958\" CustomSettings=\"1\" HeadingLevel=\"\"/>"
     "<General Settings=\"46\"/></QVCreatorData>",
     false},
    {"profile",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<QVCreatorData>\r\n"
     "  <Layout PaperSize=\"256\" FormName=\"My &amp; Form\" Orientation=\"1\" ImageScaling=\"100\" "
     "PaperWidth=\"2100\" PaperLength=\"2970\"/>\r\n"
     "  <General DPI=\"600\"/>\r\n</QVCreatorData>\r\n",
     false},
    {"xmp",
     "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
     "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 5.2-c001 63.139439, 2010/09/27-13:37:26 "
     "       \">"
     "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
     "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
     "<xmp:CreateDate>2026-12-31T01:02:03+01:00</xmp:CreateDate>"
     "<xmp:ModifyDate>2026-12-31T01:02:03+01:00</xmp:ModifyDate></rdf:Description>"
     "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
     "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Q3 &amp; Q4 &lt;draft&gt; "
     "\xE2\x82\xAC</rdf:li></rdf:Alt>"
     "</dc:title><dc:creator><rdf:Seq><rdf:li>A. Author</rdf:li></rdf:Seq></dc:creator></rdf:Description>"
     "<rdf:Description rdf:about=\"\" xmlns:oPDF=\"http://ns.example.invalid/opdf/1.0/\">"
     "<oPDF:cDocID>urn:opdf/cDocID/0123456789abcdef</oPDF:cDocID></rdf:Description>"
     "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>",
     true},
};

// GoogleTest finds this through the argument's namespace, so it must stay in the same one as
// RoundTripCase. Without it, the parameter would be printed as raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << c.name;
}

class XmlRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The outside view of our output must equal that of the original, which catches a reader and a
// writer that share the same mistake. Reading our output again must then give an equal tree and
// identical bytes.
TEST_P(XmlRoundTrip, WriterOutputIsTheSameDocument) {
  const RoundTripCase& c = GetParam();
  CXML_Element* root = ParseText(c.document);
  ASSERT_NE(root, nullptr);
  std::string written = Write(*root, c.rawText);
  EXPECT_TRUE(xmltest::WellFormed(written, std::string(c.name) + ".xml"));
  // The two suffixes keep the output of one run apart from that of the other.
  EXPECT_EQ(xmltest::ElementTreeView(written, std::string(c.name) + "_ours"),
            xmltest::ElementTreeView(c.document, std::string(c.name) + "_original"));

  CXML_Element* again = ParseText(written);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Dump(again), Dump(root));
  EXPECT_EQ(Write(*again, c.rawText), written);
  delete again;
  delete root;
}

// The lambda names each test after its case instead of by index, which makes a single document
// easy to select.
INSTANTIATE_TEST_SUITE_P(AddinFilesAndXmp, XmlRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// Reading ends with the close of the first root element, so the Sign element after it neither
// fails the parse nor shows up in the tree.
TEST(XmlRoundTrip, SignedProfileReadsOnlyTheRoot) {
  CXML_Element* root = ParseText("<QVCreatorData><General DPI=\"600\"/></QVCreatorData><Sign>QUJD</Sign>");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Dump(root), "QVCreatorData(General[DPI=600])");
  int32_t dpi = 0;
  EXPECT_TRUE(root->FindNamedChild("", "General")->GetAttributeInt("DPI", dpi));
  EXPECT_EQ(dpi, 600);
  delete root;
}

TEST(XmlRoundTrip, BuiltSettingsTreeIsWellFormed) {
  // The shape the settings store writes: a root, a section per application, settings as attributes.
  CXML_Element root("QVCreatorData");
  CXML_Element* excel = new CXML_Element("Excel");
  // Integers are written in decimal: 0x2000002E is 536870912 + 46 = 536870958.
  excel->SetAttribute("Settings", 0x2000002E);
  excel->SetAttribute("CustomSettings", 1);
  excel->SetAttribute("HeadingLevel", u"1-3 \"<&>\"");
  // From here on root owns excel, which is why the test never deletes it.
  root.AppendChildElement(excel);
  std::string written = Write(root);
  EXPECT_EQ(written,
            "<QVCreatorData><Excel Settings=\"536870958\" CustomSettings=\"1\" "
            "HeadingLevel=\"1-3 &quot;&lt;&amp;>&quot;\"/>\r\n</QVCreatorData>\r\n");
  EXPECT_TRUE(xmltest::WellFormed(written, "settings_built.xml"));
  CXML_Element* back = ParseText(written);
  ASSERT_NE(back, nullptr);
  CQV_WideString heading;
  EXPECT_TRUE(back->FindNamedChild("", "Excel")->GetAttribute("HeadingLevel", heading));
  // The quotes, "<" and "&" that were escaped on writing must come back as plain characters.
  EXPECT_TRUE(heading.Equal(u"1-3 \"<&>\""));
  delete back;
}

}  // namespace
