// The JPEG, fax and ICC paths set beside the libraries they wrap, on the same input in one run:
// JPEG row decoding beside libjpeg-turbo's own (what djpeg does), Group 4 decoding of a 300 dpi
// page beside libtiff's (what tiffcp -c none does), and the ICC scanline transform beside Little
// CMS's cmsDoTransform alone. The ratios (ours / peer time) are printed at the end.
#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <tiffio.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "bench/peer_ratios.h"
#include "core/codec/fax_module.h"
#include "core/codec/icc_module.h"
#include "core/codec/jpeg_module.h"

namespace {

// ---- JPEG ---------------------------------------------------------------------------------------

constexpr int32_t kJpegWidth = 2400;
constexpr int32_t kJpegHeight = 1600;

// Encodes the picture on the first call and keeps it for both JPEG benchmarks. The fixed seed
// gives the same noise, and so the same file, in each run.
const std::vector<uint8_t>& JpegFile() {
  static std::vector<uint8_t> file;
  if (file.empty()) {
    const int32_t pitch = kJpegWidth * 3;
    std::vector<uint8_t> bgr(size_t(pitch) * kJpegHeight);
    std::mt19937 random(5);
    for (int32_t y = 0; y < kJpegHeight; ++y)
      for (int32_t x = 0; x < kJpegWidth; ++x) {
        uint8_t* p = &bgr[size_t(y) * pitch + size_t(x) * 3];
        // A horizontal ramp with noise of 0 to 7 on top; the largest value is 239 + 7 = 246, so it
        // stays within a byte.
        p[0] = uint8_t(x / 10 + random() % 8);
        // A vertical ramp with every second 50-pixel column raised by 40. In the raised columns
        // the sum reaches 256 at row 1512 (216 + 40) and wraps to 0, which adds a sharp edge near
        // the bottom.
        p[1] = uint8_t(y / 7 + (x / 50 % 2) * 40);
        p[2] = uint8_t((x + y) / 16);
      }
    CCodec_JpegModule module;
    CCodec_BitmapView view{kJpegWidth, kJpegHeight, 0x018, pitch, bgr.data(), nullptr};
    uint8_t* out = nullptr;
    uint32_t size = 0;
    module.Encode(&view, &out, &size, 85, nullptr, 0, nullptr);
    // Encode allocates the output, so the bytes are copied out and the block is given back with
    // CoreMemFree.
    file.assign(out, out + size);
    CoreMemFree(out);
  }
  return file;
}

// Creating the decoder is inside the loop, as creating and destroying the decompressor is for
// libjpeg. Lines are asked for from the top down, the order in which JPEG data can be decoded
// without restarting.
void JpegDecodeOurs(benchmark::State& state) {
  const std::vector<uint8_t>& file = JpegFile();
  CCodec_JpegModule module;
  for (auto _ : state) {
    ICodec_ScanlineDecoder* decoder =
        module.CreateDecoder(file.data(), uint32_t(file.size()), kJpegWidth, kJpegHeight, 3, 1);
    for (int32_t line = 0; line < kJpegHeight; ++line) benchmark::DoNotOptimize(decoder->ReadScanline(line));
    delete decoder;
  }
  state.counters["Mpx/s"] = benchmark::Counter(
      double(kJpegWidth) * kJpegHeight / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void JpegDecodeLibjpeg(benchmark::State& state) {
  const std::vector<uint8_t>& file = JpegFile();
  std::vector<uint8_t> row(size_t(kJpegWidth) * 3);
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    // The error manager has to be in place before jpeg_create_decompress, which can already report
    // errors. The standard one prints the message and ends the process, so bad input would not
    // come back as a result.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // jpeg_read_scanlines advances output_scanline itself, so the loop ends after the last row.
    // The same row buffer is reused throughout.
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW rows[1] = {row.data()};
      jpeg_read_scanlines(&cinfo, rows, 1);
      benchmark::DoNotOptimize(row.data());
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
  }
  state.counters["Mpx/s"] = benchmark::Counter(
      double(kJpegWidth) * kJpegHeight / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// ---- fax ----------------------------------------------------------------------------------------

// An A4 page at 300 dpi with lines of text-sized marks.
constexpr int32_t kPageWidth = 2480;
constexpr int32_t kPageHeight = 3508;

// One encoded page in two forms: the bare Group 4 data for our decoder and a TIFF file around the
// same bytes for libtiff.
struct FaxPage {
  std::vector<uint8_t> encoded;
  std::string tiffPath;
};

// Draws and encodes the page on the first call. The fixed seed keeps the marks, and with them the
// amount of coding work, the same from run to run.
const FaxPage& Page() {
  static FaxPage page;
  if (page.encoded.empty()) {
    // Bytes per row with one bit per pixel, rounded up: 2480 pixels take 310 bytes, and 2481 would
    // take 311.
    const int32_t pitch = (kPageWidth + 7) / 8;
    std::vector<uint8_t> white(size_t(pitch) * kPageHeight, 0xFF);
    std::mt19937 random(9);
    // Text lines start every 50 rows, from row 150 to row 3300, which is the last start that
    // leaves the bottom margin free: 64 lines.
    for (int32_t line = 150; line + 40 < kPageHeight - 150; line += 50) {
      // The step is at the end of the body, since each mark has its own width. The last mark may
      // start at 2329 and be 31 wide; it then ends at 2360, past the margin but still inside the
      // row.
      for (int32_t x = 150; x < kPageWidth - 150;) {
        const int32_t glyph = 12 + int32_t(random() % 20);
        // A mark has a solid left edge and a solid bottom row, and about a quarter of its other
        // pixels are black. Black clears a bit, with the leftmost pixel in the highest bit: column
        // 150 is byte 18, mask 0x80 >> 6 = 0x02.
        for (int32_t y = line; y < line + 30; ++y)
          for (int32_t gx = x; gx < x + glyph; ++gx)
            if ((random() & 3) == 0 || gx == x || y == line + 29)
              white[size_t(y) * pitch + size_t(gx / 8)] &= uint8_t(~(0x80 >> (gx % 8)));
        // Leaves 6 pixels between marks and, about one time in nine, 30 more as a word space: a
        // mark of 20 moves on by 26 or by 56.
        x += glyph + 6 + (random() % 9 == 0 ? 30 : 0);
      }
    }
    CCodec_FaxModule module;
    uint8_t* out = nullptr;
    uint32_t size = 0;
    module.Encode(white.data(), kPageWidth, kPageHeight, pitch, &out, &size);
    page.encoded.assign(out, out + size);
    CoreMemFree(out);
    // The same data as a one-strip TIFF for libtiff (0 = white there).
    page.tiffPath = "/tmp/ktw_bench_fax_page.tif";
    TIFF* tiff = TIFFOpen(page.tiffPath.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kPageWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kPageHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    // The whole page is one strip, so strip 0 holds the complete Group 4 stream.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kPageHeight);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // The raw call stores the bytes as they are, without encoding them again, so both decoders get
    // identical data. The fields above describe those bytes and have to agree with the encoder's
    // output.
    TIFFWriteRawStrip(tiff, 0, page.encoded.data(), tmsize_t(page.encoded.size()));
    TIFFClose(tiff);
  }
  return page;
}

void FaxG4DecodeOurs(benchmark::State& state) {
  const FaxPage& page = Page();
  CCodec_FaxModule module;
  for (auto _ : state) {
    ICodec_ScanlineDecoder* decoder = module.CreateDecoder(page.encoded.data(), uint32_t(page.encoded.size()),
                                                           kPageWidth, kPageHeight, -1, 0, 0, 0, 0, 0, 1);
    // Group 4 codes each row by its differences from the row above, so the lines are read in order
    // from the first.
    for (int32_t line = 0; line < kPageHeight; ++line) benchmark::DoNotOptimize(decoder->ReadScanline(line));
    delete decoder;
  }
}

// The file is opened once outside the loop, so what is timed is the decoding of the strip. The
// buffer holds the whole page, 310 * 3508 = 1087480 bytes.
void FaxG4DecodeLibtiff(benchmark::State& state) {
  const FaxPage& page = Page();
  TIFF* tiff = TIFFOpen(page.tiffPath.c_str(), "r");
  std::vector<uint8_t> out(size_t(TIFFStripSize(tiff)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(TIFFReadEncodedStrip(tiff, 0, out.data(), tmsize_t(out.size())));
  }
  TIFFClose(tiff);
}

// ---- ICC ----------------------------------------------------------------------------------------

constexpr int32_t kIccPixels = 1 << 20;

// Both ICC benchmarks share one transform, one set of random pixels and one destination, so they
// differ only in the call being timed.
struct IccSetup {
  CCodec_IccModule module;
  CCodec_IccTransform* transform = nullptr;
  std::vector<uint8_t> source;
  std::vector<uint8_t> destination;
};

// Builds the setup on the first call. While transform is null, a later call tries again; callers
// test it before use.
IccSetup& Icc() {
  static IccSetup setup;
  if (!setup.transform) {
    FILE* file = std::fopen("/usr/share/color/icc/sRGB.icc", "rb");
    std::vector<uint8_t> profile;
    if (file) {
      uint8_t buffer[4096];
      size_t got;
      // Reads in blocks of 4096 bytes until fread returns 0; the last block may be shorter, so
      // just the bytes received are appended.
      while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        profile.insert(profile.end(), buffer, buffer + got);
      std::fclose(file);
    }
    setup.transform =
        setup.module.CreateTransformToSrgb(profile.data(), uint32_t(profile.size()), 3, 1, 0, 0);
    setup.source.resize(size_t(kIccPixels) * 3);
    std::mt19937 random(3);
    for (uint8_t& byte : setup.source) byte = uint8_t(random());
    setup.destination.resize(setup.source.size());
  }
  return setup;
}

void IccScanlineOurs(benchmark::State& state) {
  IccSetup& setup = Icc();
  if (!setup.transform) {
    state.SkipWithError("/usr/share/color/icc/sRGB.icc is missing (icc-profiles-free)");
    return;
  }
  for (auto _ : state) {
    // Rows of 2048 pixels, as the compositor hands them over.
    for (int32_t at = 0; at < kIccPixels; at += 2048)
      setup.module.TranslateScanline(setup.transform, setup.destination.data() + size_t(at) * 3,
                                     setup.source.data() + size_t(at) * 3, 2048);
    benchmark::DoNotOptimize(setup.destination.data());
  }
}

// Uses the Little CMS transform held inside ours, with the same 512 rows of 2048 pixels. The ratio
// therefore shows what TranslateScanline adds around the library call.
void IccScanlineLcms(benchmark::State& state) {
  IccSetup& setup = Icc();
  if (!setup.transform) {
    state.SkipWithError("/usr/share/color/icc/sRGB.icc is missing (icc-profiles-free)");
    return;
  }
  for (auto _ : state) {
    for (int32_t at = 0; at < kIccPixels; at += 2048)
      cmsDoTransform(setup.transform->m_hTransform, setup.source.data() + size_t(at) * 3,
                     setup.destination.data() + size_t(at) * 3, 2048);
    benchmark::DoNotOptimize(setup.destination.data());
  }
}

// Ours and the peer are registered in pairs with the same unit and repetitions, so that their
// aggregates can be set against each other.
BENCHMARK(JpegDecodeOurs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(JpegDecodeLibjpeg)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(FaxG4DecodeOurs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(FaxG4DecodeLibtiff)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(IccScanlineOurs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(IccScanlineLcms)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  // Each entry names our benchmark, its peer and the label to print. The first two must be the
  // registered function names.
  PeerRatioReporter reporter(
      {{"JpegDecodeOurs", "JpegDecodeLibjpeg", "JPEG decode, ours / libjpeg-turbo (djpeg)"},
       {"FaxG4DecodeOurs", "FaxG4DecodeLibtiff", "G4 300 dpi page, ours / libtiff (tiffcp)"},
       {"IccScanlineOurs", "IccScanlineLcms", "ICC scanline, ours / cmsDoTransform"}});
  return RunWithPeerRatios(argc, argv, reporter);
}
