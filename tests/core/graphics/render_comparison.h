// Holding our renders against mutool draw of the same page: mutool's page as RGB bytes, and the
// comparison every such test makes. Anti-aliasing differs between renderers, so pixels are split
// into an interior, where both renders must agree, and the edges, where only a few pixels may
// differ by more than a small amount.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/test_files.h"

// mutool draw's page of pdf at 72 dpi as width x height RGB bytes (written to pnm on the way);
// empty when mutool fails or the page has another size.
inline Bytes MutoolPage(const std::string& pdf, const std::string& pnm, int32_t width, int32_t height) {
  const std::string command = "mutool draw -q -r 72 -c rgb -o " + pnm + " " + pdf + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  const Bytes file = ReadFileBytes(pnm);
  const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  if (file.size() < header.size() + size_t(width) * height * 3 ||
      std::string(file.begin(), file.begin() + long(header.size())) != header)
    return {};
  return Bytes(file.begin() + long(header.size()),
               file.begin() + long(header.size() + size_t(width) * height * 3));
}

inline bool MutoolAvailable() {
  return std::filesystem::exists("/usr/bin/mutool");
}

struct RenderComparison {
  int32_t interior = 0;     // pixels whose whole 3 x 3 neighbourhood is inside
  int32_t interiorMax = 0;  // the largest channel difference there
  int32_t edge = 0;         // the other pixels that either render touches
  int32_t edgeOver = 0;     // edge pixels differing by more than 8 in some channel
  int32_t edgeMax = 0;      // the largest channel difference there

  void Print(const char* what) const {
    std::printf(
        "%s against mutool: %d interior pixels, largest difference %d; %d edge pixels, %d differ by more "
        "than 8 (largest difference %d)\n",
        what, interior, interiorMax, edge, edgeOver, edgeMax);
  }
};

// ours(x, y, c) is our channel c (0 red, 1 green, 2 blue); peer holds RGB rows. inside(x, y): the
// pixel lies inside what both renders drew; touched(x, y): inside what either drew. The border
// row and column are left out.
template <class Ours, class Inside, class Touched>
RenderComparison CompareRenders(int32_t width, int32_t height, Ours ours, const uint8_t* peer, Inside inside,
                                Touched touched) {
  RenderComparison result;
  for (int32_t y = 1; y < height - 1; ++y) {
    for (int32_t x = 1; x < width - 1; ++x) {
      bool all = true, any = false;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          all = all && inside(x + dx, y + dy);
          any = any || touched(x + dx, y + dy);
        }
      int32_t diff = 0;
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t d = std::abs(int32_t(ours(x, y, c)) - peer[(size_t(y) * width + x) * 3 + c]);
        diff = d > diff ? d : diff;
      }
      if (all) {
        ++result.interior;
        result.interiorMax = diff > result.interiorMax ? diff : result.interiorMax;
      } else if (any) {
        ++result.edge;
        result.edgeOver += diff > 8;
        result.edgeMax = diff > result.edgeMax ? diff : result.edgeMax;
      }
    }
  }
  return result;
}
