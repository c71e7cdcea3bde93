// glibc's converter as the tests' reference, run as the host's iconv program (host_posix.h).
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/windows/host_posix.h"

struct KtwHostIconv {
  std::string to, from;
};
using iconv_t = KtwHostIconv*;

inline iconv_t iconv_open(const char* to, const char* from) {
  std::string listed;
  if (ktw_host::Run("iconv -l", &listed) != 0) return reinterpret_cast<iconv_t>(-1);
  return new KtwHostIconv{to, from};
}

inline int iconv_close(iconv_t cd) {
  delete cd;
  return 0;
}

// Converts all of the input at once (the tests pass whole texts); -1 with EILSEQ when iconv
// refuses it, E2BIG when the output does not fit.
inline size_t iconv(iconv_t cd, char** in, size_t* inLeft, char** out, size_t* outLeft) {
  if (!in || !*in) return 0;
  const std::string path = ktw_host::UniqueFileBase() + ".iconv";
  {
    std::ofstream file(path, std::ios::binary);
    file.write(*in, static_cast<std::streamsize>(*inLeft));
  }
  std::string converted;
  const int status =
      ktw_host::Run("iconv -f '" + cd->from + "' -t '" + cd->to + "' '" + path + "'", &converted);
  std::remove(path.c_str());
  if (status != 0) {
    errno = EILSEQ;
    return static_cast<size_t>(-1);
  }
  if (converted.size() > *outLeft) {
    errno = E2BIG;
    return static_cast<size_t>(-1);
  }
  std::memcpy(*out, converted.data(), converted.size());
  *out += converted.size();
  *outLeft -= converted.size();
  *in += *inLeft;
  *inLeft = 0;
  return 0;
}
