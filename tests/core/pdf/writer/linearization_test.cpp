#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/writer/encrypt_on_write.h"
#include "core/pdf/writer/linearization.h"
#include "core/runtime/file_access.h"
#include "core/runtime/file_stream.h"
#include "core/runtime/memory_stream.h"
#include "tests/core/pdf/writer/save_test_support.h"

namespace {

std::string MakeFixture(const std::string& dir, const std::string& name, const std::string& options) {
  const std::string path = dir + "/" + name;
  int status = 0;
  const std::string output =
      RunCapture(Python() + " '" + kTestDir + "linearization_make.py' '" + path + "' " + options, status);
  EXPECT_EQ(status, 0) << output;
  return path;
}

// Opens source, linearizes it into target; the result of Create.
int32_t Linearize(const std::string& source, const std::string& target, int32_t withPacket = 1) {
  RIRE_Parser parser;
  if (OpenWithParser(parser, source) != kParseSuccess) return -1;
  RIRE_StandardLinearization writer(parser.GetDocument());
  if (writer.Prepare(withPacket) != 1) return -2;
  CQV_CRTFileStream* file = CQV_CRTFileStream::Create(target.c_str(), kFileModeTruncate, nullptr);
  if (!file) return -3;
  const int32_t result = writer.Create(static_cast<IQV_FileWrite*>(file), 0);
  file->Release();
  return result;
}

std::string CheckLinearization(const std::string& path, int& status) {
  return RunCapture("qpdf --check-linearization '" + path + "'", status);
}

}  // namespace

TEST(Linearization, LinearizedFilesPassQpdfAndPdfinfo) {
  RequireTool("qpdf", "qpdf");
  RequireTool("pdfinfo", "poppler-utils");
  const std::string dir = MakeTempDir();
  struct Case {
    const char* name;
    const char* options;
  } cases[] = {
      {"one.pdf", "1"},
      {"three.pdf", "3"},
      {"many.pdf", "40"},
      {"outlines.pdf", "5 outlines"},
      {"useoutlines.pdf", "5 useoutlines"},
      {"withmeta.pdf", "4 metadata=1000"},
      {"bigmeta.pdf", "4 metadata=5000"},
      {"objstm.pdf", "6 outlines"},
      {"relinearize.pdf", "6 outlines"},
      // A layout whose hint stream, when its length was taken from the tables it holds, came
      // out 133 and 132 bytes by turns and never settled.
      {"alternating.pdf", "3 vary=3 pad=27"},
      // Streams whose /Length is an object of its own: such an object must not count as one of
      // a page's objects ("found unknown object", a first-page /E off by its size).
      {"lengthobjects.pdf", "3 lengthobjects"},
      // An action that an outline item (in the first page's section) and a later page share:
      // that page's hint entry must name it.
      {"sharedaction.pdf", "3 useoutlines sharedaction"},
      // Objects of generations 1 and 2: written renumbered, as generation 0.
      {"gens.pdf", "3 gens outlines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string source = MakeFixture(dir, c.name, c.options);
    if (std::string(c.name) == "objstm.pdf" || std::string(c.name) == "relinearize.pdf") {
      // Sources with object streams, or already linearized, made by qpdf from the fixture.
      const std::string made = dir + "/q_" + c.name;
      const std::string how =
          std::string(c.name) == "objstm.pdf" ? "--object-streams=generate" : "--linearize";
      int made_status = 0;
      RunCapture("qpdf " + how + " '" + source + "' '" + made + "'", made_status);
      ASSERT_EQ(made_status, 0);
      source = made;
    }
    const std::string target = dir + "/lin_" + c.name;
    ASSERT_EQ(Linearize(source, target), 1);
    int status = 0;
    const std::string report = CheckLinearization(target, status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find("no linearization errors"), std::string::npos) << report;
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
    const std::string info = RunCapture("pdfinfo '" + target + "'", status);
    EXPECT_NE(info.find("Optimized:       yes"), std::string::npos) << info;
    EXPECT_EQ(RenderPages(source, dir + "/a"), RenderPages(target, dir + "/b"));
  }
}

TEST(Linearization, RelinearizingDropsTheSourcesLinearizationObjects) {
  RequireTool("qpdf", "qpdf");
  const std::string dir = MakeTempDir();
  const std::string plain = MakeFixture(dir, "again.pdf", "6 outlines");
  const std::string source = dir + "/again_qpdf.pdf";
  int status = 0;
  RunCapture("qpdf --linearize '" + plain + "' '" + source + "'", status);
  ASSERT_EQ(status, 0);
  const std::string target = dir + "/again_lin.pdf";
  ASSERT_EQ(Linearize(source, target, 0), 1);
  // Its own linearization dictionary and hint stream take the places of the source's, which
  // nothing refers to: as many objects as the source, and one linearization dictionary.
  const auto objects = [&](const std::string& path) {
    const std::string xref = RunCapture("qpdf --show-xref '" + path + "'", status);
    return std::count(xref.begin(), xref.end(), '\n');
  };
  EXPECT_EQ(objects(target), objects(source));
  const std::string bytes = ReadFileBytes(target);
  EXPECT_EQ(bytes.find("/Linearized"), bytes.rfind("/Linearized"));
  EXPECT_EQ(CheckLinearization(target, status).find("WARNING"), std::string::npos);
}

TEST(Linearization, LayoutPutsDictionaryFirstAndHintStreamLast) {
  const std::string dir = MakeTempDir();
  const std::string source = MakeFixture(dir, "layout.pdf", "2 danglingopen");
  const std::string target = dir + "/layout_lin.pdf";
  RIRE_Parser parser;
  ASSERT_EQ(OpenWithParser(parser, source), kParseSuccess);
  RIRE_StandardLinearization writer(parser.GetDocument());
  ASSERT_EQ(writer.Prepare(0), 1);
  // The dangling /OpenAction is gone and the page carries its inherited /MediaBox.
  EXPECT_FALSE(parser.GetDocument()->GetCatalog()->HasKey("OpenAction"));
  EXPECT_TRUE(parser.GetDocument()->GetPage(0)->HasKey("MediaBox"));
  CQV_CRTFileStream* file = CQV_CRTFileStream::Create(target.c_str(), kFileModeTruncate, nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(writer.Create(static_cast<IQV_FileWrite*>(file), 0), 1);
  file->Release();

  const std::string bytes = ReadFileBytes(target);
  const uint32_t linNum = writer.GetFirstPageSectionStart();
  const std::string head =
      std::to_string(linNum) + " 0 obj\r\n<</Linearized 1 /L " + std::to_string(bytes.size());
  const size_t at = bytes.find(head);
  ASSERT_NE(at, std::string::npos);
  // The rest of the 200-byte area is spaces.
  const size_t end = bytes.find("endobj\r\n", at) + 8;
  EXPECT_EQ(bytes.substr(end, at + 200 - end), std::string(at + 200 - end, ' '));
  // The hint stream has the highest number; spaces after it fill its area up to the first
  // page's objects.
  EXPECT_GT(writer.GetHintStreamNum(), linNum);
  const std::string hintHead = "\r\n" + std::to_string(writer.GetHintStreamNum()) + " 0 obj\r\n";
  const size_t hint = bytes.find(hintHead);
  ASSERT_NE(hint, std::string::npos);
  const size_t hintEnd = bytes.find_first_not_of(' ', bytes.find("endobj\r\n", hint) + 8);
  const uint32_t catalogNum = writer.MapObjNum(parser.GetDocument()->GetCatalog()->GetObjNum());
  EXPECT_EQ(
      bytes.compare(hintEnd, std::to_string(catalogNum).size() + 6, std::to_string(catalogNum) + " 0 obj"),
      0);
  // /H names the hint object's first byte (after the CR LF before it).
  EXPECT_NE(bytes.find("/H [ " + std::to_string(hint + 2) + " "), std::string::npos);
  EXPECT_EQ(bytes.find("/OpenAction"), std::string::npos);
}

TEST(Linearization, WithoutPrepareWritesOrdinaryFile) {
  RequireTool("qpdf", "qpdf");
  const std::string dir = MakeTempDir();
  const std::string source = MakeFixture(dir, "plain.pdf", "2");
  const std::string target = dir + "/plain_out.pdf";
  RIRE_Parser parser;
  ASSERT_EQ(OpenWithParser(parser, source), kParseSuccess);
  RIRE_StandardLinearization writer(parser.GetDocument());
  CQV_CRTFileStream* file = CQV_CRTFileStream::Create(target.c_str(), kFileModeTruncate, nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(writer.Create(static_cast<IQV_FileWrite*>(file), 0), 1);
  file->Release();
  int status = 0;
  const std::string report = CheckLinearization(target, status);
  EXPECT_NE(report.find("not linearized"), std::string::npos) << report;
  EXPECT_NE(QpdfCheck(target).find("No syntax or stream encoding errors"), std::string::npos);
}

TEST(Linearization, EncryptedDocumentsAreEncryptedUnderTheirWrittenNumbers) {
  RequireTool("qpdf", "qpdf");
  const std::string dir = MakeTempDir();
  // Non-zero generations too: strings and streams are encrypted for the generation written.
  const std::string plain = MakeFixture(dir, "enc_source.pdf", "4 outlines gens");
  const std::string encrypted = dir + "/encrypted.pdf";
  int status = 0;
  RunCapture("qpdf --encrypt u o 128 --use-aes=y -- '" + plain + "' '" + encrypted + "'", status);
  ASSERT_EQ(status, 0);
  for (bool newKeys : {false, true}) {
    SCOPED_TRACE(newKeys);
    const std::string target = dir + (newKeys ? "/lin_new_keys.pdf" : "/lin_own_keys.pdf");
    RIRE_Parser parser;
    parser.SetPassword("u");
    ASSERT_EQ(OpenWithParser(parser, newKeys ? plain : encrypted), kParseSuccess);
    RIRE_StandardLinearization writer(parser.GetDocument());
    ASSERT_EQ(writer.Prepare(1), 1);
    if (newKeys) {
      ASSERT_TRUE(SetStandardEncryption(&writer, 6, "u", "o", -4));
    }
    CQV_CRTFileStream* file = CQV_CRTFileStream::Create(target.c_str(), kFileModeTruncate, nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(writer.Create(static_cast<IQV_FileWrite*>(file), 0), 1);
    file->Release();
    const std::string check = RunCapture("qpdf --check --password=u '" + target + "'", status);
    EXPECT_EQ(status, 0) << check;
    const std::string report = RunCapture("qpdf --check-linearization --password=u '" + target + "'", status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find("no linearization errors"), std::string::npos) << report;
    RIRE_Parser reader;
    reader.SetPassword("u");
    EXPECT_EQ(OpenWithParser(reader, target), kParseSuccess);
  }
}

TEST(Linearization, SourceWithoutIdentifierIsRekeyedForTheNewOne) {
  RequireTool("qpdf", "qpdf");
  RequireTool("pdftotext", "poppler-utils");
  const std::string dir = MakeTempDir();
  const std::string source = dir + "/noid.pdf";
  int status = 0;
  RunCapture(Python() + " '" + kTestDir + "linearization_noid_make.py' '" + source + "' user owner", status);
  ASSERT_EQ(status, 0);
  const std::string target = dir + "/noid_lin.pdf";
  RIRE_Parser parser;
  parser.SetPassword("user");
  ASSERT_EQ(OpenWithParser(parser, source), kParseSuccess);
  RIRE_StandardLinearization writer(parser.GetDocument());
  ASSERT_EQ(writer.Prepare(0), 1);
  CQV_CRTFileStream* file = CQV_CRTFileStream::Create(target.c_str(), kFileModeTruncate, nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(writer.Create(static_cast<IQV_FileWrite*>(file), 0), 1);
  file->Release();
  EXPECT_NE(ReadFileBytes(target).find("/ID["), std::string::npos);
  const std::string report =
      RunCapture("qpdf --check-linearization --password=user '" + target + "'", status);
  EXPECT_EQ(status, 0) << report;
  const std::string text = RunCapture("pdftotext -upw user '" + target + "' -", status);
  EXPECT_NE(text.find("Secret page 2"), std::string::npos) << text;
}

TEST(Linearization, DocumentsWithoutAPageAreNotPrepared) {
  const char* const cases[] = {
      // The catalog names itself as its page tree (a 49-byte file that once stopped the process).
      "%PDF\n1 0 obj<</Pages 1 0 R trailer<</Root 1 0 R>>",
      // A page tree whose only kid is the catalog.
      "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[1 0 R]/Count "
      "1>>endobj\n"
      "trailer<</Root 1 0 R>>\n%%EOF\n",
  };
  for (const char* text : cases) {
    std::string bytes(text);
    EnsureStreamCodecModules();
    RIRE_Parser parser;
    CQV_MemoryStream* file = CreateMemoryStream(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    ASSERT_EQ(parser.StartParse(static_cast<IQV_FileRead*>(file), false, true), kParseSuccess) << text;
    RIRE_StandardLinearization writer(parser.GetDocument());
    EXPECT_EQ(writer.Prepare(1), 0) << text;
  }
}
