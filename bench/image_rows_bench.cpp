// Image rows decoded per second through RIRE_DIBSource for a large Flate RGB image and a large
// DCT image, beside pdfimages (poppler) decoding the same file to PPM (its default output), run in the same
// process run. The ratios (our rate / pdfimages' rate, above 1.00 = faster) are printed at the end. pdfimages
// also writes its PPM (to /dev/shm when there is one), so its figure includes that.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/peer_ratios.h"
#include "core/codec/codec_module_set.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/image/dib_source.h"
#include "core/runtime/memory_stream.h"

namespace {

// One picture is 3000 * 2000 * 3 = 18,000,000 bytes uncompressed. kHeight is also the number of
// rows credited to pdfimages for each run, since its output is not read back.
constexpr int32_t kWidth = 3000;
constexpr int32_t kHeight = 2000;

// The lambda initialises a static, so the directory is made on the first call and later calls
// return the same name. mkdtemp replaces the X's inside pattern itself, which is why pattern must
// be a writable string.
std::string TempDir() {
  static std::string dir = [] {
    std::string pattern =
        (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/image_bench_XXXXXX");
    return std::string(mkdtemp(pattern.data()) ? pattern.c_str() : "/tmp");
  }();
  return dir;
}

// A photo-like BGR picture: gradients with some texture, so neither codec finds it trivial.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 3];
      // The sum can pass 255 and then wraps in the cast: at x = 2999, y = 1 it is 254 + 5 = 259,
      // stored as 3. The shift binds tighter than the &, so the texture term stays within 0..15.
      p[0] = uint8_t(x * 255 / kWidth + ((x * y) >> 9 & 15));
      p[1] = uint8_t(y * 255 / kHeight + ((x ^ y) & 7));
      p[2] = uint8_t((x + y) * 127 / (kWidth + kHeight) + (x * 7 + y * 13) % 11);
    }
  return pixels;
}

// Builds a one-page PDF around data, which must already be coded for the named filter. Objects are
// numbered by the order of the object() calls, and the references in their bodies as well as
// BM_ReadRows (image = object 4) rely on that order.
std::string PdfWithImage(const std::string& filter, const std::vector<uint8_t>& data) {
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  auto object = [&](const std::string& body) {
    // The offset is taken before the object is appended, so it points at its number. Pushing first
    // also makes offsets.size() the object's number, starting at 1.
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /XObject << /I 4 0 R >> >> "
      "/Contents 5 0 R >>");
  // /Length counts the data alone, not the line break before endstream. Building the string from
  // iterators keeps zero bytes in the data.
  object("<< /Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) + " /Height " +
         std::to_string(kHeight) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /" + filter +
         " /Length " + std::to_string(data.size()) + " >>\nstream\n" + std::string(data.begin(), data.end()) +
         "\nendstream");
  const std::string content = "q 300 0 0 200 0 0 cm /I Do Q";
  object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  const size_t xref = out.size();
  // The 6 here and in /Size stands for the free entry 0 plus the five objects above; adding an
  // object means changing both.
  out += "xref\n0 6\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[24];
    // A cross-reference entry must be exactly 20 bytes, so the space before the line break counts:
    // 10 + 1 + 5 + 1 + 1 + 2. With the terminating zero that is 21 of the 24 bytes in line.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// The same PDF twice: pdf is parsed from memory by BM_ReadRows, path names the copy on disk that
// pdfimages opens.
struct Fixture {
  std::string pdf;
  std::string path;
};

// The two files, made once with the engine up (the DCT data come from our JPEG encoder).
std::map<std::string, Fixture>& Fixtures() {
  static std::map<std::string, Fixture> fixtures = [] {
    StartPdfEngine();
    std::map<std::string, Fixture> made;
    const std::vector<uint8_t> bgr = Picture();
    std::vector<uint8_t> rgb(bgr.size());
    for (size_t i = 0; i < bgr.size(); i += 3) {
      // /DeviceRGB samples are stored red first, while Picture() gives blue first, so the Flate
      // data need the outer two bytes swapped.
      rgb[i] = bgr[i + 2];
      rgb[i + 1] = bgr[i + 1];
      rgb[i + 2] = bgr[i];
    }
    // compressBound gives the worst-case size. compress2 then overwrites flateSize with the real
    // one, and the resize keeps unused bytes out of the stream and its /Length.
    uLongf flateSize = compressBound(uLong(rgb.size()));
    std::vector<uint8_t> flate(flateSize);
    compress2(flate.data(), &flateSize, rgb.data(), uLong(rgb.size()), 6);
    flate.resize(flateSize);
    made["flate"].pdf = PdfWithImage("FlateDecode", flate);
    const CCodec_BitmapView view = {kWidth, kHeight, 0x18, kWidth * 3, bgr.data(), nullptr};
    uint8_t* jpeg = nullptr;
    uint32_t jpegSize = 0;
    GetStreamCodecModules()->m_pJpegModule->Encode(&view, &jpeg, &jpegSize, 90, nullptr, 0, nullptr);
    // The coded bytes are copied into the PDF before the encoder's buffer is freed.
    made["dct"].pdf = PdfWithImage("DCTDecode", std::vector<uint8_t>(jpeg, jpeg + jpegSize));
    CoreMemFree(jpeg);
    for (auto& [name, fixture] : made) {
      fixture.path = TempDir() + "/" + name + ".pdf";
      if (FILE* file = std::fopen(fixture.path.c_str(), "wb")) {
        std::fwrite(fixture.pdf.data(), 1, fixture.pdf.size(), file);
        std::fclose(file);
      }
    }
    return made;
  }();
  return fixtures;
}

// Parsing happens once, outside the timed loop; each iteration sets up a new RIRE_DIBSource and
// reads every row, so loading the image counts in the rate. name must be a key made in Fixtures().
void BM_ReadRows(benchmark::State& state, const char* name) {
  Fixture& fixture = Fixtures()[name];
  CQV_MemoryStream* file = CQV_MemoryStream::Create(reinterpret_cast<uint8_t*>(fixture.pdf.data()),
                                                    fixture.pdf.size(), false, nullptr);
  RIRE_Parser parser;
  if (parser.StartParse(file, false, true) != 0) {
    state.SkipWithError("the benchmark PDF does not open");
    return;
  }
  RIRE_Stream* stream = static_cast<RIRE_Stream*>(parser.GetDocument()->GetObjectByNumber(4));
  int64_t rows = 0;
  for (auto _ : state) {
    RIRE_DIBSource source;
    source.StartLoadFromStream(parser.GetDocument(), stream, nullptr, nullptr, nullptr, nullptr);
    for (int32_t row = 0; row < source.m_Height; ++row) benchmark::DoNotOptimize(source.ReadRow(row));
    rows += source.m_Height;
  }
  state.counters["rows_per_second"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
  parser.CloseParser();
}

void BM_Pdfimages(benchmark::State& state, const char* name) {
  Fixture& fixture = Fixtures()[name];
  // Each run uses the same output prefix, so its files replace those of the run before instead of
  // piling up.
  const std::string command = "pdfimages '" + fixture.path + "' '" + TempDir() + "/out'";
  int64_t rows = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "failed: %s\n", command.c_str());
      state.SkipWithError("pdfimages failed (poppler-utils)");
      return;
    }
    rows += kHeight;
  }
  state.counters["rows_per_second"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}

// Wall time is needed because the work of pdfimages happens in a child process, whose CPU time is
// not the benchmark's own. The captured names must match those listed in Finalize().
BENCHMARK_CAPTURE(BM_ReadRows, flate_rgb, "flate")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Pdfimages, flate_rgb, "flate")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadRows, dct_rgb, "dct")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Pdfimages, dct_rgb, "dct")->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the median rate of every benchmark and prints ours beside pdfimages'.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions only the median aggregate is kept, replacing any single-run rate stored
      // earlier under the same key; without them the plain run is used.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      auto counter = run.counters.find("rows_per_second");
      if (counter == run.counters.end()) continue;
      // "BM_ReadRows/flate_rgb/real_time" and its aggregates keep the first two parts.
      const std::string name = run.benchmark_name();
      const size_t second = name.find('/', name.find('/') + 1);
      m_Rates[name.substr(0, second)] = counter->second;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nimage rows per second (ours, pdfimages to PPM):\n");
    for (const char* image : {"flate_rgb", "dct_rgb"}) {
      std::printf("  %-10s %12.0f %12.0f\n", image, m_Rates["BM_ReadRows/" + std::string(image)],
                  m_Rates["BM_Pdfimages/" + std::string(image)]);
    }
    PrintPeerRatioHeading();
    for (const char* image : {"flate_rgb", "dct_rgb"}) {
      // Rates compared as the times they stand for: the peer's rate over ours.
      const double ours = m_Rates["BM_ReadRows/" + std::string(image)];
      const double peer = m_Rates["BM_Pdfimages/" + std::string(image)];
      // Rates of 4000 and 2000 rows per second become 0.00025 and 0.0005 seconds per row. A
      // benchmark that a filter left out has rate 0 in the map and is passed as 0, avoiding a
      // division by zero.
      PrintPeerRatio((std::string(image) + " rows, ours / pdfimages").c_str(), ours > 0 ? 1 / ours : 0,
                     peer > 0 ? 1 / peer : 0);
    }
  }

 private:
  std::map<std::string, double> m_Rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::string cleanup = "rm -rf '" + TempDir() + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
