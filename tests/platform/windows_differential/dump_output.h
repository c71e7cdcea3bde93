// Output of the differential dump programs: canonical KEY<TAB>VALUE lines gathered in memory and
// written to the file named by the first argument, so the Windows build under Wine and the Linux
// build against the stand-in write byte-identical files where they agree.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

class DumpOutput {
 public:
  // Adds "key<TAB>value"; a key holds no blank.
  void Line(const char* key, const std::string& value) {
    m_text += key;
    m_text += '\t';
    m_text += value;
    m_text += '\n';
  }
  bool Save(const char* path) const {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool ok = std::fwrite(m_text.data(), 1, m_text.size(), file) == m_text.size();
    return std::fclose(file) == 0 && ok;
  }

 private:
  std::string m_text;
};

// snprintf into a std::string, for keys and values.
inline std::string Text(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (length < 0) return std::string();
  return std::string(buffer, static_cast<size_t>(length) < sizeof(buffer) ? length : sizeof(buffer) - 1);
}

// Units as space-separated upper-case hexadecimal.
template <typename Unit>
std::string HexUnits(const Unit* units, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += Text("%04X", static_cast<unsigned>(static_cast<uint16_t>(units[i])));
  }
  return out;
}

inline std::string HexBytes(const void* data, int count) {
  std::string out;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += Text("%02X", bytes[i]);
  }
  return out;
}

// Floating values by their bits, so both sides compare exactly.
inline std::string DoubleBits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return Text("%016llX", static_cast<unsigned long long>(bits));
}
