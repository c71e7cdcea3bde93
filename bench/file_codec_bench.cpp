// The file image codecs on the same photograph-like picture (2000 x 1500, made by Pillow at
// start): PNG and TIFF decoding through our modules beside libpng and libtiff called directly
// (what the modules add around the libraries), and our own GIF and BMP decoders beside Pillow's
// (timed by Pillow in its own process, Image.open + load, median of its runs).
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/peer_ratios.h"
#include "core/codec/bmp_module.h"
#include "core/codec/codec_interfaces.h"
#include "core/codec/gif_module.h"
#include "core/codec/image_attributes.h"
#include "core/codec/png_module.h"
#include "core/codec/tiff_module.h"
#include "core/runtime/file_stream.h"
#include "testing/test_files.h"

namespace {

// These sizes go to the Python script as arguments and also size the decode buffers and the pixel
// counts, so the pictures and the buffers always agree.
constexpr int32_t kWidth = 2000;
constexpr int32_t kHeight = 1500;

// Makes the four files and asks Pillow for its decode times (ms) of the GIF and the BMP.
const char* kMakeAndTime = R"PY(
import sys, time
from PIL import Image, ImageDraw, ImageFilter
folder, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
image = Image.linear_gradient("L").resize((width, height)).convert("RGB")
draw = ImageDraw.Draw(image)
for i in range(0, width, 37):
    draw.ellipse((i, (i * 7) % height, i + 120, (i * 7) % height + 90), fill=(i % 256, 255 - i % 256, (i * 3) % 256))
image = image.filter(ImageFilter.GaussianBlur(1))
image.save(folder + "/picture.png")
image.save(folder + "/picture.tif", compression="tiff_lzw")
image.save(folder + "/picture.bmp")
image.quantize(256).save(folder + "/picture.gif")
for name in ("picture.gif", "picture.bmp"):
    runs = []
    for _ in range(7):
        start = time.perf_counter()
        with Image.open(folder + "/" + name) as picture:
            picture.load()
        runs.append((time.perf_counter() - start) * 1000)
    print(name, sorted(runs)[len(runs) // 2])
)PY";

// Owns the folder for as long as the pictures are needed: PNG, GIF and BMP are held in memory, but
// the TIFF benchmarks open their file from disk in each iteration.
struct Files {
  TestTempDir dir{"ktw_file_codec_bench"};
  Bytes png, gif, bmp;
  double pillowGifMs = 0, pillowBmpMs = 0;
  bool ready = false;
};

// Makes the pictures on the first call and returns the same object from then on. If the script
// fails, ready stays false and the next call tries again.
Files& TheFiles() {
  static Files files;
  if (files.ready) return files;
  const std::string script = files.dir.File("make.py");
  // The range ends at strlen, so the script is written without its terminating zero.
  WriteFileBytes(script, Bytes(kMakeAndTime, kMakeAndTime + std::strlen(kMakeAndTime)));
  const std::string command = "/usr/bin/python3 " + script + " " + files.dir.Path() + " " +
                              std::to_string(kWidth) + " " + std::to_string(kHeight);
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char name[64];
    double ms = 0;
    // Reads lines such as "picture.gif 12.3" until the output ends or a line does not fit. The
    // limit of 63 characters leaves room for the terminator in name.
    while (std::fscanf(pipe, "%63s %lf", name, &ms) == 2) {
      if (std::string(name) == "picture.gif") files.pillowGifMs = ms;
      if (std::string(name) == "picture.bmp") files.pillowBmpMs = ms;
    }
    // pclose waits for the script to exit, so the pictures are complete before they are read
    // below. Only exit status 0 counts as ready.
    files.ready = pclose(pipe) == 0;
  }
  files.png = ReadFileBytes(files.dir.File("picture.png"));
  files.gif = ReadFileBytes(files.dir.File("picture.gif"));
  files.bmp = ReadFileBytes(files.dir.File("picture.bmp"));
  return files;
}

// One iteration is 2000 * 1500 / 1e6 = 3 megapixels. kIsRate divides the total by the measured
// time: 100 iterations in 0.5 s give 300 / 0.5 = 600 Mpx/s.
void CountPixels(benchmark::State& state) {
  state.counters["Mpx/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6 * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

// Marks the benchmark as skipped when the pictures are missing; callers must then return before
// their loop.
bool Ready(benchmark::State& state) {
  if (TheFiles().ready) return true;
  state.SkipWithError("the pictures could not be made (needs /usr/bin/python3 with python3-pil)");
  return false;
}

// ---- PNG ----------------------------------------------------------------------------------------

void PngDecodeOurs(benchmark::State& state) {
  if (!Ready(state)) return;
  const Bytes& file = TheFiles().png;
  CCodec_PngModule module;
  Bytes row(size_t(kWidth) * 4);
  for (auto _ : state) {
    // The decoder is created and deleted in each iteration, so reading the header and setting up
    // inflation are counted, just as they are in PngDecodeLibpng.
    ICodec_PngDecoder* decoder = module.CreateDecoder(file.data(), uint32_t(file.size()), nullptr);
    for (int32_t line = 0; line < kHeight; ++line) decoder->ReadScanline(0, line, row.data());
    benchmark::DoNotOptimize(row.data());
    delete decoder;
  }
  CountPixels(state);
}

// A read cursor over a file in memory. The position never passes the end of the file, so the
// subtraction in ReadFromMemory cannot wrap.
struct MemoryReader {
  const Bytes* file;
  size_t at;
};

// libpng expects exactly the length it asked for or an error. With 4 bytes left and 8 requested, 4
// are copied, the position moves to the end, and png_error jumps out without returning.
void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  const size_t count = std::min(length, reader->file->size() - reader->at);
  std::memcpy(data, reader->file->data() + reader->at, count);
  reader->at += count;
  if (count < length) png_error(png, "short file");
}

void PngDecodeLibpng(benchmark::State& state) {
  if (!Ready(state)) return;
  const Bytes& file = TheFiles().png;
  Bytes row(size_t(kWidth) * 4);
  for (auto _ : state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{&file, 0};
    // An error inside libpng jumps back to this point with a nonzero value. The reading is then
    // skipped, and control still reaches the destroy call below, so nothing leaks.
    if (setjmp(png_jmpbuf(png)) == 0) {
      png_set_read_fn(png, &reader, ReadFromMemory);
      png_read_info(png, info);
      // No transformations are set, so a row is plain RGB, 6000 bytes, and fits the 8000-byte
      // buffer.
      for (int32_t line = 0; line < kHeight; ++line) png_read_row(png, row.data(), nullptr);
    }
    benchmark::DoNotOptimize(row.data());
    png_destroy_read_struct(&png, &info, nullptr);
  }
  CountPixels(state);
}

// ---- TIFF ---------------------------------------------------------------------------------------

void TiffDecodeOurs(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::string path = TheFiles().dir.File("picture.tif");
  CCodec_TiffModule module;
  // Rounds a row up to a multiple of 4 bytes: 2000 pixels give 6003 / 4 * 4 = 6000, and 2001
  // pixels would give 6006 / 4 * 4 = 6004.
  const int32_t pitch = (kWidth * 3 + 3) / 4 * 4;
  Bytes pixels(size_t(pitch) * kHeight);
  for (auto _ : state) {
    // Opening the file is part of each iteration, as it is for libtiff. The context reads through
    // this object, so it is released only after the decoder is destroyed.
    IQV_FileRead* file = CreateFileRead(path.c_str());
    CCodec_TiffContext* context = module.CreateDecoder(file);
    int32_t width = 0, height = 0, components = 0, bits = 0;
    // Fills in the frame size that the bitmap below is described with. The pixel buffer was sized
    // from kWidth and kHeight, which the picture was made with.
    module.LoadFrameInfo(context, 0, &width, &height, &components, &bits, nullptr);
    CCodec_BitmapTarget bitmap{width, height, 0x018, pitch, pixels.data(), {}, 0};
    if (!module.Decode(context, &bitmap)) state.SkipWithError("our TIFF decoding failed");
    benchmark::DoNotOptimize(pixels.data());
    module.DestroyDecoder(context);
    file->Release();
  }
  CountPixels(state);
}

void TiffDecodeLibtiff(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::string path = TheFiles().dir.File("picture.tif");
  // Keeps libtiff from printing warnings while it is being timed.
  TIFFSetWarningHandler(nullptr);
  for (auto _ : state) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(tiff)));
    // Rows are read in ascending order because LZW data can only be decoded forward within a
    // strip.
    for (uint32_t y = 0; y < uint32_t(kHeight); ++y) TIFFReadScanline(tiff, line.data(), y, 0);
    benchmark::DoNotOptimize(line.data());
    TIFFClose(tiff);
  }
  CountPixels(state);
}

// ---- GIF and BMP (our decoders) -----------------------------------------------------------------

struct GifReader {
  CCodec_GifModule module;
  CCodec_GifContext* context = nullptr;
  const Bytes* file = nullptr;
  // File offset of the first byte last handed to the module. It starts at 0 because the first
  // Input passes the whole file; the position callback moves it.
  uint32_t fedStart = 0;
  // The module writes into palette through the pointer it is given, so the vector must not be
  // resized while a frame is loading.
  Bytes palette, indices;
  int32_t frameWidth = 0;
};

// The module pulls its data through callbacks: it asks where the current input starts, requests a
// new position when it reaches a frame, and hands back rows of palette indices. The rows are
// stored as indices; no colours are looked up.
void GifDecodeOurs(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    GifReader reader;
    reader.file = &TheFiles().gif;
    // The callbacks capture nothing. They find their state through the client pointer, which is
    // the reader given to Start.
    reader.module.RecordCurrentPositionCallback = [](void* client, uint32_t* position) {
      *position = static_cast<GifReader*>(client)->fedStart;
      return int32_t(1);
    };
    reader.module.AskLocalPaletteBufferCallback = [](void* client, int32_t, int32_t bytes) {
      auto* self = static_cast<GifReader*>(client);
      self->palette.assign(size_t(bytes), 0);
      return self->palette.data();
    };
    reader.module.InputRecordPositionCallback = [](void* client, uint32_t position, const int32_t* rect,
                                                   int32_t, const uint8_t*, int32_t, int32_t, int32_t,
                                                   int32_t, int32_t) {
      auto* self = static_cast<GifReader*>(client);
      // Offsets beyond the end are refused, since the unsigned subtraction below would wrap to a
      // huge length. An offset equal to the size passes and feeds zero bytes.
      if (position > self->file->size()) return int32_t(0);
      // The rectangle gives the frame's edges: {0, 0, 2000, 1500} makes rows of 2000 indices and a
      // buffer of 3000000 bytes. This must happen before the first row arrives, because
      // ReadScanlineCallback copies by these sizes.
      self->frameWidth = rect[2] - rect[0];
      self->indices.assign(size_t(self->frameWidth) * size_t(rect[3] - rect[1]), 0);
      self->fedStart = position;
      self->module.Input(self->context, self->file->data() + position,
                         uint32_t(self->file->size()) - position);
      return int32_t(1);
    };
    reader.module.ReadScanlineCallback = [](void* client, int32_t row, const uint8_t* indices) {
      auto* self = static_cast<GifReader*>(client);
      std::memcpy(self->indices.data() + size_t(row) * size_t(self->frameWidth), indices,
                  size_t(self->frameWidth));
    };
    // The context is stored in the reader before anything is decoded, because the position
    // callback passes it back to Input.
    reader.context = reader.module.Start(&reader);
    reader.module.Input(reader.context, reader.file->data(), uint32_t(reader.file->size()));
    int32_t width = 0, height = 0, entries = 0, background = 0, frames = 0;
    const uint8_t* global = nullptr;
    CCodec_ImageAttributes attributes;
    // Header, frame list and frame pixels have to come in this order. Each returns 1 when
    // complete, and the first other result stops the chain.
    if (reader.module.ReadHeader(reader.context, &width, &height, &entries, &global, &background) != 1 ||
        reader.module.LoadFrameInfo(reader.context, &frames) != 1 ||
        reader.module.LoadFrame(reader.context, 0, &attributes) != 1)
      state.SkipWithError("our GIF decoding failed");
    benchmark::DoNotOptimize(reader.indices.data());
    reader.module.Finish(reader.context);
  }
  CountPixels(state);
}

// The same arrangement as GifReader, except that the row size is known only after the header has
// been read, so the benchmark sets rowBytes and rows itself.
struct BmpReader {
  CCodec_BmpModule module;
  CCodec_BmpContext* context = nullptr;
  const Bytes* file = nullptr;
  Bytes rows;
  int32_t rowBytes = 0;
};

void BmpDecodeOurs(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    BmpReader reader;
    reader.file = &TheFiles().bmp;
    reader.module.InputImagePositionCallback = [](void* client, uint32_t offset) {
      auto* self = static_cast<BmpReader*>(client);
      // The same bound as for GIF: it keeps the remaining length from wrapping.
      if (offset > self->file->size()) return int32_t(0);
      self->module.Input(self->context, self->file->data() + offset, uint32_t(self->file->size()) - offset);
      return int32_t(1);
    };
    reader.module.ReadScanlineCallback = [](void* client, int32_t row, const uint8_t* data) {
      auto* self = static_cast<BmpReader*>(client);
      // Keeps a row that does not fit from being written. With 6000-byte rows and 9000000 bytes in
      // all, row 1499 ends exactly at the limit and row 1500 would be dropped.
      if (row >= 0 && size_t(row + 1) * size_t(self->rowBytes) <= self->rows.size())
        std::memcpy(self->rows.data() + size_t(row) * size_t(self->rowBytes), data, size_t(self->rowBytes));
    };
    reader.context = reader.module.Start(&reader);
    reader.module.Input(reader.context, reader.file->data(), uint32_t(reader.file->size()));
    int32_t width = 0, height = 0, topDown = 0, components = 0, entries = 0;
    const uint32_t* palette = nullptr;
    CCodec_ImageAttributes attributes;
    int32_t status = reader.module.ReadHeader(reader.context, &width, &height, &topDown, &components,
                                              &entries, &palette, &attributes);
    if (status == 1) {
      // components counts bytes per pixel here, and BMP rows are padded to 4 bytes: 2000 * 3 is
      // already 6000, while a width of 2001 would give 6004.
      reader.rowBytes = (width * components + 3) / 4 * 4;
      reader.rows.assign(size_t(reader.rowBytes) * size_t(height), 0);
      // Loading starts only once the buffer is sized; with rowBytes still 0 the scanline callback
      // would copy nothing.
      status = reader.module.LoadImage(reader.context);
    }
    if (status != 1) state.SkipWithError("our BMP decoding failed");
    benchmark::DoNotOptimize(reader.rows.data());
    reader.module.Finish(reader.context);
  }
  CountPixels(state);
}

// Five repetitions reduce the noise, and just their aggregates are reported. The ratio table in
// main finds the benchmarks by these function names.
BENCHMARK(PngDecodeOurs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(PngDecodeLibpng)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TiffDecodeOurs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TiffDecodeLibtiff)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(GifDecodeOurs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BmpDecodeOurs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  PeerRatioReporter reporter(
      {{"PngDecodeOurs", "PngDecodeLibpng", "PNG decode, ours / libpng alone"},
       {"TiffDecodeOurs", "TiffDecodeLibtiff", "TIFF LZW decode, ours / libtiff alone"},
       {"GifDecodeOurs", "PillowGif", "GIF decode, ours / Pillow"},
       {"BmpDecodeOurs", "PillowBmp", "BMP decode, ours / Pillow"}},
      {"Mpx/s"});
  // Pillow was timed in its own process, so its results enter as plain times under names that no
  // benchmark carries. They are in milliseconds, like the benchmarks' unit. The call also makes
  // the pictures before any benchmark starts.
  reporter.AddPeerTime("PillowGif", TheFiles().pillowGifMs);
  reporter.AddPeerTime("PillowBmp", TheFiles().pillowBmpMs);
  return RunWithPeerRatios(argc, argv, reporter);
}
