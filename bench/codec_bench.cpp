// Flate decoding with a PNG predictor, set beside zlib's own inflate of the same stream: the
// difference is what the predictor and the engine's buffering cost.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "core/codec/flate_module.h"

namespace {

constexpr int32_t kWidth = 2000;
constexpr int32_t kHeight = 1500;
constexpr int32_t kColors = 3;
constexpr uint32_t kRowBytes = kWidth * kColors;

// An RGB image with smooth gradients and some noise, as scanned pages and photos have.
std::vector<uint8_t> MakeImage() {
  std::vector<uint8_t> image(size_t(kRowBytes) * kHeight);
  uint32_t noise = 12345;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      noise = noise * 1103515245 + 12345;
      uint8_t* pixel = &image[size_t(y) * kRowBytes + size_t(x) * kColors];
      pixel[0] = uint8_t(x / 8 + (noise >> 28));
      pixel[1] = uint8_t(y / 6 + (noise >> 29));
      pixel[2] = uint8_t((x + y) / 16);
    }
  }
  return image;
}

struct Stream {
  std::vector<uint8_t> image;
  std::vector<uint8_t> encoded;
  int32_t predictor;
};

const Stream& GetStream(int32_t predictor) {
  static Stream streams[16];
  Stream& stream = streams[predictor];
  if (stream.encoded.empty()) {
    stream.image = MakeImage();
    stream.predictor = predictor;
    CCodec_FlateModule module;
    uint8_t* out = nullptr;
    uint32_t size = 0;
    module.EncodeWithPredictor(stream.image.data(), uint32_t(stream.image.size()), predictor, kColors, 8,
                               kWidth, &out, &size);
    stream.encoded.assign(out, out + size);
    CoreMemFree(out);
  }
  return stream;
}

void FlateDecodeWithPredictor(benchmark::State& state) {
  const Stream& stream = GetStream(int32_t(state.range(0)));
  CCodec_FlateModule module;
  for (auto _ : state) {
    uint8_t* out = nullptr;
    uint32_t size = 0;
    module.FlateOrLzwDecode(0, stream.encoded.data(), uint32_t(stream.encoded.size()), 1, stream.predictor,
                            kColors, 8, kWidth, 0, &out, &size);
    benchmark::DoNotOptimize(out);
    CoreMemFree(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.image.size()));
}

void FlateRowDecoderWithPredictor(benchmark::State& state) {
  const Stream& stream = GetStream(int32_t(state.range(0)));
  CCodec_FlateModule module;
  for (auto _ : state) {
    ICodec_ScanlineDecoder* decoder =
        module.CreateDecoder(stream.encoded.data(), uint32_t(stream.encoded.size()), kWidth, kHeight, kColors,
                             8, stream.predictor, kColors, 8, kWidth, 0);
    for (int32_t line = 0; line < kHeight; ++line) benchmark::DoNotOptimize(decoder->ReadScanline(line));
    delete decoder;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.image.size()));
}

// The peer: zlib inflating the same bytes into a buffer of the right size, no predictor.
void ZlibInflateSameStream(benchmark::State& state) {
  const Stream& stream = GetStream(int32_t(state.range(0)));
  std::vector<uint8_t> out(stream.image.size() + kHeight);
  for (auto _ : state) {
    uLongf size = uLongf(out.size());
    uncompress(out.data(), &size, stream.encoded.data(), uLong(stream.encoded.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.image.size()));
}

}  // namespace

// Predictor 12 (Up) and 14 (Paeth), the filters PDF writers use most.
BENCHMARK(FlateDecodeWithPredictor)->Arg(12)->Arg(14)->Unit(benchmark::kMillisecond);
BENCHMARK(FlateRowDecoderWithPredictor)->Arg(12)->Arg(14)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibInflateSameStream)->Arg(12)->Arg(14)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
