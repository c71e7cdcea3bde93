// What the cloud glue tests share: a private profile, registry and script per test program, the
// stand-in libraries' test exports, and a logger that keeps every line.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/runtime/wide_string.h"
#include "services/logging/simple_log.h"

namespace cloud_test {

std::string Utf8(const std::u16string& text);
std::u16string Wide(const std::string& text);
std::string Utf8(const CQV_WideString& text);

// The temporary root of this test program (profile, registry file, script, named objects).
const std::string& TestRoot();
// Writes the stand-ins' script.
void WriteScript(const std::string& json);
// Sets the reader product's InstallPath (empty: removes the key's value).
void SetInstallPath(const std::string& folder);
std::string InstallDir();
// Sets a cloud setting of the reader product's machine key (HKLM ...\OstrelPDF); null removes it.
void SetCloudSetting(const char16_t* name, const char* value);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// The folder of the reader product's service files (made when missing).
std::string ServiceFolder();
// The identity file of the reader product.
std::string AppIdFilePath();
// Threads of this process.
int ThreadCount();
// Waits (bounded) until the thread count is at most count; returns the last count.
int WaitForThreadCount(int count);
// Runs a python3 program and returns its standard output; fails the test when python3 is missing.
std::string RunPython(const std::string& program);
std::string RunCommand(const std::string& command);

// A stand-in export of the loaded library at path (the library is loaded when needed).
void* StandInExport(const std::u16string& libraryPath, const char* name);
int CloudCalls(const char* name);
int LoginCalls(const char* name);
std::u16string LastToken();
std::u16string LastRequestField(int index);
void ResetStandIns();
// Calls of QNR_InitDLL the stand-in holds ("initHang"); waits (bounded) until count are held.
int HangingInitCalls();
bool WaitForHangingInitCalls(int count);
void EndInitHang();

class CapturingLog final : public SimpleLog::ISimpleLog {
 public:
  bool Init() override { return true; }
  void Uninit() override {}
  void Release(bool&) override {}
  void Log(const WCHAR* message, SimpleLog::LogLevel&) override { Keep(message); }
  void LogFormat(SimpleLog::LogLevel&, const WCHAR* format, ...) override { Keep(format); }
  void LogAlways(const WCHAR* message, SimpleLog::LogLevel&) override { Keep(message); }
  void Debug(const WCHAR* message) override { Keep(message); }
  void Info(const WCHAR* message) override { Keep(message); }
  void Warn(const WCHAR* message) override { Keep(message); }
  void Error(const WCHAR* message) override { Keep(message); }
  void Fatal(const WCHAR* message) override { Keep(message); }
  void AddAppender(SimpleLog::ILogAppender*) override {}
  void RemoveAppender(SimpleLog::ILogAppender*) override {}
  void SetLevel(SimpleLog::LogLevel&) override {}

  std::vector<std::string> Lines();
  bool Contains(const std::string& text);

 private:
  void Keep(const WCHAR* message);
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

// Installs a fresh capturing logger for the test's life, resets the glue and the stand-ins.
class CloudTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Prepare, environment of the reader product, start.
  void StartGlue(bool needLogin);

  CapturingLog m_log;
};

}  // namespace cloud_test
