// Loads every object of a corpus of real PDFs (written by script, by pdftocairo and by qpdf,
// plus damaged copies) and checks each one against what qpdf reads from the same file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "tests/core/pdf/document/syntax_parser_test_support.h"

namespace {

const std::string kHere = std::string(KTW_SOURCE_DIR) + "/tests/core/pdf/document/";

// Writes two digits per byte, high half first, so 0x4A becomes 4a. Strings, names and keys may
// hold any bytes, and in this form they need no JSON escaping.
std::string Hex(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::string Hex(const CQV_ByteString& s) {
  return Hex(s.GetPtr(), static_cast<size_t>(s.GetLength()));
}

// Appends one object as JSON, with a tag for each kind that plain JSON cannot tell apart.
// References are written as number and generation and not followed, so cycles between objects
// cannot cause endless recursion. Direct nesting below depth 100 is cut off with null, which keeps
// the output well formed.
void Dump(const RIRE_Object* object, std::string& out, int depth = 0) {
  if (!object || depth > 100) {
    out += "null";
    return;
  }
  switch (object->GetType()) {
    case kPDFObjBoolean:
      out += static_cast<const RIRE_Boolean*>(object)->GetValue() ? "true" : "false";
      break;
    case kPDFObjNumber: {
      const RIRE_Number* number = static_cast<const RIRE_Number*>(object);
      if (number->IsInteger()) {
        // Integers are written as quoted text so that no JSON reader can round a 64-bit value.
        out += "{\"i\":\"" + std::to_string(number->GetInteger64Value()) + "\"}";
      } else {
        char text[64];
        // Nine significant digits are enough to tell any two float values apart.
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(number->GetFloatValue()));
        out += std::string("{\"r\":") + text + "}";
      }
      break;
    }
    case kPDFObjString:
      out += "{\"s\":\"" + Hex(static_cast<const RIRE_String*>(object)->GetContent()) + "\"}";
      break;
    case kPDFObjName:
      out += "{\"n\":\"" + Hex(static_cast<const RIRE_Name*>(object)->GetContent()) + "\"}";
      break;
    case kPDFObjArray: {
      const RIRE_Array* array = static_cast<const RIRE_Array*>(object);
      out += "[";
      for (int32_t i = 0; i < array->GetCount(); ++i) {
        if (i) out += ",";
        Dump(array->GetItem(i), out, depth + 1);
      }
      out += "]";
      break;
    }
    case kPDFObjDictionary: {
      const RIRE_Dictionary* dict = static_cast<const RIRE_Dictionary*>(object);
      out += "{\"d\":{";
      void* position = dict->GetFirstPosition();
      bool first = true;
      while (position) {
        CQV_ByteString key;
        // The call fills in the key and moves the position on to the next entry, with null ending
        // the loop.
        RIRE_Object* value = dict->GetNextEntry(position, key);
        if (!first) out += ",";
        first = false;
        out += "\"" + Hex(key) + "\":";
        Dump(value, out, depth + 1);
      }
      out += "}}";
      break;
    }
    case kPDFObjStream: {
      const RIRE_Stream* stream = static_cast<const RIRE_Stream*>(object);
      out += "{\"stream\":{\"dict\":";
      Dump(stream->GetDict(), out, depth + 1);
      RIRE_StreamLoader loader;
      loader.Load(stream, 1);
      out += ",\"data\":\"" + Hex(loader.GetData(), loader.GetSize()) + "\"}}";
      break;
    }
    case kPDFObjReference: {
      const RIRE_Reference* ref = static_cast<const RIRE_Reference*>(object);
      out += "{\"ref\":\"" + std::to_string(ref->GetTargetNumber()) + " " +
             std::to_string(ref->GetGeneration()) + "\"}";
      break;
    }
    default:
      out += "null";
  }
}

// Starts at 1 because object 0 heads the free list in a PDF. Free numbers and objects that do not
// load are left out instead of being written as null. Each key is number and generation, such as
// "12 0".
std::string DumpDocument(TestDocParser& parser) {
  std::string out = "{\"objects\":{";
  bool first = true;
  for (uint32_t n = 1; n <= parser.GetLastObjectNumber(); ++n) {
    if (parser.GetObjectType(n) == kXRefFree) continue;
    RIRE_Object* object = parser.Holder()->GetObjectByNumber(n);
    if (!object) continue;
    if (!first) out += ",";
    first = false;
    out += "\"" + std::to_string(n) + " " + std::to_string(parser.GetObjectGenNum(n)) + "\":";
    Dump(object, out);
  }
  out += "},\"trailer\":";
  Dump(parser.GetTrailer(), out);
  out += "}";
  return out;
}

bool HaveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Python() {
  return HaveTool("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// Error output is merged in so that a failing script's message reaches the test report. The status
// is the raw value from pclose, which is 0 only for a normal exit with code 0, or -1 if the pipe
// could not be opened.
std::string RunCapture(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    status = -1;
    return output;
  }
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  status = pclose(pipe);
  return output;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PdfCorpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* tool : {"qpdf", "pdftocairo"}) {
      if (!HaveTool(tool)) {
        // A missing tool is only noted here. The test asserts that this text is empty, so it fails
        // with the reason instead of being skipped.
        s_Missing = std::string(tool) +
                    " is missing: install qpdf and poppler-utils (apt-get install qpdf poppler-utils)";
        return;
      }
    }
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/pdf_corpus_XXXXXX";
    if (!mkdtemp(pattern)) {
      s_Missing = "cannot make a temporary folder";
      return;
    }
    // Set before the script runs, so the folder is removed at the end even if the script fails.
    s_Dir = pattern;
    int status = 0;
    const std::string output = RunCapture(Python() + " " + kHere + "pdf_corpus_make.py " + s_Dir, status);
    if (status != 0) s_Missing = "corpus script failed: " + output;
  }
  static void TearDownTestSuite() {
    if (!s_Dir.empty()) std::system(("rm -rf " + s_Dir).c_str());
  }
  static std::string s_Dir;
  static std::string s_Missing;
};
std::string PdfCorpus::s_Dir;
std::string PdfCorpus::s_Missing;

TEST_F(PdfCorpus, EveryLoadedObjectEqualsWhatQpdfReads) {
  ASSERT_TRUE(s_Missing.empty()) << s_Missing;
  std::ifstream manifest(s_Dir + "/manifest.txt");
  std::string line;
  int files = 0;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string file, reference, rebuilt, mode;
    // Each line holds four fields: the file, its reference, whether a rebuild is expected ("-" for
    // no expectation), and a mode that is passed to the compare script unchanged.
    fields >> file >> reference >> rebuilt >> mode;
    SCOPED_TRACE(file);
    ++files;
    TestDocParser parser;
    ASSERT_TRUE(parser.Open(ReadFile(s_Dir + "/" + file)));
    if (rebuilt != "-") {
      EXPECT_EQ(parser.m_bRebuilt != 0, rebuilt == "1");
    }
    const std::string dumpPath = s_Dir + "/" + file + ".mine.json";
    // The unnamed stream is closed at the end of this statement, so the dump is complete on disk
    // before the script reads it.
    std::ofstream(dumpPath) << DumpDocument(parser);
    int status = 0;
    const std::string output =
        RunCapture(Python() + " " + kHere + "pdf_corpus_compare.py " + dumpPath + " " + s_Dir + "/" +
                       reference + " " + mode + " " + (rebuilt == "1" ? "1" : "0"),
                   status);
    EXPECT_EQ(status, 0) << output;
  }
  // With an absent or empty manifest the loop would not run at all and the test would pass without
  // checking anything.
  EXPECT_GE(files, 10);
}

}  // namespace
