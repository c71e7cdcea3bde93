// Hexadecimal text and random operands for checking CQV_BigInteger against python3 integers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/crypto/big_integer.h"
#include "tests/core/runtime/python_oracle.h"

// "0x..." or "-0x..." as python's hex() writes it.
inline std::string Hex(const CQV_BigInteger& value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string digits;
  for (uint32_t i = value.ByteCount(); i-- > 0;) {
    const uint8_t byte = value.GetByte(i);
    digits += kDigits[byte >> 4];
    digits += kDigits[byte & 15];
  }
  const size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first);
  return (value.IsNegative() ? "-0x" : "0x") + digits;
}

inline CQV_BigInteger FromHex(std::string text) {
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text = text.substr(1);
  }
  if (text.rfind("0x", 0) == 0) text = text.substr(2);
  if (text.size() % 2) text = "0" + text;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  CQV_BigInteger result;
  const uint8_t none = 0;
  result.FromBytes(bytes.empty() ? &none : bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (negative) result.Negate();
  return result;
}

// Up to maxWords words with runs of zero and all-one words (the carry and estimate corner
// cases), sometimes with unused leading zero words, sometimes negative.
inline CQV_BigInteger RandomInteger(std::mt19937_64& random, uint32_t maxWords, bool allowNegative) {
  const uint32_t words = static_cast<uint32_t>(random() % (maxWords + 1));
  CQV_BigInteger value;
  value.Resize(words + static_cast<uint32_t>(random() % 3));
  for (uint32_t i = 0; i < words; ++i) {
    const uint64_t kind = random() % 8;
    value.Words()[i] = kind == 0 ? 0 : kind == 1 ? 0xFFFFFFFFu : static_cast<uint32_t>(random());
  }
  if (allowNegative && random() % 2) value.Negate();
  return value;
}

// Writes one line of operands per case to a file, runs the python3 body over it (the body reads
// `lines`, a list of lists of python integers, and prints one line per case) and returns the
// printed lines.
inline std::vector<std::string> RunIntegerOracle(const std::vector<std::vector<std::string>>& cases,
                                                 const std::string& body) {
  char path[] = "/tmp/ktw_operands_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    ADD_FAILURE() << "cannot create the operand file";
    return {};
  }
  std::string text;
  for (const auto& line : cases) {
    for (size_t i = 0; i < line.size(); ++i) text += (i ? " " : "") + line[i];
    text += "\n";
  }
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  std::string script = "import sys, math\nlines = [[int(x, 16) for x in l.split()] for l in open('" +
                       std::string(path) + "')]\n" + body;
  std::string output;
  const bool ok = written && RunPythonOracle(script, output);
  unlink(path);
  std::vector<std::string> result;
  if (!ok) return result;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}
