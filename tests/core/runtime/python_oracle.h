// Runs a python3 script as an outside oracle and returns what it printed. A missing python3
// makes the calling test fail with a message that says what to install.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline bool RunPythonOracle(const std::string& script, std::string& output) {
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : nullptr;
  if (!python) {
    ADD_FAILURE() << "python3 is missing: install it (apt-get install -y python3)";
    return false;
  }
  char path[] = "/tmp/ktw_oracle_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    ADD_FAILURE() << "cannot create a temporary script file";
    return false;
  }
  const bool written = write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
  close(fd);
  output.clear();
  bool ok = false;
  if (written) {
    const std::string command = std::string(python) + " " + path;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char chunk[4096];
      size_t got;
      while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0) output.append(chunk, got);
      ok = pclose(pipe) == 0;
    }
  }
  unlink(path);
  if (!ok) ADD_FAILURE() << "the python3 oracle failed";
  return ok;
}
