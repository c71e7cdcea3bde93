// A private folder per test and the environment settings that point the stand-in at it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/win32/utf16.h"

class Win32TestFolder {
 public:
  Win32TestFolder() {
    char pattern[] = "/tmp/ktw-win32-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made) path_ = made;
    setenv("KTW_REGISTRY_FILE", (path_ + "/registry.txt").c_str(), 1);
    setenv("KTW_NAMED_OBJECTS_DIR", (path_ + "/objects").c_str(), 1);
    setenv("KTW_PROFILE_ROOT", (path_ + "/profile").c_str(), 1);
    unsetenv("KTW_UI_JOURNAL");
    unsetenv("KTW_MESSAGEBOX_REPLY");
  }
  ~Win32TestFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

#ifndef _WIN32
// Runs body in a child process and returns its exit status (0 when body returned true).
inline int RunInChild(const std::function<bool()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) _exit(body() ? 0 : 1);
  int status = -1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
#endif

inline std::string KtwTestNarrow(const std::u16string& text) {
  return KtwUtf16ToUtf8(text);
}
