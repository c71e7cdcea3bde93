// The peer of the image renderer's tests: mutool draw renders the same RGB image under the same
// matrix from a one-page PDF that rotated_image_pdf.py writes (compared with CompareRenders).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/runtime/geometry.h"
#include "testing/test_files.h"
#include "tests/core/graphics/render_comparison.h"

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
      "%.6f %.6f %.6f",
      KTW_SOURCE_DIR, dir.File("image.pdf").c_str(), pageW, pageH, width, height,
      dir.File("image.rgb").c_str(), double(m.a), double(-m.b), double(m.c), double(-m.d), double(m.e),
      double(pageH - m.f));
  if (std::system(command) != 0) {
    ADD_FAILURE() << command;
    return {};
  }
  const Bytes page = MutoolPage(dir.File("image.pdf"), dir.File("image.pnm"), pageW, pageH);
  if (page.empty()) ADD_FAILURE() << "mutool wrote no " << pageW << " x " << pageH << " page";
  return page;
}
