// Helpers of the security and crypto handler tests: a small plain PDF, running qpdf on it, and a
// stand-in for the parser the handlers ask for the password and the trailer's ID.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/pdf/document/security_handler.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/wide_string.h"

class RIRE_Array;

// A one-page PDF 1.4 file with text strings (literal, escaped and binary hex), an uncompressed
// content stream, an XMP metadata stream and a trailer ID.
inline std::string MakePlainTestPDF() {
  std::vector<std::string> objects;
  std::string content;
  for (int i = 0; i < 40; ++i)
    content += "BT /F1 12 Tf 72 " + std::to_string(700 - 15 * i) + " Td (Line " + std::to_string(i) +
               " of the secret text) Tj ET\n";
  const std::string meta =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>"
      "<?xpacket end='w'?>";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objects.push_back(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
      ">> >> "
      "/Annots [7 0 R] >>");
  objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                    "\nendstream");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  objects.push_back("<< /Type /Metadata /Subtype /XML /Length " + std::to_string(meta.size()) +
                    " >>\nstream\n" + meta + "\nendstream");
  objects.push_back(
      "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (Secret note \\(with parens\\)) "
      "/NM <00FF102030405060708090A0B0C0D0E0F0> /T [(exactly sixteen!) ()] >>");
  objects.push_back("<< /Title (Quarterly figures) /Author (A. N. Author) >>");
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
    out += line;
  }
  out +=
      "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
      " /Root 1 0 R /Info 8 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>] "
      ">>\nstartxref\n" +
      std::to_string(xref) + "\n%%EOF\n";
  return out;
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs argv without a shell (arguments may hold any bytes); stdout goes to outputPath when given.
// Returns the exit status, or -1 when the program could not be started.
inline int RunProgram(const std::vector<std::string>& argv, const std::string& outputPath = std::string()) {
#ifdef _WIN32
  return ktw_host::RunArguments(argv, outputPath);
#else
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (!outputPath.empty() && !std::freopen(outputPath.c_str(), "wb", stdout)) _exit(126);
    if (!std::freopen("/dev/null", "wb", stderr)) _exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

inline bool HaveQpdf() {
  return RunProgram({"qpdf", "--version"}, "/dev/null") == 0;
}
#define REQUIRE_QPDF()                                                                  \
  do {                                                                                  \
    if (!HaveQpdf()) FAIL() << "qpdf is missing: install it (apt-get install -y qpdf)"; \
  } while (0)

// A scratch folder of the test, removed at the end.
class TestScratchFolder {
 public:
  TestScratchFolder() {
    char pattern[] = "/tmp/security_test_XXXXXX";
    const char* made = mkdtemp(pattern);
    m_Path = made ? made : "/tmp";
  }
  ~TestScratchFolder() {
    if (m_Path != "/tmp") RunProgram({"rm", "-rf", m_Path});
  }
  TestScratchFolder(const TestScratchFolder&) = delete;
  TestScratchFolder& operator=(const TestScratchFolder&) = delete;
  std::string File(const std::string& name) const { return m_Path + "/" + name; }

 private:
  std::string m_Path;
};

// The parser as the security handler sees it.
class TestSecurityParser final : public IPDF_SecurityParser {
 public:
  RIRE_Array* GetIdentifierArray() override { return m_pID; }
  CQV_ByteString GetPassword() override { return m_Password; }
  CQV_WideString GetWidePassword() override { return m_WidePassword; }
  void RaiseFileVersion(uint32_t minimumVersion) override {
    if (m_FileVersion < minimumVersion) m_FileVersion = minimumVersion;
  }

  RIRE_Array* m_pID = nullptr;
  CQV_ByteString m_Password;
  CQV_WideString m_WidePassword;
  uint32_t m_FileVersion = 14;
};
