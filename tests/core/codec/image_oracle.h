// Fixtures and Pillow's pixels for the file image codec tests, through image_oracle.py.
#pragma once

#include <sstream>

#include "tests/core/codec/codec_test_tools.h"

struct OracleImage {
  int32_t width = 0;
  int32_t height = 0;
  Bytes rgba;
};

inline std::string OracleScript() {
  return std::string(KTW_SOURCE_DIR) + "/tests/core/codec/image_oracle.py";
}

// Writes the fixtures of one kind into folder and returns their file names.
inline std::vector<std::string> MakeOracleFixtures(const std::string& kind, const std::string& folder) {
  int status = 0;
  const Bytes out =
      RunCommand(std::string(Python()) + " " + OracleScript() + " make " + kind + " " + folder, &status);
  EXPECT_EQ(status, 0) << "image_oracle.py could not make the " << kind
                       << " fixtures (needs python3-pil, netpbm, imagemagick, libtiff-tools)";
  std::vector<std::string> names;
  std::istringstream lines(std::string(out.begin(), out.end()));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) names.push_back(line);
  return names;
}

// Pillow's decoding of a file (one frame of it), as RGBA.
// magick: ImageMagick's decoding, for sample sizes Pillow does not read.
inline OracleImage PillowPixels(const std::string& path, int32_t frame = 0, bool magick = false) {
  int status = 0;
  const Bytes out =
      RunCommand(std::string(Python()) + " " + OracleScript() +
                     (magick ? " magick " + path : " pixels " + path + " " + std::to_string(frame)),
                 &status);
  OracleImage image;
  const auto newline = std::find(out.begin(), out.end(), uint8_t('\n'));
  if (status != 0 || newline == out.end()) {
    ADD_FAILURE() << (magick ? "ImageMagick" : "Pillow") << " could not decode " << path;
    return image;
  }
  std::istringstream header(std::string(out.begin(), newline));
  header >> image.width >> image.height;
  image.rgba.assign(newline + 1, out.end());
  return image;
}

// The first differing pixel, or -1.
inline int64_t FirstPixelDifference(const Bytes& ours, const Bytes& theirs, bool compareAlpha = true) {
  if (ours.size() != theirs.size()) return 0;
  for (size_t i = 0; i < ours.size(); i += 4) {
    for (size_t c = 0; c < (compareAlpha ? 4u : 3u); ++c)
      if (ours[i + c] != theirs[i + c]) return int64_t(i / 4);
  }
  return -1;
}
