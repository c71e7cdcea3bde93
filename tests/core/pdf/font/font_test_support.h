// Helpers of the font tests: the engine up (the data file's entries inflate through its Flate
// module), a CMap registry of the test's own reading the data file made by the build, and
// one-page documents whose fonts come through the page caches.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/font/cmap_registry.h"
#include "core/pdf/font/font.h"
#include "core/pdf/font/font_builders.h"
#include "core/runtime/file_stream.h"
#include "platform/win32/utf16.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

// fontTools lives in Debian's python, which a pyenv python3 on the path may not see.
inline constexpr char kFontTestPython[] = "/usr/bin/python3";

inline std::string FontTestStream(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

inline std::string FontTestHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

inline std::string FontTestUtf8(const CQV_WideString& text) {
  return KtwUtf16ToUtf8(std::u16string_view(text.c_str(), static_cast<size_t>(text.GetLength())));
}

// The non-empty lines of a tool's output (pdftotext's form feeds taken off).
inline std::vector<std::string> FontTestLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '\f') line.erase(0, 1);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

class FixedDataSource : public IRIRE_CJKDataSource {
 public:
  explicit FixedDataSource(std::string path) : m_Path(std::move(path)) {}
  CQV_ByteString GetDataFilePath() override { return CQV_ByteString(m_Path.c_str()); }
  int32_t RequestDataModule() override {
    ++requests;
    return grant ? 1 : 0;
  }
  int requests = 0;
  bool grant = false;

 private:
  std::string m_Path;
};

class FontEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartPdfEngine());
    registry = new RIRE_CMapRegistry;
    registry->SetDataSource(&source);
  }
  void TearDown() override {
    delete registry;
    StopPdfEngine();
  }
  FixedDataSource source{KTW_CJK_DATA_FILE};
  RIRE_CMapRegistry* registry = nullptr;
};

// A document of one page whose fonts the page caches build, as a viewer's would be.
class FontLoadingTest : public FontEngineTest {
 protected:
  void SetUp() override {
    FontEngineTest::SetUp();
    RIRE_CMapRegistry::Get()->SetDataSource(&source);
    ASSERT_TRUE(StartFontServices());
  }
  void TearDown() override {
    parser.CloseParser();
    StopFontServices();
    RIRE_CMapRegistry::Get()->SetDataSource(nullptr);
    RIRE_CMapRegistry::DestroyProcessRegistry();
    FontEngineTest::TearDown();
  }
  RIRE_Document* Open(const std::string& path) {
    EXPECT_EQ(parser.StartParse(CreateFileRead(path.c_str()), false, true), 0);
    return parser.GetDocument();
  }
  RIRE_Font* FontOf(RIRE_Document* document, int number) {
    RIRE_Dictionary* dict = document->GetObjectByNumber(number)->GetDict();
    return static_cast<RIRE_Font*>(document->GetPageCaches()->AcquireFont(dict, 0));
  }
  // A one-page document of the objects given (1-4 are the catalog, pages, page and content).
  RIRE_Document* OpenDocument(std::map<int, std::string> objects, const std::string& fonts,
                              const std::string& content) {
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << " + fonts +
                 " >> >> /Contents 4 0 R >>";
    objects[4] = FontTestStream("", content);
    path = folder.File("fonts.pdf");
    WriteTestFile(path, BuildTestPdf(objects, "/Root 1 0 R", "%PDF-1.7\n"));
    return Open(path);
  }
  TestTempFolder folder;
  std::string path;
  RIRE_Parser parser;
};
