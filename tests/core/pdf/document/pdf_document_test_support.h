// Helpers of the document and parser tests: small PDFs written from object texts with a correct
// cross-reference table, temporary folders, outside tools.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/runtime/wide_string.h"

// A PDF from numbered object texts ("<< ... >>", or a dictionary with its stream) and the
// entries of the trailer beside /Size.
inline std::string BuildTestPdf(const std::map<int, std::string>& objects, const std::string& trailer,
                                const std::string& header = "%PDF-1.4\n") {
  std::string body = header;
  std::map<int, size_t> offsets;
  int size = 1;
  for (const auto& [number, text] : objects) {
    offsets[number] = body.size();
    body += std::to_string(number) + " 0 obj\n" + text + "\nendobj\n";
    if (number + 1 > size) size = number + 1;
  }
  const size_t xref = body.size();
  body += "xref\n0 " + std::to_string(size) + "\n";
  for (int number = 0; number < size; ++number) {
    char line[32];
    auto found = offsets.find(number);
    if (found == offsets.end())
      std::snprintf(line, sizeof(line), "0000000000 65535 f \n");
    else
      std::snprintf(line, sizeof(line), "%010zu 00000 n \n", found->second);
    body += line;
  }
  body += "trailer\n<< /Size " + std::to_string(size) + " " + trailer + " >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return body;
}

// A folder under the temporary folder, removed with its files at the end of the test.
class TestTempFolder {
 public:
  TestTempFolder() {
    char pattern[] = "/tmp/ktw_open_pdf_XXXXXX";
    const char* made = mkdtemp(pattern);
    m_Path = made ? made : "/tmp";
  }
  ~TestTempFolder() {
    if (m_Path != "/tmp") std::system(("rm -rf '" + m_Path + "'").c_str());
  }
  TestTempFolder(const TestTempFolder&) = delete;
  TestTempFolder& operator=(const TestTempFolder&) = delete;
  std::string File(const std::string& name) const { return m_Path + "/" + name; }

 private:
  std::string m_Path;
};

inline void WriteTestFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadTestFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a shell command; its standard output, and the exit code through code.
inline std::string RunTestCommand(const std::string& command, int* code = nullptr) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (code) *code = -1;
    return output;
  }
  char buffer[4096];
  size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, count);
  const int status = pclose(pipe);
  if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

inline bool TestToolPresent(const std::string& tool) {
  int code = 0;
  RunTestCommand("command -v " + tool + " >/dev/null 2>&1", &code);
  return code == 0;
}

#define REQUIRE_TEST_TOOL(tool, package)                                                                     \
  do {                                                                                                       \
    if (!TestToolPresent(tool)) FAIL() << tool << " is missing: install " << package << " to run this test"; \
  } while (0)

// The path as the engine takes it: UTF-16.
inline CQV_WideString TestWidePath(const std::string& path) {
  return CQV_WideString::FromUTF8(path.c_str(), static_cast<int32_t>(path.size()));
}

#include "core/pdf/document/pdf_parser.h"
#include "core/runtime/memory_stream.h"

// A parser over PDF bytes held in memory; the bytes outlive the parser.
class TestOpenedPdf {
 public:
  explicit TestOpenedPdf(std::string bytes, const char* password = nullptr) : m_Bytes(std::move(bytes)) {
    m_pStream =
        CQV_MemoryStream::Create(reinterpret_cast<uint8_t*>(m_Bytes.data()), m_Bytes.size(), false, nullptr);
    if (password) m_Parser.SetPassword(password);
    m_Result = m_Parser.StartParse(m_pStream, false, false);
  }
  ~TestOpenedPdf() {
    m_Parser.CloseParser();
    if (m_pStream) m_pStream->Release();
  }
  TestOpenedPdf(const TestOpenedPdf&) = delete;
  TestOpenedPdf& operator=(const TestOpenedPdf&) = delete;

  int32_t Result() const { return m_Result; }
  RIRE_Parser& Parser() { return m_Parser; }
  RIRE_Document* Document() const { return m_Parser.GetDocument(); }

 private:
  std::string m_Bytes;
  CQV_MemoryStream* m_pStream = nullptr;
  RIRE_Parser m_Parser;
  int32_t m_Result = -1;
};
