// Helpers of the writer's tests: outside tools, temporary folders, opening files with our
// parser and rendering pages for comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/pdf/document/pdf_parser.h"
#include "tests/core/pdf/document/syntax_parser_test_support.h"

// These helpers let the tests drive outside programs through the shell and compare what comes
// back. RunCapture is the base: QpdfCheck and RenderPages hand it a command and use the text it
// returns. Paths are placed between single quotes, so they must not contain one themselves.
inline const std::string kTestDir = std::string(KTW_SOURCE_DIR) + "/tests/core/pdf/writer/";

inline std::string RunCapture(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    status = -1;
    return output;
  }
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  // pclose gives the wait status, not the bare exit code; callers should only compare it with 0.
  status = pclose(pipe);
  return output;
}

inline bool HaveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A macro, because ASSERT_TRUE has to return from the calling function, which must therefore
// return void.
#define RequireTool(tool, package)                                                                  \
  ASSERT_TRUE(HaveTool(tool)) << tool << " is missing: install " << package << " (apt-get install " \
                              << package << ")"

inline std::string Python() {
  return HaveTool("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

inline std::string MakeTempDir() {
  char pattern[] = "/tmp/ktw_save_XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "/tmp";
}

inline std::u16string WidePath(const std::string& path) {
  // Each byte becomes one UTF-16 unit, which is right only for ASCII paths.
  return std::u16string(path.begin(), path.end());
}

inline int32_t OpenWithParser(RIRE_Parser& parser, const std::string& path) {
  EnsureStreamCodecModules();
  return parser.StartParse(reinterpret_cast<const WCHAR*>(WidePath(path).c_str()));
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

inline std::string QpdfCheck(const std::string& path) {
  int status = 0;
  return RunCapture("qpdf --check '" + path + "'", status);
}

// The PPM images of all pages at 50 dpi, joined.
inline std::string RenderPages(const std::string& pdf, const std::string& prefix) {
  int status = 0;
  // Images left from an earlier call with this prefix would otherwise be joined to the new ones.
  std::system(("rm -f '" + prefix + "'-*.ppm").c_str());
  RunCapture("pdftoppm -r 50 '" + pdf + "' '" + prefix + "'", status);
  std::string images;
  // Without images, ls prints an error line; read as a path it yields nothing, so the result stays
  // empty.
  const std::string list = RunCapture("ls '" + prefix + "'-*.ppm", status);
  std::istringstream lines(list);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) images += ReadFileBytes(line);
  return images;
}
