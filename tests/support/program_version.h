// Gives a program file of a test's installation a version record, or takes it away (null). The
// stand-in keeps records for paths; Windows reads them from the program file, so there the file
// becomes a copy of KTW_VERSIONED_PROGRAM, which the build made with the record the test asks
// for (ktw_versioned_program in cmake/windows.cmake).
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/win32/module_resources.h"
#include "platform/win32/utf16.h"

inline bool SetProgramVersion(const std::u16string& program, const VS_FIXEDFILEINFO* info) {
#ifdef _WIN32
  std::error_code error;
  const std::filesystem::path file = KtwNativePath(program);
  if (!info) return std::filesystem::remove(file, error);
  return std::filesystem::copy_file(KTW_VERSIONED_PROGRAM, file,
                                    std::filesystem::copy_options::overwrite_existing, error);
#else
  return KtwRegisterVersionInfo(program.c_str(), info);
#endif
}
