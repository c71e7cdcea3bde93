// The peer of the image renderer's tests: mutool draw renders the same RGB image under the same
// matrix from a one-page PDF that rotated_image_pdf.py writes, and our pixels over white are
// compared with its page as the transformer's 30-degree test compares them: pixels whose 3 x 3
// neighbourhood both renderings cover fully are interior, the rest that either covers are edge
// pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/runtime/geometry.h"
#include "testing/test_files.h"

// The page's RGB pixels, top row first, or empty (with a failure recorded) when mutool is missing
// or fails. matrix maps the image's unit square to device pixels (y down), as our draws take it.
inline Bytes MutoolDrawImage(int32_t width, int32_t height, const Bytes& rgb, const CQV_Matrix& m,
                             int32_t pageW, int32_t pageH) {
  if (!std::filesystem::exists("/usr/bin/mutool")) {
    ADD_FAILURE() << "mutool is missing: install mupdf-tools";
    return {};
  }
  TestTempDir dir("ktw_mutool_peer");
  WriteFileBytes(dir.File("image.rgb"), rgb);
  char command[1024];
  std::snprintf(
      command, sizeof(command),
      "/usr/bin/python3 %s/tests/core/graphics/image/rotated_image_pdf.py %s %d %d %d %d %s %.6f %.6f %.6f "
      "%.6f %.6f %.6f && mutool draw -q -r 72 -c rgb -o %s %s 2>/dev/null",
      KTW_SOURCE_DIR, dir.File("image.pdf").c_str(), pageW, pageH, width, height,
      dir.File("image.rgb").c_str(), double(m.a), double(-m.b), double(m.c), double(-m.d), double(m.e),
      double(pageH - m.f), dir.File("image.pnm").c_str(), dir.File("image.pdf").c_str());
  if (std::system(command) != 0) {
    ADD_FAILURE() << command;
    return {};
  }
  const Bytes pnm = ReadFileBytes(dir.File("image.pnm"));
  const std::string header = "P6\n" + std::to_string(pageW) + " " + std::to_string(pageH) + "\n255\n";
  const size_t size = size_t(pageW) * pageH * 3;
  if (pnm.size() < header.size() + size ||
      std::string(pnm.begin(), pnm.begin() + long(header.size())) != header) {
    ADD_FAILURE() << "mutool wrote no " << pageW << " x " << pageH << " page";
    return {};
  }
  return Bytes(pnm.begin() + long(header.size()), pnm.begin() + long(header.size() + size));
}

struct PeerComparison {
  int32_t interior = 0;
  int32_t interiorMax = 0;  // largest channel difference inside
  int32_t edge = 0;
  int32_t edgeOver = 0;   // edge pixels differing by more than 8
  int32_t differing = 0;  // pixels differing at all, anywhere
};

// ours: RGB over white, pageW x pageH; covered: where our image is fully opaque.
inline PeerComparison CompareWithPeer(const std::vector<int32_t>& ours, const std::vector<bool>& covered,
                                      const Bytes& peer, int32_t pageW, int32_t pageH) {
  PeerComparison result;
  auto peerCovered = [&](int32_t x, int32_t y) {
    const uint8_t* p = peer.data() + (size_t(y) * pageW + x) * 3;
    return !(p[0] == 255 && p[1] == 255 && p[2] == 255);
  };
  for (int32_t y = 0; y < pageH; ++y) {
    for (int32_t x = 0; x < pageW; ++x) {
      int32_t diff = 0;
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t d =
            std::abs(ours[(size_t(y) * pageW + x) * 3 + c] - peer[(size_t(y) * pageW + x) * 3 + c]);
        diff = d > diff ? d : diff;
      }
      result.differing += diff != 0;
      if (x == 0 || y == 0 || x == pageW - 1 || y == pageH - 1) continue;
      bool all = true, any = false;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const bool mine = covered[size_t(y + dy) * pageW + x + dx], theirs = peerCovered(x + dx, y + dy);
          all = all && mine && theirs;
          any = any || mine || theirs;
        }
      if (all) {
        ++result.interior;
        result.interiorMax = diff > result.interiorMax ? diff : result.interiorMax;
      } else if (any) {
        ++result.edge;
        result.edgeOver += diff > 8;
      }
    }
  }
  return result;
}
