// PDF functions and ICC-based rows: sampled (one and two inputs) and calculator function
// evaluations per second, and an ICC-based space's row conversion beside Little CMS's own
// cmsDoTransform of the same profile on the same data, both for the direct rows of a small
// image and for the 52-step grid of a large one. The ratios (ours / peer time) are printed at
// the end.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/peer_ratios.h"
#include "core/pdf/colour/color_space.h"
#include "core/pdf/colour/pdf_function.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/engine/engine_startup.h"

namespace {

// Where this profile is not installed, ReadFile() gives back an empty vector, Rows() leaves its
// handles null, and the three ICC benchmarks skip with an error while the function benchmarks
// still run.
const char kRgbProfile[] = "/usr/share/color/icc/ghostscript/default_rgb.icc";  // libgs10-common
constexpr int32_t kEvaluations = 4096;
constexpr int32_t kRowPixels = 2048;
constexpr int32_t kRows = 256;

// A file that cannot be opened and a file with no bytes both come back as an empty vector, so
// callers test empty() and get no reason for the failure.
std::vector<uint8_t> ReadFile(const char* path) {
  std::vector<uint8_t> bytes;
  if (FILE* file = std::fopen(path, "rb")) {
    uint8_t buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
      bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
  }
  return bytes;
}

// The engine with the colour layer, and one document that holds the benchmark's objects.
struct Engine {
  RIRE_Document* document = nullptr;
  Engine() {
    StartPdfEngine();
    document = new RIRE_Document(nullptr);
  }
  // Copies the data into a block from the engine's own allocator and builds the stream on that
  // copy, so the caller's vector may go away afterwards. The extra byte keeps the request above
  // zero for empty data. Numbering the stream in the document is what lets Rows() refer to it by
  // GetObjNum().
  RIRE_Stream* AddStream(const std::vector<uint8_t>& data, RIRE_Dictionary* dict) {
    auto* bytes = static_cast<uint8_t*>(CoreMemAlloc(data.size() + 1));
    CoreMemCopy(bytes, data.data(), data.size());
    RIRE_Stream* stream = RIRE_Stream::Create(bytes, data.size(), dict);
    document->AddNumberedObject(stream);
    return stream;
  }
};

// Built on first use, so the engine starts once, before the first object is made, and the same
// document serves the later calls.
Engine& TheEngine() {
  static Engine engine;
  return engine;
}

RIRE_Array* Numbers(std::initializer_list<float> values) {
  RIRE_Array* array = RIRE_Array::Create();
  for (float v : values) array->AppendFloat(v);
  return array;
}

// Builds a sampled function with three outputs, one for each pair in Range. The table has 256
// entries for one input and a 64 by 64 grid for two.
RIRE_Function* SampledFunction(int32_t inputs) {
  Engine& engine = TheEngine();
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  dict->SetInteger("FunctionType", 0);
  dict->SetInteger("BitsPerSample", 8);
  dict->SetAt("Domain", inputs == 1 ? Numbers({0, 1}) : Numbers({0, 1, 0, 1}));
  dict->SetAt("Range", Numbers({0, 1, 0, 1, 0, 1}));
  dict->SetAt("Size", inputs == 1 ? Numbers({256}) : Numbers({64, 64}));
  // Must equal the product of the Size entries: with three 8-bit outputs a sample, one input needs
  // 256 * 3 = 768 bytes and two need 64 * 64 * 3 = 12288.
  const size_t samples = inputs == 1 ? 256 : 64 * 64;
  std::vector<uint8_t> data(samples * 3);
  // The fixed seed gives the same table on every run, so timings from different runs cover the
  // same data.
  std::mt19937 random(1);
  for (uint8_t& byte : data) byte = uint8_t(random());
  return RIRE_Function::Load(engine.document, engine.AddStream(data, dict));
}

// The program leaves four values, matching the four pairs in Range. An input of 1 takes the first
// branch and gives 0.1, 0.9, 0.2, 0.05; an input of 0.5 is not greater than 0.5, so it takes the
// second and gives 0.1, 0.4, 0, 0.05.
RIRE_Function* CalculatorFunction() {
  Engine& engine = TheEngine();
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  dict->SetInteger("FunctionType", 4);
  dict->SetAt("Domain", Numbers({0, 1}));
  dict->SetAt("Range", Numbers({0, 1, 0, 1, 0, 1, 0, 1}));
  // A spot colour's tint transform into CMYK, with the kind of branch such programs carry.
  const std::string program =
      "{ dup 0.5 gt { dup 0.1 mul exch dup 0.9 mul exch dup 0.2 mul exch 0.05 mul } "
      "{ dup 0.2 mul exch dup 0.8 mul exch 0 exch 0.1 mul } ifelse }";
  return RIRE_Function::Load(engine.document,
                             engine.AddStream(std::vector<uint8_t>(program.begin(), program.end()), dict));
}

// The fixed arrays set the limits here: at most two inputs and eight outputs. The functions built
// above have one or two inputs and three or four outputs.
void EvaluateFunction(benchmark::State& state, RIRE_Function* function) {
  if (!function) {
    state.SkipWithError("the function did not load");
    return;
  }
  const int32_t inputs = function->CountInputs();
  std::vector<float> values(size_t(kEvaluations) * size_t(inputs));
  std::mt19937 random(2);
  // The remainder runs from 0 to 999, so dividing by 999 reaches both ends of the 0 to 1 domain.
  for (float& v : values) v = float(random() % 1000) / 999.0f;
  float results[8];
  for (auto _ : state) {
    for (int32_t i = 0; i < kEvaluations; ++i) {
      // Inputs of one evaluation lie side by side. With a single input the second slot must not be
      // read from the vector: at i = 4095 it would be index 4096, one past the end.
      float in[2] = {values[size_t(i * inputs)], inputs > 1 ? values[size_t(i * inputs + 1)] : 0.0f};
      int32_t count = 0;
      function->Call(in, inputs, results, count);
    }
    benchmark::DoNotOptimize(results);
  }
  state.counters["evals/s"] =
      benchmark::Counter(double(kEvaluations) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void SampledFunction1In3Out(benchmark::State& state) {
  // The library enters this body several times, to settle the iteration count and for each
  // repetition; the static keeps loading to the first entry.
  static RIRE_Function* function = SampledFunction(1);
  EvaluateFunction(state, function);
}

void SampledFunction2In3Out(benchmark::State& state) {
  static RIRE_Function* function = SampledFunction(2);
  EvaluateFunction(state, function);
}

void CalculatorFunction1In4Out(benchmark::State& state) {
  static RIRE_Function* function = CalculatorFunction();
  EvaluateFunction(state, function);
}

// ---- ICC-based rows -----------------------------------------------------------------------------

struct IccRows {
  RIRE_ColorSpace* space = nullptr;
  cmsHTRANSFORM lcms = nullptr;
  std::vector<uint8_t> source;
  std::vector<uint8_t> destination;
};

// Fills the shared rows on the first call that finds the profile, and later calls return them as
// they are. Callers must check the handles, which stay null when the file is absent.
IccRows& Rows() {
  static IccRows rows;
  if (!rows.space) {
    const std::vector<uint8_t> profile = ReadFile(kRgbProfile);
    if (profile.empty()) return rows;
    Engine& engine = TheEngine();
    RIRE_Dictionary* dict = RIRE_Dictionary::Create();
    dict->SetInteger("N", 3);
    RIRE_Stream* stream = engine.AddStream(profile, dict);
    RIRE_Array* array = RIRE_Array::Create();
    array->AppendName("ICCBased");
    // The array names the profile stream by object number, so the stream has to be in the document
    // before this line.
    array->AppendReference(engine.document, stream->GetObjNum());
    rows.space = RIRE_ColorSpace::Load(engine.document, array);
    // Little CMS alone: the same profile to its sRGB, 8-bit RGB in and blue-green-red out.
    cmsHPROFILE input = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE output = cmsCreate_sRGBProfile();
    rows.lcms = cmsCreateTransform(input, TYPE_RGB_8, output, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    // The profiles may be closed only once the transform exists; from then on it no longer needs
    // them.
    cmsCloseProfile(input);
    cmsCloseProfile(output);
    rows.source.resize(size_t(kRowPixels) * kRows * 3);
    std::mt19937 random(3);
    for (uint8_t& byte : rows.source) byte = uint8_t(random());
    rows.destination.resize(rows.source.size());
  }
  return rows;
}

// The image size is only what ConvertRow() is told. The work timed is the same in both cases, 256
// rows of 2048 pixels, so the figures differ by the route taken and not by the amount of data.
void ConvertRows(benchmark::State& state, int32_t imageWidth, int32_t imageHeight) {
  IccRows& rows = Rows();
  if (!rows.space || !rows.lcms) {
    state.SkipWithError("the RGB profile is missing (libgs10-common)");
    return;
  }
  for (auto _ : state) {
    for (int32_t row = 0; row < kRows; ++row) {
      const size_t at = size_t(row) * kRowPixels * 3;
      rows.space->ConvertRow(rows.destination.data() + at, rows.source.data() + at, kRowPixels, imageWidth,
                             imageHeight, false);
    }
    benchmark::DoNotOptimize(rows.destination.data());
  }
  // One iteration converts 2048 * 256 = 524288 pixels, about 0.524 Mpx; the library divides the
  // total by the time taken.
  state.counters["Mpx/s"] = benchmark::Counter(double(kRowPixels) * kRows / 1e6 * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

// A small image: every row through the profile's transform.
void IccRowsDirectOurs(benchmark::State& state) {
  ConvertRows(state, 100, 100);
}

// A large image: rows through the grid of 52 steps per component, built once.
void IccRowsGridOurs(benchmark::State& state) {
  ConvertRows(state, kRowPixels, kRows);
}

// Converts the same source bytes with the same row offsets as ConvertRows(), one call a row, so
// that call overhead is comparable. Note that the source comes before the destination here, the
// reverse of ConvertRow().
void IccRowsLcms(benchmark::State& state) {
  IccRows& rows = Rows();
  if (!rows.lcms) {
    state.SkipWithError("the RGB profile is missing (libgs10-common)");
    return;
  }
  for (auto _ : state) {
    for (int32_t row = 0; row < kRows; ++row) {
      const size_t at = size_t(row) * kRowPixels * 3;
      cmsDoTransform(rows.lcms, rows.source.data() + at, rows.destination.data() + at, kRowPixels);
    }
    benchmark::DoNotOptimize(rows.destination.data());
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(kRowPixels) * kRows / 1e6 * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

// Five repetitions are run and only their aggregates, such as mean and median, are reported.
BENCHMARK(SampledFunction1In3Out)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(SampledFunction2In3Out)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(CalculatorFunction1In4Out)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(IccRowsDirectOurs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(IccRowsGridOurs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(IccRowsLcms)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

// The first two strings of each entry must match the registered function names, so renaming a
// benchmark means changing them here too.
int main(int argc, char** argv) {
  PeerRatioReporter reporter(
      {{"IccRowsDirectOurs", "IccRowsLcms", "ICC-based rows, direct, ours / cmsDoTransform"},
       {"IccRowsGridOurs", "IccRowsLcms", "ICC-based rows, grid, ours / cmsDoTransform"}},
      {"evals/s"});
  return RunWithPeerRatios(argc, argv, reporter);
}
