// Running a program to its end with a time bound, over the real API (sdk_run_program.h).
#include "platform/win32/process_api.h"
#include "platform/win32/windows/sdk_run_program.h"

bool KtwRunProgramBounded(const std::vector<std::string>& args, const std::string& logPath, int64_t timeoutMs,
                          const std::string& label, std::string& why) {
  return KtwSdk::RunProgramBounded(args, logPath, timeoutMs, label, why);
}

std::string KtwPathForProgram(const std::string& program, const std::string& path) {
  return KtwSdk::PathForProgram(program, path);
}

bool KtwRunsUnderWine() {
  return KtwSdk::RunsUnderWine();
}
