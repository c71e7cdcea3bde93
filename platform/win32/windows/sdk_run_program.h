// Running a program to its end with a time bound, over the real API (sdk_run_program.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KtwSdk {

// KtwRunProgramBounded's Windows side (process_api.h), with UTF-8 texts: a Windows program in a
// job object that the time-out ends whole, or under Wine a Linux program named by its Unix path.
bool RunProgramBounded(const std::vector<std::string>& args, const std::string& logPath, int64_t timeoutMs,
                       const std::string& label, std::string& why);

// KtwPathForProgram and KtwRunsUnderWine (process_api.h).
std::string PathForProgram(const std::string& program, const std::string& path);
bool RunsUnderWine();

}  // namespace KtwSdk
