// The create-PDF road's two costs on a 20-sheet workbook, side by side: the converter (the
// stand-in library running LibreOffice headless, with its incremental update of properties and
// identity) and our post-processing of its tagged output (identity read-back, tag stripping,
// linearization); and the post-processing beside `qpdf --linearize` on the same converted file.
// Each figure is the median of its runs; the ratios are printed at the end. The workbook comes
// from tests/services/convert/make_workbook.py; the stand-in machine (registry, profile,
// printer, driver) lives in a temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/peer_ratios.h"
#include "platform/win32/printers.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf16.h"
#include "services/convert/converter_bridge.h"

namespace fs = std::filesystem;

namespace {

// Temporary folder that holds the registry file, the profile, the workbook and the PDFs.
// SetUpMachine creates it and main deletes it whole after the last figure is printed.
fs::path g_Root;
fs::path g_Workbook;
fs::path g_Converted;            // one conversion, kept for the post-processing and qpdf
// Each timed run appends one value. An empty vector means that benchmark did not run, which Median
// turns into 0 for main to test.
std::vector<double> g_Times[3];  // converter, post-processing, qpdf (seconds)

int Shell(const std::string& command) {
  return std::system(command.c_str());
}

// Builds the machine in order: folder, environment variables, registry entry, printer, then the
// two generated files. The variables come first so that the registry and printer calls below
// already work inside the temporary folder. False means a step that is checked here failed.
bool SetUpMachine() {
  char pattern[] = "/tmp/ktw-convert-bench-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and not
  // a pointer to a literal.
  if (!mkdtemp(pattern)) return false;
  g_Root = pattern;
  setenv("KTW_REGISTRY_FILE", (g_Root / "registry.txt").c_str(), 1);
  setenv("KTW_PROFILE_ROOT", (g_Root / "profile").c_str(), 1);
  // Child processes that honour TMPDIR put their scratch files here too, so they go away with the
  // folder.
  setenv("TMPDIR", g_Root.c_str(), 1);
  HKEY key = nullptr;
  const std::u16string install = KtwUtf8ToUtf16(KTW_CONVERTER_INSTALL_DIR);
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Varne Software\\Varne Reader", 0, nullptr,
                      0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  // The size is in bytes and includes the terminating zero: a path of 20 UTF-16 units gives (20 +
  // 1) * 2 = 42.
  RegSetValueExW(key, u"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()),
                 static_cast<DWORD>((install.size() + 1) * 2));
  RegCloseKey(key);
  KtwSetPrinterInstalled(kPdfPrinterName, TRUE);
  const fs::path driver = g_Root / "profile/Windows/System32/spool/drivers/x64/3/vrdvpr_drv.dll";
  fs::create_directories(driver.parent_path());
  g_Workbook = g_Root / "twenty.xlsx";
  g_Converted = g_Root / "converted.pdf";
  const std::string source = KTW_SOURCE_DIR;
  // The workbook script runs only if the driver script exits with 0, and both must succeed for the
  // benchmarks to start.
  return Shell("/usr/bin/python3 " + source + "/platform/outside/printer/make_printer_driver.py " +
               driver.string()) == 0 &&
         Shell("/usr/bin/python3 " + source + "/tests/services/convert/make_workbook.py " +
               g_Workbook.string() + " 20 Benchmark") == 0;
}

int32_t Convert(const fs::path& output) {
  ConvertSettings settings;
  KtwCopyWide(settings.szSourcePath, 260, KtwUtf8ToUtf16(g_Workbook.string()));
  KtwCopyWide(settings.szOutputPath, 260, KtwUtf8ToUtf16(output.string()));
  // The tags stay in the output because BM_PostProcessing measures their removal from this same
  // file.
  settings.dwFlags = kSettingsKeepTags | kSettingsSilent;
  return ConvertWithConverter(&settings, ConvertProgress(), nullptr);
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Leaves g_Converted behind as the input of the two later benchmarks, so it has to run before
// them.
void BM_Converter(benchmark::State& state) {
  if (Shell("command -v soffice >/dev/null 2>&1") != 0) {
    state.SkipWithError("LibreOffice is missing: install libreoffice-calc-nogui");
    return;
  }
  for (auto _ : state) {
    // The old output goes first, so the file found afterwards comes from this run. Removing a file
    // that does not exist is no error, which covers the first iteration. The removal falls outside
    // the time kept in g_Times.
    fs::remove(g_Converted);
    auto start = std::chrono::steady_clock::now();
    if (Convert(g_Converted) != 0) {
      state.SkipWithError("the conversion failed");
      return;
    }
    g_Times[0].push_back(Seconds(start));
  }
}

void BM_PostProcessing(benchmark::State& state) {
  // A command-line filter can leave out BM_Converter, and then there is no input to work on.
  if (!fs::exists(g_Converted)) {
    state.SkipWithError("no converted file");
    return;
  }
  const fs::path work = g_Root / "work.pdf";
  const std::u16string wide = KtwUtf8ToUtf16(work.string());
  // Started before the loop so that the engine's start-up is not counted in the first run.
  InitPdfEngine();
  for (auto _ : state) {
    // The steps below change the work file in place, so each run needs a fresh copy of the tagged
    // file. The copy is kept out of both the library's timing and our own.
    state.PauseTiming();
    fs::copy_file(g_Converted, work, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    WCHAR identity[2 * kIdentityHalfUnits] = {};
    // The identity is read from the file before it is rewritten, and linearization comes last
    // because a later rewrite would lose the linearized layout. The first step to fail stops the
    // chain.
    bool ok = ReadIdentityBack(wide.c_str(), identity) && RemoveTags(wide.c_str(), wide.c_str()) &&
              LinearizePdf(wide.c_str());
    g_Times[1].push_back(Seconds(start));
    if (!ok) {
      state.SkipWithError("the post-processing failed");
      return;
    }
  }
  // Looks at the work file left by the last iteration, outside the timed loop. The result is only
  // printed and does not fail the benchmark.
  std::fprintf(stderr, "qpdf --check-linearization exit status: %d\n",
               Shell("qpdf --check-linearization " + work.string() + " >/dev/null 2>&1"));
}

// The figure includes starting a shell and the qpdf process, whereas our post-processing runs
// inside this process.
void BM_QpdfLinearize(benchmark::State& state) {
  if (Shell("command -v qpdf >/dev/null 2>&1") != 0) {
    state.SkipWithError("qpdf is missing: install qpdf");
    return;
  }
  const std::string command =
      "qpdf --linearize " + g_Converted.string() + " " + (g_Root / "qpdf.pdf").string() + " >/dev/null 2>&1";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(Shell(command));
    g_Times[2].push_back(Seconds(start));
  }
}

// Takes a copy, so sorting leaves the recorded order alone. With an even count it picks the upper
// of the two middle values: 10 runs give index 5, the sixth smallest; 3 runs give index 1.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

// Real time is used because work done in child processes does not show in this process's CPU time.
// The three run in the order they are registered, and the second and third need the first one's
// output.
BENCHMARK(BM_Converter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PostProcessing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_QpdfLinearize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

int main(int argc, char** argv) {
  if (!SetUpMachine()) {
    std::fprintf(stderr, "the stand-in machine could not be set up\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  ReleaseConvertDll();
  const double converter = Median(g_Times[0]), post = Median(g_Times[1]), qpdf = Median(g_Times[2]);
  if (converter > 0 || post > 0 || qpdf > 0)  // nothing to tell when a filter ran none of them
    std::printf(
        "20-sheet workbook, medians: converter %.1f ms, post-processing %.1f ms, qpdf --linearize %.1f ms\n",
        converter * 1e3, post * 1e3, qpdf * 1e3);
  // A ratio is printed only when both of its sides ran, which also keeps a zero median out of the
  // divisor.
  if (converter > 0 && post > 0) std::printf("post-processing / converter: %.3f\n", post / converter);
  if (qpdf > 0 && post > 0) {
    PrintPeerRatioHeading();
    PrintPeerRatio("post-processing, ours / qpdf --linearize", post, qpdf);
  }
  fs::remove_all(g_Root);
  benchmark::Shutdown();
  return 0;
}
