// Saves every file of a generated corpus fully, incrementally and with object and
// cross-reference streams, then checks each result with qpdf, reopens it with our parser to
// compare every object, and renders both files with pdftoppm to compare the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/pdf/document/cross_reference.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/writer/pdf_creator.h"
#include "tests/core/pdf/writer/save_test_support.h"

namespace {

// A readable form of an object for comparison; references stay references, stream data is
// compared decoded, and the entries that only describe the stored form are left out.
void Dump(const RIRE_Object* object, std::string& out, int depth = 0) {
  // The depth limit bounds nesting of direct objects. References are printed and not followed, so
  // cycles through them cannot recurse. Beyond 64 levels both dumps show "null", and differences
  // below that are not seen.
  if (!object || depth > 64) {
    out += "null";
    return;
  }
  switch (object->GetType()) {
    case kPDFObjBoolean:
      out += static_cast<const RIRE_Boolean*>(object)->GetValue() ? "true" : "false";
      break;
    case kPDFObjNumber: {
      const RIRE_Number* number = static_cast<const RIRE_Number*>(object);
      char text[64];
      if (number->IsInteger()) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(number->GetInteger64Value()));
      } else {
        // Nine significant digits tell every float apart: a real must come back as itself.
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(number->GetFloatValue()));
      }
      out += text;
      break;
    }
    case kPDFObjString:
      // The length is passed along because a string may contain zero bytes, at which c_str() alone
      // would cut it.
      out += "(" +
             std::string(static_cast<const RIRE_String*>(object)->GetContent().c_str(),
                         static_cast<const RIRE_String*>(object)->GetContent().GetLength()) +
             ")";
      break;
    case kPDFObjName:
      out += "/" + std::string(static_cast<const RIRE_Name*>(object)->GetContent().c_str());
      break;
    case kPDFObjNull:
      out += "null";
      break;
    case kPDFObjReference: {
      const RIRE_Reference* reference = static_cast<const RIRE_Reference*>(object);
      // Number and generation are part of the text, so a save that renumbers objects counts as a
      // difference even if the links still lead to the same content.
      out += std::to_string(reference->GetTargetNumber()) + " " + std::to_string(reference->GetGeneration()) +
             " R";
      break;
    }
    case kPDFObjArray: {
      const RIRE_Array* array = static_cast<const RIRE_Array*>(object);
      out += "[";
      for (int32_t i = 0; i < array->GetCount(); ++i) {
        Dump(array->GetItem(i), out, depth + 1);
        out += " ";
      }
      out += "]";
      break;
    }
    case kPDFObjDictionary:
    case kPDFObjStream: {
      const bool isStream = object->GetType() == kPDFObjStream;
      const RIRE_Dictionary* dict = isStream ? static_cast<const RIRE_Stream*>(object)->GetDict()
                                             : static_cast<const RIRE_Dictionary*>(object);
      // The map sorts the entries by key, so the order in which a dictionary was written does not
      // matter: /B 2 /A 1 and /A 1 /B 2 give the same text.
      std::map<std::string, std::string> entries;
      void* position = dict ? dict->GetFirstPosition() : nullptr;
      while (position) {
        CQV_ByteString key;
        const RIRE_Object* value = dict->GetNextEntry(position, key);
        const std::string name(key.c_str(), key.GetLength());
        // A save may compress a stream differently, which changes these three entries but not the
        // decoded data added below. In plain dictionaries the same names are ordinary entries and
        // are kept. GetNextEntry has already moved the position on, so continue does not repeat
        // the entry.
        if (isStream && (name == "Length" || name == "Filter" || name == "DecodeParms")) continue;
        std::string text;
        Dump(value, text, depth + 1);
        entries[name] = text;
      }
      out += "<<";
      for (const auto& entry : entries) out += "/" + entry.first + " " + entry.second + " ";
      out += ">>";
      if (isStream) {
        RIRE_StreamLoader loader;
        loader.Load(object, 0);
        out += "stream:" + std::string(reinterpret_cast<const char*>(loader.GetData()), loader.GetSize());
      }
      break;
    }
  }
}

// Every object the parser can reach by number, except the file's own structure.
std::map<uint32_t, std::string> DumpAll(RIRE_Parser& parser) {
  std::map<uint32_t, std::string> objects;
  RIRE_Document* document = parser.GetDocument();
  const uint32_t last = parser.GetLastObjectNumber();
  for (uint32_t n = 1; n <= last; ++n) {
    const uint8_t type = parser.GetObjectType(n);
    // Numbers whose entry is neither at an offset nor compressed, such as free ones, hold no
    // object to compare.
    if (type != kXRefAtOffset && type != kXRefCompressed) continue;
    RIRE_Object* object = document->GetObjectByNumber(n);
    if (!object) continue;
    if (object->GetType() == kPDFObjStream) {
      const CQV_ByteString kind = static_cast<RIRE_Stream*>(object)->GetDict()->GetString("Type");
      // A save writes cross-reference and object streams anew. Had they been listed for the
      // source, the comparison would report them as lost.
      if (kind.Equal("XRef") || kind.Equal("ObjStm")) continue;
    }
    std::string text;
    Dump(object, text);
    objects[n] = text;
  }
  return objects;
}

// The parameter is the set of flags for one save. The corpus is made once and serves each of these
// runs, so the list of names must not be changed by a test.
class SaveRoundTrip : public ::testing::TestWithParam<uint32_t> {
 protected:
  static void SetUpTestSuite() {
    RequireTool("qpdf", "qpdf");
    RequireTool("pdftoppm", "poppler-utils");
    s_Dir = MakeTempDir();
    int status = 0;
    const std::string listing =
        RunCapture(Python() + " " + kTestDir + "save_corpus_make.py " + s_Dir, status);
    ASSERT_EQ(status, 0) << listing;
    std::istringstream lines(listing);
    std::string line;
    // The script prints one file name on each line, and these names become the corpus list.
    while (std::getline(lines, line))
      if (!line.empty()) s_Files.push_back(line);
  }
  static void TearDownTestSuite() {
    // Setting KTW_KEEP_TEST_FILES to any value leaves the sources and results in place for
    // inspection.
    if (!s_Dir.empty() && !std::getenv("KTW_KEEP_TEST_FILES")) std::system(("rm -rf " + s_Dir).c_str());
  }

  static std::string s_Dir;
  static std::vector<std::string> s_Files;
};

std::string SaveRoundTrip::s_Dir;
std::vector<std::string> SaveRoundTrip::s_Files;

TEST_P(SaveRoundTrip, CorpusSavesCheckReopenAndRenderTheSame) {
  const uint32_t flags = GetParam();
  // With an empty list the loop would check nothing and the test would pass.
  ASSERT_FALSE(s_Files.empty());
  for (const std::string& name : s_Files) {
    SCOPED_TRACE(name + " flags " + std::to_string(flags));
    const std::string source = s_Dir + "/" + name;
    // The flags are part of the name, so results of different runs do not overwrite each other:
    // flags 9 and a file x.pdf give out9_x.pdf.
    const std::string saved = s_Dir + "/out" + std::to_string(flags) + "_" + name;
    std::map<uint32_t, std::string> before;
    {
      RIRE_Parser parser;
      ASSERT_EQ(OpenWithParser(parser, source), kParseSuccess);
      // The objects are dumped before the creator gets the document, so the text shows the source
      // and not something the save may have changed.
      before = DumpAll(parser);
      RIRE_Creator creator(parser.GetDocument());
      ASSERT_EQ(creator.Create(WidePath(saved).c_str(), flags), 1);
    }
    const std::string check = QpdfCheck(saved);
    EXPECT_TRUE(check.find("No syntax or stream encoding errors") != std::string::npos) << check;
    // qpdf can mend some damage and only warn about it, so warnings count as failures too.
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;

    RIRE_Parser reopened;
    ASSERT_EQ(OpenWithParser(reopened, saved), kParseSuccess);
    // Our own output reads through its sections, also where an update's cross-reference stream
    // chains to the classic table before it.
    EXPECT_FALSE(reopened.IsRebuilt());
    const std::map<uint32_t, std::string> after = DumpAll(reopened);
    // The search goes from the source to the result only, so objects that a save adds are allowed
    // while a lost or altered one is reported.
    for (const auto& entry : before) {
      auto found = after.find(entry.first);
      // This ends the whole test and not just the current file, because found must not be used
      // when it is the end.
      ASSERT_NE(found, after.end()) << "object " << entry.first << " lost";
      EXPECT_EQ(found->second, entry.second) << "object " << entry.first;
    }
    const std::string pages = RenderPages(source, s_Dir + "/a");
    // Two failed renderings would both be empty and compare equal, so the source has to yield
    // images first.
    ASSERT_FALSE(pages.empty()) << "pdftoppm rendered nothing";
    EXPECT_TRUE(pages == RenderPages(saved, s_Dir + "/b")) << "the pages render differently";
  }
}

// The flags are bits: 9 is 8 and 1 together, so both are tested alone, combined and absent.
INSTANTIATE_TEST_SUITE_P(Flags, SaveRoundTrip, ::testing::Values(0u, 1u, 8u, 9u));

}  // namespace
