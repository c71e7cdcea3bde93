// Helpers of the colour tests: the engine started with the colour layer registered, small PDFs
// opened from object texts, and the outside tools used as oracles.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/runtime/memory_stream.h"
#include "tests/core/codec/codec_test_tools.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

// Every colour test runs with the engine up and the colour layer's builders in the page module.
class ColourEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartPdfEngine()); }
  void TearDown() override { StopPdfEngine(); }
};

// A document opened from numbered object texts (e.g. {10, "[/Indexed /DeviceRGB 1 <FF0000>]"});
// objects 1 to 3 are the catalogue, the page tree and its one page unless given.
class TestPdf {
 public:
  explicit TestPdf(const std::map<int, std::string>& objects, const std::string& header = "%PDF-1.7\n") {
    std::map<int, std::string> all = objects;
    if (!all.count(1)) all[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    if (!all.count(2)) all[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    if (!all.count(3)) all[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>";
    m_Bytes = BuildTestPdf(all, "/Root 1 0 R", header);
    m_pFile =
        CQV_MemoryStream::Create(reinterpret_cast<uint8_t*>(m_Bytes.data()), m_Bytes.size(), false, nullptr);
    m_Parser.reset(new RIRE_Parser);
    const int32_t result = m_Parser->StartParse(m_pFile, false, true);
    m_Opened = result == 0;
    EXPECT_EQ(result, 0) << "the test PDF did not open:\n" << m_Bytes;
  }
  ~TestPdf() {
    if (m_Parser) m_Parser->CloseParser();
    m_Parser.reset();
  }
  TestPdf(const TestPdf&) = delete;
  TestPdf& operator=(const TestPdf&) = delete;

  RIRE_Document* Document() const { return m_Opened ? m_Parser->GetDocument() : nullptr; }
  RIRE_Object* Object(uint32_t number) const {
    RIRE_Document* document = Document();
    return document ? document->GetObjectByNumber(number) : nullptr;
  }

 private:
  std::string m_Bytes;
  CQV_MemoryStream* m_pFile = nullptr;
  std::unique_ptr<RIRE_Parser> m_Parser;
  bool m_Opened = false;
};

// A stream object text with its data given as hexadecimal digits of the bytes.
inline std::string StreamText(const std::string& dictionaryEntries, const std::vector<uint8_t>& bytes) {
  std::ostringstream hex;
  static const char kDigits[] = "0123456789ABCDEF";
  for (uint8_t byte : bytes) hex << kDigits[byte >> 4] << kDigits[byte & 15];
  hex << ">";
  const std::string data = hex.str();
  return "<< " + dictionaryEntries + " /Filter /ASCIIHexDecode /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream";
}

// A stream object text whose data is the text itself.
inline std::string PlainStreamText(const std::string& dictionaryEntries, const std::string& data) {
  return "<< " + dictionaryEntries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// The numbers of a command's output, one vector per non-empty line.
inline std::vector<std::vector<double>> NumberLines(const Bytes& output) {
  std::vector<std::vector<double>> lines;
  std::istringstream text(std::string(output.begin(), output.end()));
  std::string line;
  while (std::getline(text, line)) {
    std::istringstream values(line);
    std::vector<double> numbers;
    std::string word;
    while (values >> word) {
      if (word == "true") {
        numbers.push_back(1);
      } else if (word == "false") {
        numbers.push_back(0);
      } else {
        try {
          numbers.push_back(std::stod(word));
        } catch (...) {
          numbers.clear();
          break;
        }
      }
    }
    if (!numbers.empty()) lines.push_back(numbers);
  }
  return lines;
}

// transicc's sRGB answers (0..255, unrounded, clipped to the range as 8-bit pixels are) for
// input lines in its own scale.
inline std::vector<std::vector<double>> TransiccToSrgb(const std::string& inputOptions,
                                                       const std::vector<std::vector<double>>& inputs) {
  TestTempDir dir;
  std::ostringstream text;
  text.precision(9);
  for (const auto& input : inputs) {
    for (double v : input) text << v << " ";
    text << "\n";
  }
  const std::string path = dir.File("in.txt");
  WriteFileBytes(path, ToBytes(text.str()));
  int status = 0;
  const Bytes out =
      RunCommand("transicc -n " + inputOptions + " -o'*sRGB' < " + path + " 2>/dev/null", &status);
  EXPECT_EQ(status, 0) << "transicc " << inputOptions;
  auto lines = NumberLines(out);
  EXPECT_EQ(lines.size(), inputs.size()) << "transicc " << inputOptions;
  for (auto& line : lines)
    for (double& v : line) v = v < 0 ? 0 : v > 255 ? 255 : v;
  return lines;
}
