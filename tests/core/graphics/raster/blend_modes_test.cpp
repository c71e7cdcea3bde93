// Blend modes and the RGB, ARGB and grey composite rows against two outside references: a
// floating-point model of ISO 32000's formulas (blend_reference.py) and pixman's 8-bit
// premultiplied compositing.
#include <gtest/gtest.h>
#include <pixman.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/graphics/blend.h"
#include "core/graphics/raster/composite_rows.h"

namespace {

const int32_t kAllModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 21, 22, 23, 24};

struct Sample {
  uint8_t src[4];   // B, G, R, A
  uint8_t dest[4];  // B, G, R, A
};

// Pseudo-random pixels, with the channel values where the formulas change branches mixed in.
std::vector<Sample> MakeSamples() {
  const uint8_t edges[] = {0, 1, 127, 128, 254, 255};
  std::vector<Sample> samples;
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245 + 12345;
    return uint8_t(seed >> 16);
  };
  for (int32_t i = 0; i < 1200; ++i) {
    Sample s;
    for (int32_t c = 0; c < 4; ++c) {
      s.src[c] = (i % 5 == 0) ? edges[next() % 6] : next();
      s.dest[c] = (i % 7 == 0) ? edges[next() % 6] : next();
    }
    if (i % 3 == 0) s.src[3] = 255;
    if (i % 4 == 0) s.dest[3] = 255;
    samples.push_back(s);
  }
  return samples;
}

// One row kind run over all samples: the result B, G, R, A per sample (grey: value, 0, 0, A).
struct RowKind {
  const char* name;
  std::vector<uint8_t> (*run)(const std::vector<Sample>&, int32_t mode);
};

std::vector<uint8_t> RunRgb(const std::vector<Sample>& samples, int32_t mode) {
  std::vector<uint8_t> dest, src, clip;
  for (const Sample& s : samples) {
    dest.insert(dest.end(), s.dest, s.dest + 3);
    src.insert(src.end(), s.src, s.src + 3);
    clip.push_back(s.src[3]);
  }
  CompositeRow_Rgb2Rgb_Blend_Clip(dest.data(), src.data(), int32_t(samples.size()), mode, 3, 3, clip.data());
  std::vector<uint8_t> out;
  for (size_t i = 0; i < samples.size(); ++i) {
    out.insert(out.end(), &dest[3 * i], &dest[3 * i] + 3);
    out.push_back(255);
  }
  return out;
}

std::vector<uint8_t> RunArgb(const std::vector<Sample>& samples, int32_t mode) {
  std::vector<uint8_t> dest, src;
  for (const Sample& s : samples) {
    dest.insert(dest.end(), s.dest, s.dest + 4);
    src.insert(src.end(), s.src, s.src + 4);
  }
  CompositeRow_Argb2Argb(dest.data(), src.data(), int32_t(samples.size()), mode, nullptr, nullptr, nullptr);
  return dest;
}

// The ARGB row with both alphas in separate rows and the source alpha given as clip instead:
// the same arithmetic must result.
std::vector<uint8_t> RunArgbRows(const std::vector<Sample>& samples, int32_t mode) {
  std::vector<uint8_t> dest, src, destAlpha, clip;
  for (const Sample& s : samples) {
    dest.insert(dest.end(), s.dest, s.dest + 3);
    src.insert(src.end(), s.src, s.src + 3);
    destAlpha.push_back(s.dest[3]);
    clip.push_back(s.src[3]);
  }
  CompositeRow_Rgb2Argb_Blend_Clip(dest.data(), src.data(), int32_t(samples.size()), mode, 3, clip.data(),
                                   destAlpha.data());
  std::vector<uint8_t> out;
  for (size_t i = 0; i < samples.size(); ++i) {
    out.insert(out.end(), &dest[3 * i], &dest[3 * i] + 3);
    out.push_back(destAlpha[i]);
  }
  return out;
}

std::vector<uint8_t> RunGrey(const std::vector<Sample>& samples, int32_t mode) {
  std::vector<uint8_t> dest, src;
  for (const Sample& s : samples) {
    dest.push_back(s.dest[0]);
    src.insert(src.end(), s.src, s.src + 4);
  }
  CompositeRow_Argb2Gray(dest.data(), src.data(), int32_t(samples.size()), mode, nullptr, nullptr, nullptr);
  std::vector<uint8_t> out;
  for (uint8_t d : dest) out.insert(out.end(), {d, 0, 0, 255});
  return out;
}

std::vector<uint8_t> RunGreya(const std::vector<Sample>& samples, int32_t mode) {
  std::vector<uint8_t> dest, src, destAlpha;
  for (const Sample& s : samples) {
    dest.push_back(s.dest[0]);
    destAlpha.push_back(s.dest[3]);
    src.insert(src.end(), s.src, s.src + 4);
  }
  CompositeRow_Argb2Graya(dest.data(), src.data(), int32_t(samples.size()), mode, nullptr, nullptr,
                          destAlpha.data(), nullptr);
  std::vector<uint8_t> out;
  for (size_t i = 0; i < dest.size(); ++i) out.insert(out.end(), {dest[i], 0, 0, destAlpha[i]});
  return out;
}

const RowKind kKinds[] = {
    {"rgb", RunRgb}, {"argb", RunArgb}, {"argb", RunArgbRows}, {"grey", RunGrey}, {"greya", RunGreya},
};

std::string TempPath(const char* name) {
  return std::string("/tmp/") + name + "_" + std::to_string(getpid());
}

}  // namespace

TEST(BlendModes, RowsAgreeWithFloatingPointReferenceWithinTwo) {
  const std::vector<Sample> samples = MakeSamples();
  const std::string in = TempPath("blend_in"), out = TempPath("blend_out");
  std::vector<std::vector<uint8_t>> ours;
  {
    std::ofstream file(in);
    for (const RowKind& kind : kKinds) {
      for (int32_t mode : kAllModes) {
        ours.push_back(kind.run(samples, mode));
        for (const Sample& s : samples) {
          file << kind.name << ' ' << mode;
          for (uint8_t v : s.src) file << ' ' << int(v);
          for (uint8_t v : s.dest) file << ' ' << int(v);
          file << '\n';
        }
      }
    }
  }
  const std::string script = std::string(KTW_SOURCE_DIR) + "/tests/core/graphics/raster/blend_reference.py";
  ASSERT_EQ(0, system("test -x /usr/bin/python3")) << "install python3 for the blend reference";
  ASSERT_EQ(0, system(("/usr/bin/python3 " + script + " < " + in + " > " + out).c_str()));
  std::ifstream expected(out);
  size_t row = 0;
  for (const RowKind& kind : kKinds) {
    for (int32_t mode : kAllModes) {
      const std::vector<uint8_t>& got = ours[row++];
      // The engine's arithmetic truncates every division, so it sits slightly below the exact
      // values: within 2 nearly everywhere. Three places go further by design: the soft-light
      // table's truncated low entries, the truncated merged alpha of translucent backdrops, and
      // the integer luminosity of the non-separable modes, whose truncation ClipColor magnifies
      // near black.
      const bool translucent = std::strcmp(kind.name, "rgb") && std::strcmp(kind.name, "grey");
      const double bound = mode >= 21 ? 10.0 : (mode == 9 || translucent) ? 3.0 : 2.0;
      int32_t beyondTwo = 0, channels = 0;
      double worst = 0;
      for (size_t i = 0; i < samples.size(); ++i) {
        double e[4];
        expected >> e[0] >> e[1] >> e[2] >> e[3];
        for (int32_t c = 0; c < 4; ++c) {
          if (kind.name[0] == 'g' && c > 0 && c < 3) continue;
          // Colours of translucent results are compared as they show: weighted by their alpha.
          const double weight = c < 3 ? e[3] / 255 : 1.0;
          const double value = c < 3 ? got[4 * i + c] * (got[4 * i + 3] / 255.0) : got[4 * i + c];
          const double diff = std::abs(value - e[c] * weight);
          ++channels;
          if (diff > 2.0) ++beyondTwo;
          if (diff > worst) worst = diff;
          if (diff > bound) {
            const Sample& s = samples[i];
            ADD_FAILURE() << kind.name << " mode " << mode << " channel " << c << ": got "
                          << int(got[4 * i + c]) << " expected " << e[c] << " for src " << int(s.src[0])
                          << "," << int(s.src[1]) << "," << int(s.src[2]) << "," << int(s.src[3]) << " dest "
                          << int(s.dest[0]) << "," << int(s.dest[1]) << "," << int(s.dest[2]) << ","
                          << int(s.dest[3]);
          }
        }
      }
      EXPECT_LE(beyondTwo * 100, channels)
          << kind.name << " mode " << mode << ": more than 1% beyond 2, worst " << worst;
    }
  }
  ASSERT_TRUE(expected.good());
  std::remove(in.c_str());
  std::remove(out.c_str());
}

namespace {

// Tolerances: opaque pixels meet pixman within 2 (the non-separable modes as far as the float
// reference allows); translucent ones within what pixman's premultiplied 8-bit inputs keep of the
// colour. Colour dodge and burn, hue and saturation magnify that loss without bound at low alpha,
// so they are held to pixman on opaque pixels only (the float reference covers the rest).
struct PixmanMode {
  int32_t mode;
  pixman_op_t op;
  int32_t opaqueTolerance;
  int32_t translucentTolerance;  // -1: not compared
};

// pixman's colour dodge and burn are the ISO 32000-2 forms, the engine's 12 and 13.
const PixmanMode kPixmanModes[] = {
    {0, PIXMAN_OP_OVER, 2, 3},          {1, PIXMAN_OP_MULTIPLY, 2, 3},
    {2, PIXMAN_OP_SCREEN, 2, 3},        {3, PIXMAN_OP_OVERLAY, 2, 3},
    {4, PIXMAN_OP_DARKEN, 2, 3},        {5, PIXMAN_OP_LIGHTEN, 2, 3},
    {12, PIXMAN_OP_COLOR_DODGE, 2, -1}, {13, PIXMAN_OP_COLOR_BURN, 2, -1},
    {8, PIXMAN_OP_HARD_LIGHT, 2, 3},    {9, PIXMAN_OP_SOFT_LIGHT, 2, 4},
    {10, PIXMAN_OP_DIFFERENCE, 2, 3},   {11, PIXMAN_OP_EXCLUSION, 2, 3},
    {21, PIXMAN_OP_HSL_HUE, 10, -1},    {22, PIXMAN_OP_HSL_SATURATION, 10, -1},
    {23, PIXMAN_OP_HSL_COLOR, 10, 10},  {24, PIXMAN_OP_HSL_LUMINOSITY, 10, 10},
};

uint8_t Premultiply(uint32_t c, uint32_t a) {
  return uint8_t((c * a + 127) / 255);
}

}  // namespace

TEST(BlendModes, ArgbRowsAgreeWithPixmanPremultipliedResults) {
  const std::vector<Sample> samples = MakeSamples();
  const int32_t width = int32_t(samples.size());
  for (const PixmanMode& m : kPixmanModes) {
    std::vector<uint32_t> srcWords, destWords;
    for (const Sample& s : samples) {
      srcWords.push_back(uint32_t(s.src[3]) << 24 | Premultiply(s.src[2], s.src[3]) << 16 |
                         Premultiply(s.src[1], s.src[3]) << 8 | Premultiply(s.src[0], s.src[3]));
      destWords.push_back(uint32_t(s.dest[3]) << 24 | Premultiply(s.dest[2], s.dest[3]) << 16 |
                          Premultiply(s.dest[1], s.dest[3]) << 8 | Premultiply(s.dest[0], s.dest[3]));
    }
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, 1, srcWords.data(), width * 4);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, 1, destWords.data(), width * 4);
    pixman_image_composite32(m.op, src, nullptr, dest, 0, 0, 0, 0, 0, 0, width, 1);
    pixman_image_unref(src);
    pixman_image_unref(dest);

    const std::vector<uint8_t> ours = RunArgb(samples, m.mode);
    int32_t failures = 0;
    for (int32_t i = 0; i < width; ++i) {
      const bool opaque = samples[i].src[3] == 255 && samples[i].dest[3] == 255;
      const int32_t tolerance = opaque ? m.opaqueTolerance : m.translucentTolerance;
      if (tolerance < 0) continue;
      const uint32_t alpha = ours[4 * i + 3];
      for (int32_t c = 0; c < 4; ++c) {
        const int32_t mine = c < 3 ? Premultiply(ours[4 * i + c], alpha) : int32_t(alpha);
        const int32_t theirs = int32_t(destWords[i] >> (8 * c)) & 0xFF;
        if (std::abs(mine - theirs) > tolerance && failures++ < 3)
          ADD_FAILURE() << "mode " << m.mode << " pixel " << i << " channel " << c << ": ours " << mine
                        << ", pixman " << theirs;
      }
    }
  }
}
