// A new JPEG image from a 4096 x 4096 RGB bitmap (SetBitmap with lossy coding, quality 75) beside
// cjpeg on the same pixels as a PPM file, in one run. The codec module writes 4:4:4 JPEG, so
// cjpeg is asked for the same sampling (-sample 1x1); it is timed as a process, its start-up and
// PPM reading included. The ratio (ours / cjpeg time) is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/peer_ratios.h"
#include "core/graphics/dib.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/image/image.h"

namespace {

constexpr int32_t kSide = 4096;

// Smooth gradients with a little texture, as a photograph or a rendered chart has.
CQV_DIBitmap* PhotoLikeBitmap() {
  static CQV_DIBitmap* bitmap = nullptr;
  if (bitmap) return bitmap;
  bitmap = new CQV_DIBitmap;
  if (!bitmap->Create(kSide, kSide, kDibRgb)) return nullptr;
  uint32_t noise = 12345;
  for (int32_t y = 0; y < kSide; ++y) {
    uint8_t* row = bitmap->GetWritableScanline(y);
    for (int32_t x = 0; x < kSide; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int32_t grain = int32_t((noise >> 16) & 15) - 8;
      auto clamp = [](int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
      row[x * 3] = clamp((x * 255) / kSide + grain);
      row[x * 3 + 1] = clamp((y * 255) / kSide + grain);
      row[x * 3 + 2] = clamp(((x + y) * 127) / kSide + grain);
    }
  }
  return bitmap;
}

const std::string& PpmPath() {
  static std::string path;
  if (!path.empty()) return path;
  const char* folder = std::getenv("TMPDIR");
  path = std::string(folder && *folder ? folder : "/tmp") + "/ktw_image_content_bench.ppm";
  const CQV_DIBitmap* bitmap = PhotoLikeBitmap();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || !bitmap) return path;
  std::fprintf(file, "P6\n%d %d\n255\n", kSide, kSide);
  std::vector<uint8_t> rgb(size_t(kSide) * 3);
  for (int32_t y = 0; y < kSide; ++y) {
    const uint8_t* row = bitmap->GetScanline(y);
    for (int32_t x = 0; x < kSide; ++x) {
      rgb[x * 3] = row[x * 3 + 2];
      rgb[x * 3 + 1] = row[x * 3 + 1];
      rgb[x * 3 + 2] = row[x * 3];
    }
    std::fwrite(rgb.data(), 1, rgb.size(), file);
  }
  std::fclose(file);
  return path;
}

void SetBitmapJpegOurs(benchmark::State& state) {
  const CQV_DIBitmap* bitmap = PhotoLikeBitmap();
  if (!bitmap || !StartPdfEngine()) {
    state.SkipWithError("the bitmap or the engine could not be made");
    return;
  }
  for (auto _ : state) {
    RIRE_Image image(nullptr);
    if (!image.SetBitmap(bitmap, kImageCompressLossy, nullptr, nullptr, nullptr, nullptr, nullptr, 0)) {
      state.SkipWithError("SetBitmap failed");
      return;
    }
    benchmark::DoNotOptimize(image.GetStream());
  }
}

void JpegEncodeCjpeg(benchmark::State& state) {
  if (std::system("command -v cjpeg > /dev/null") != 0) {
    state.SkipWithError("cjpeg is missing: install libjpeg-turbo-progs");
    return;
  }
  const std::string command = "cjpeg -quality 75 -sample 1x1 -outfile /dev/null '" + PpmPath() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("cjpeg failed");
      return;
    }
  }
}

BENCHMARK(SetBitmapJpegOurs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(JpegEncodeCjpeg)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  PeerRatioReporter reporter(
      {{"SetBitmapJpegOurs", "JpegEncodeCjpeg", "4096x4096 RGB to JPEG image, ours / cjpeg", "<= 1.00"}});
  const int result = RunWithPeerRatios(argc, argv, reporter);
  std::remove(PpmPath().c_str());
  StopPdfEngine();
  return result;
}
