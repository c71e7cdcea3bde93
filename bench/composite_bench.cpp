// Compositing throughput on a 4096 x 4096 frame: the engine's rows through the vector context
// the compositor hands wide rows to and through the scalar rows. The colour family (source-over
// and Multiply of ARGB), the mask family (a byte mask and a bit mask painted in one colour onto
// ARGB), the rectangle fill (a translucent colour over ARGB) and the grey family (ARGB and 8-bit
// palette sources onto grey), beside pixman where it has the same operation (on the same pixels,
// premultiplied as it requires) and memcpy of the frame for the machine's bandwidth. Each figure
// is printed in Mpx/s, and at the end ours over the peer's as a ratio of times with the goal
// beside it.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/peer_ratios.h"
#include "core/graphics/blend.h"
#include "core/graphics/dib.h"
#include "core/graphics/raster/composite_rect.h"
#include "core/graphics/raster/composite_rows.h"
#include "core/graphics/raster/composite_rows_palette.h"
#include "core/graphics/raster/scanline_compositor.h"
#include "core/simd/simd_context.h"

namespace {

// A frame is 16777216 pixels, 64 MiB at four bytes each. The width is a multiple of eight, so a
// bit-mask row fills whole bytes.
constexpr int32_t kSize = 4096;
// Selects the ARGB onto ARGB rows in CreateSIMDContext(); ShapeOf() holds the numbers for the
// other families.
constexpr int32_t kArgb2ArgbContext = 1;

struct Frame {
  std::vector<uint32_t> src, dest;
};

// A source with a spread of alphas over an opaque backdrop; pixman gets them premultiplied.
Frame MakeFrame(bool premultiplied) {
  Frame f;
  f.src.resize(size_t(kSize) * kSize);
  f.dest.resize(size_t(kSize) * kSize);
  uint32_t seed = 7;
  for (size_t i = 0; i < f.src.size(); ++i) {
    seed = seed * 1103515245 + 12345;
    // Setting the low four bits keeps alpha between 15 and 255, so no source pixel is fully
    // transparent: a top byte of 0x20 becomes 0x2F.
    uint32_t a = (seed >> 24) | 0x0F, r = (seed >> 16) & 0xFF, g = (seed >> 8) & 0xFF, b = i & 0xFF;
    // Rounding down keeps each channel at or below alpha, as premultiplied pixels must be: red 200
    // at alpha 127 becomes 99.
    if (premultiplied) r = r * a / 255, g = g * a / 255, b = b * a / 255;
    f.src[i] = a << 24 | r << 16 | g << 8 | b;
    // The shift is done before the OR, which then forces alpha to 255. An opaque pixel is the same
    // premultiplied or not, so one backdrop serves both the engine and pixman.
    f.dest[i] = 0xFF000000 | uint32_t(i * 2654435761u >> 8);
  }
  return f;
}

// Times the body and turns it into a rate. The body must process the whole frame exactly once,
// because the counter holds the pixels of one iteration, 16.78 Mpx, and the library multiplies by
// the iteration count itself. At 10 ms an iteration that reads as about 1678 Mpx/s.
template <typename Body>
void Run(benchmark::State& state, Body body) {
  for (auto _ : state) body();
  state.counters["Mpx/s"] =
      benchmark::Counter(double(kSize) * kSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The offset is added before the cast, so it counts pixels and not bytes.
uint8_t* Row(std::vector<uint32_t>& pixels, int32_t y) {
  return reinterpret_cast<uint8_t*>(pixels.data() + size_t(y) * kSize);
}

// The rows as the bitmap composer runs them: the compositor with a vector context.
void Ours(benchmark::State& state, int32_t blendType) {
  // Checked before the frames are built, so a skipped benchmark does not allocate them.
  if (!IsSimdLevelAtLeast(64)) {
    state.SkipWithError("the vector path is off on this processor or by KTW_FORCE_SCALAR");
    return;
  }
  Frame f = MakeFrame(false);
  CQV_ScanlineCompositor compositor;
  // The destination format comes first, then the source; here both are ARGB. The palette is null
  // and the mask colour 0, since ARGB sources use neither.
  compositor.Init(kDibArgb, kDibArgb, kSize, nullptr, 0, blendType, false, false, 0, nullptr);
  CQVHAL_SIMDContext* context = CreateSIMDContext(kArgb2ArgbContext, blendType, kSize, 4, 4, nullptr);
  // The backdrop is not restored between iterations: each pass blends onto the result of the one
  // before. The scalar and pixman runs do the same.
  Run(state, [&] {
    for (int32_t y = 0; y < kSize; ++y)
      compositor.CompositeRgbLine(context, Row(f.dest, y), Row(f.src, y), kSize, nullptr, nullptr, nullptr,
                                  true);
    benchmark::DoNotOptimize(f.dest.data());
  });
  // The context's buffers are released by this call before the object itself is deleted;
  // FamilyRows() keeps the same order.
  context->ReleaseBuffers();
  delete context;
}

// Calls the row function directly, without a compositor or context, on the same pixels as Ours(),
// since MakeFrame() starts from a fixed seed.
void Scalar(benchmark::State& state, int32_t blendType) {
  Frame f = MakeFrame(false);
  Run(state, [&] {
    for (int32_t y = 0; y < kSize; ++y)
      CompositeRow_Argb2Argb(Row(f.dest, y), Row(f.src, y), kSize, blendType, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(f.dest.data());
  });
}

// The pixman images wrap the vectors' memory without copying it, so the frame must outlive both
// images and must not be resized while they exist. The last argument of each create call is the
// stride in bytes.
void Pixman(benchmark::State& state, pixman_op_t op) {
  Frame f = MakeFrame(true);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, f.src.data(), kSize * 4);
  pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, f.dest.data(), kSize * 4);
  Run(state, [&] {
    pixman_image_composite32(op, src, nullptr, dest, 0, 0, 0, 0, 0, 0, kSize, kSize);
    benchmark::DoNotOptimize(f.dest.data());
  });
  pixman_image_unref(src);
  pixman_image_unref(dest);
}

// The family rows: a 4096 x 4096 backdrop of 4 or 1 bytes a pixel, a byte mask, a bit mask and
// 8-bit indices over it.
struct FamilyFrame {
  std::vector<uint8_t> dest, mask, bits, indices, argb;
  std::vector<uint32_t> palette;
};

// Takes 4 for an ARGB backdrop or 1 for grey. All the sources are made whichever family is run,
// and the fixed seed gives equal calls equal data, which keeps the vector, scalar and pixman runs
// comparable.
FamilyFrame MakeFamilyFrame(int32_t destBytes) {
  FamilyFrame f;
  const size_t pixels = size_t(kSize) * kSize;
  f.dest.resize(pixels * destBytes);
  f.mask.resize(pixels);
  f.bits.resize(pixels / 8);
  f.indices.resize(pixels);
  f.argb.resize(pixels * 4);
  f.palette.resize(256);
  uint32_t seed = 11;
  // Steps the generator and returns the new state. The byte fills take bits 16 to 23 of it,
  // because the low bits of such a generator repeat after a short period.
  auto next = [&] { return seed = seed * 1103515245 + 12345; };
  for (size_t i = 0; i < f.dest.size(); ++i) f.dest[i] = uint8_t(next() >> 16);
  // An opaque backdrop, as a page is.
  if (destBytes == 4)
    for (size_t i = 3; i < f.dest.size(); i += 4) f.dest[i] = 255;
  for (size_t i = 0; i < pixels; ++i) {
    f.mask[i] = uint8_t(next() >> 16);
    f.indices[i] = uint8_t(next() >> 16);
  }
  for (uint8_t& b : f.bits) b = uint8_t(next() >> 16);
  for (size_t i = 0; i < f.argb.size(); ++i) f.argb[i] = uint8_t(next() >> 16);
  for (uint32_t& entry : f.palette) entry = next();
  return f;
}

// Like Row(), but over a byte vector, so the pixel size has to be multiplied in.
uint8_t* At(std::vector<uint8_t>& bytes, int32_t y, int32_t bytesPerPixel) {
  return bytes.data() + size_t(y) * kSize * bytesPerPixel;
}

// Not premultiplied: red 0x30, green 0x60 and blue 0x90 at about 75% opacity. The engine takes it
// in this form; PixmanMaskColour() converts it for the peer.
constexpr uint32_t kMaskColour = 0xC0306090;  // alpha 0xC0

enum Family { kByteMaskArgb, kBitMaskArgb, kArgbGrey, kPaletteGrey };

// What FamilyRows() needs to set up one family. The context number and the component count matter
// only to the vector run, which alone creates a context.
struct FamilyShape {
  uint32_t srcFormat, destFormat;
  int32_t context;
  int32_t srcComponents;
};

// The default case stands for kPaletteGrey, so a family added to the enum needs its own case here
// as well as in the switch of FamilyRows().
FamilyShape ShapeOf(Family family) {
  switch (family) {
    case kByteMaskArgb:
      return {kDib8bppMask, kDibArgb, 43, 1};
    case kBitMaskArgb:
      return {kDib1bppMask, kDibArgb, 36, 1};
    case kArgbGrey:
      return {kDibArgb, kDib8bppRgb, 28, 4};
    default:
      return {kDib8bppRgb, kDib8bppRgb, 57, 1};
  }
}

// Runs one family through the compositor by either route. The scalar run passes a null context and
// false as the last argument, and is otherwise the same code on the same data, so the ratio of the
// two shows what the vector rows gain.
void FamilyRows(benchmark::State& state, Family family, bool vector) {
  if (vector && !IsSimdLevelAtLeast(64)) {
    state.SkipWithError("the vector path is off on this processor or by KTW_FORCE_SCALAR");
    return;
  }
  const FamilyShape shape = ShapeOf(family);
  // The low byte of a format is its bits per pixel: 32 gives 4 bytes for ARGB and 8 gives 1 for
  // grey.
  const int32_t destBytes = int32_t(shape.destFormat & 0xFF) / 8;
  FamilyFrame f = MakeFamilyFrame(destBytes);
  CQV_ScanlineCompositor compositor;
  // The palette and the colour are passed for every family, though a given family has a use for at
  // most one of them.
  compositor.Init(shape.destFormat, shape.srcFormat, kSize, f.palette.data(), kMaskColour, kBlendNormal,
                  false, false, 0, nullptr);
  CQVHAL_SIMDContext* context =
      vector ? CreateSIMDContext(shape.context, kBlendNormal, kSize, shape.srcComponents, destBytes, nullptr)
             : nullptr;
  Run(state, [&] {
    for (int32_t y = 0; y < kSize; ++y) {
      uint8_t* dest = At(f.dest, y, destBytes);
      switch (family) {
        case kByteMaskArgb:
          compositor.CompositeByteMaskLine(context, dest, At(f.mask, y, 1), kSize, nullptr, nullptr, vector);
          break;
        case kBitMaskArgb:
          // Eight pixels share a byte, so rows are 512 bytes apart: row 3 starts at 3 * 4096 / 8 =
          // 1536.
          compositor.CompositeBitMaskLine(context, dest, f.bits.data() + size_t(y) * kSize / 8, 0, kSize,
                                          nullptr, nullptr, vector);
          break;
        case kArgbGrey:
          compositor.CompositeRgbLine(context, dest, At(f.argb, y, 4), kSize, nullptr, nullptr, nullptr,
                                      vector);
          break;
        case kPaletteGrey:
          compositor.CompositePaletteLine(context, dest, At(f.indices, y, 1), 0, kSize, nullptr, nullptr,
                                          nullptr, vector);
          break;
      }
    }
    benchmark::DoNotOptimize(f.dest.data());
  });
  // Null on the scalar run, which has nothing to release.
  if (context) {
    context->ReleaseBuffers();
    delete context;
  }
}

// kMaskColour premultiplied, in pixman's 16-bit channels.
pixman_color_t PixmanMaskColour() {
  const uint32_t a = kMaskColour >> 24;
  // Premultiplies in 8 bits, then widens by 257 so that 255 becomes 65535. Red is 48 * 192 / 255 =
  // 36, giving 36 * 257 = 9252; alpha is 192 * 257 = 49344.
  auto channel = [&](uint32_t shift) { return uint16_t(((kMaskColour >> shift) & 0xFF) * a / 255 * 257); };
  return pixman_color_t{channel(16), channel(8), channel(0), uint16_t(a * 257)};
}

// pixman's form of the byte-mask row: a solid colour through an a8 mask over the frame.
void BM_PixmanByteMaskArgb(benchmark::State& state) {
  FamilyFrame f = MakeFamilyFrame(4);
  pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize,
                                                  reinterpret_cast<uint32_t*>(f.dest.data()), kSize * 4);
  // An a8 image has one byte a pixel, so its stride is kSize; pixman needs strides that are a
  // multiple of four, which 4096 is.
  pixman_image_t* mask =
      pixman_image_create_bits(PIXMAN_a8, kSize, kSize, reinterpret_cast<uint32_t*>(f.mask.data()), kSize);
  const pixman_color_t colour = PixmanMaskColour();
  pixman_image_t* src = pixman_image_create_solid_fill(&colour);
  Run(state, [&] {
    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dest, 0, 0, 0, 0, 0, 0, kSize, kSize);
    benchmark::DoNotOptimize(f.dest.data());
  });
  pixman_image_unref(src);
  pixman_image_unref(mask);
  pixman_image_unref(dest);
}

// The translucent rectangle fill over the whole frame; the scalar figure runs with the vector
// path switched off as KTW_FORCE_SCALAR does.
void RectFill(benchmark::State& state, bool vector) {
  if (vector && !IsSimdLevelAtLeast(64)) {
    state.SkipWithError("the vector path is off on this processor or by KTW_FORCE_SCALAR");
    return;
  }
  const char* before = std::getenv("KTW_FORCE_SCALAR");
  // The value is copied because the setenv() below may invalidate the pointer from getenv(). After
  // that, the pointer serves only to tell an unset variable from an empty one.
  const std::string saved = before ? before : "";
  // Set before the bitmap is created and filled, so that the setting holds for the whole of the
  // scalar run.
  if (!vector) ::setenv("KTW_FORCE_SCALAR", "1", 1);
  CQV_DIBitmap bitmap;
  bitmap.Create(kSize, kSize, kDibArgb);
  FamilyFrame f = MakeFamilyFrame(4);
  // Gives the bitmap the same backdrop that BM_PixmanRectFill() starts from.
  for (int32_t y = 0; y < kSize; ++y) std::memcpy(bitmap.GetWritableScanline(y), At(f.dest, y, 4), kSize * 4);
  Run(state, [&] {
    CompositeRect(&bitmap, 0, 0, kSize, kSize, kMaskColour, 0, nullptr);
    benchmark::DoNotOptimize(bitmap.GetBuffer());
  });
  // Puts the environment back as it was found. Otherwise the vector benchmarks that run later in
  // this process, such as BM_ArgbGrey, would do so with the scalar setting in force.
  if (before) {
    ::setenv("KTW_FORCE_SCALAR", saved.c_str(), 1);
  } else {
    ::unsetenv("KTW_FORCE_SCALAR");
  }
}

// Fills with the premultiplied colour over the same frame as RectFill(). The whole frame is one
// rectangle, whose 16-bit sides hold 4096 with room to spare.
void BM_PixmanRectFill(benchmark::State& state) {
  FamilyFrame f = MakeFamilyFrame(4);
  pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize,
                                                  reinterpret_cast<uint32_t*>(f.dest.data()), kSize * 4);
  const pixman_color_t colour = PixmanMaskColour();
  const pixman_rectangle16_t rect{0, 0, uint16_t(kSize), uint16_t(kSize)};
  Run(state, [&] {
    pixman_image_fill_rectangles(PIXMAN_OP_OVER, dest, &colour, 1, &rect);
    benchmark::DoNotOptimize(f.dest.data());
  });
  pixman_image_unref(dest);
}

// This and the wrappers below fix the arguments, because the reporter in main() pairs benchmarks
// by name. True asks for the vector path and false for the scalar one.
void BM_ByteMaskArgb(benchmark::State& state) {
  FamilyRows(state, kByteMaskArgb, true);
}
void BM_ScalarByteMaskArgb(benchmark::State& state) {
  FamilyRows(state, kByteMaskArgb, false);
}
void BM_BitMaskArgb(benchmark::State& state) {
  FamilyRows(state, kBitMaskArgb, true);
}
void BM_ScalarBitMaskArgb(benchmark::State& state) {
  FamilyRows(state, kBitMaskArgb, false);
}
void BM_ArgbGrey(benchmark::State& state) {
  FamilyRows(state, kArgbGrey, true);
}
void BM_ScalarArgbGrey(benchmark::State& state) {
  FamilyRows(state, kArgbGrey, false);
}
void BM_PaletteGrey(benchmark::State& state) {
  FamilyRows(state, kPaletteGrey, true);
}
void BM_ScalarPaletteGrey(benchmark::State& state) {
  FamilyRows(state, kPaletteGrey, false);
}
void BM_RectFill(benchmark::State& state) {
  RectFill(state, true);
}
void BM_ScalarRectFill(benchmark::State& state) {
  RectFill(state, false);
}

// Blend type 0 is source-over and 1 is Multiply; the Scalar and Pixman wrappers must use the
// matching operation for the ratios to mean anything.
void BM_CompositeSourceOver(benchmark::State& state) {
  Ours(state, 0);
}
void BM_CompositeMultiply(benchmark::State& state) {
  Ours(state, 1);
}
void BM_ScalarSourceOver(benchmark::State& state) {
  Scalar(state, 0);
}
void BM_ScalarMultiply(benchmark::State& state) {
  Scalar(state, 1);
}
void BM_PixmanSourceOver(benchmark::State& state) {
  Pixman(state, PIXMAN_OP_OVER);
}
void BM_PixmanMultiply(benchmark::State& state) {
  Pixman(state, PIXMAN_OP_MULTIPLY);
}
// The frame's bytes copied once: what the memory system allows for a pass that reads one frame
// and writes another.
void BM_MemcpyFrame(benchmark::State& state) {
  Frame f = MakeFrame(false);
  Run(state, [&] {
    std::memcpy(f.dest.data(), f.src.data(), f.src.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(f.dest.data());
  });
}

// Rates are worked out from wall-clock time and not from processor time, for the engine, pixman
// and memcpy alike.
BENCHMARK(BM_CompositeSourceOver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScalarSourceOver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanSourceOver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeMultiply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScalarMultiply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanMultiply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ByteMaskArgb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScalarByteMaskArgb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanByteMaskArgb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BitMaskArgb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScalarBitMaskArgb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RectFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScalarRectFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanRectFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArgbGrey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScalarArgbGrey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaletteGrey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScalarPaletteGrey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Each entry names our benchmark, the one to set it against, a label and, for some, a goal. The
// ratio is one of times, so below 1 means the first is faster, and a goal of 0.25 asks the vector
// rows for four times the scalar speed. The names must match the registered functions.
int main(int argc, char** argv) {
  PeerRatioReporter reporter(
      {
          {"BM_CompositeSourceOver", "BM_PixmanSourceOver", "source-over, ours / pixman", "<= 1.00"},
          {"BM_CompositeMultiply", "BM_PixmanMultiply", "multiply, ours / pixman", "<= 0.50"},
          {"BM_ScalarSourceOver", "BM_PixmanSourceOver", "source-over, scalar rows / pixman"},
          {"BM_ScalarMultiply", "BM_PixmanMultiply", "multiply, scalar rows / pixman"},
          {"BM_CompositeSourceOver", "BM_MemcpyFrame", "source-over, ours / memcpy of the frame"},
          {"BM_ByteMaskArgb", "BM_PixmanByteMaskArgb", "a8 mask onto ARGB, ours / pixman", "<= 1.00"},
          {"BM_ByteMaskArgb", "BM_ScalarByteMaskArgb", "a8 mask onto ARGB, ours / scalar rows", "<= 0.25"},
          {"BM_BitMaskArgb", "BM_ScalarBitMaskArgb", "bit mask onto ARGB, ours / scalar rows", "<= 0.25"},
          {"BM_RectFill", "BM_PixmanRectFill", "translucent fill, ours / pixman", "<= 1.00"},
          {"BM_RectFill", "BM_ScalarRectFill", "translucent fill, ours / scalar rows", "<= 0.25"},
          {"BM_ArgbGrey", "BM_ScalarArgbGrey", "ARGB onto grey, ours / scalar rows", "<= 0.25"},
          {"BM_PaletteGrey", "BM_ScalarPaletteGrey", "8-bit palette onto grey, ours / scalar rows",
           "<= 0.25"},
      },
      {"Mpx/s"});
  return RunWithPeerRatios(argc, argv, reporter);
}
