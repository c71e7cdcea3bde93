// One signed save plus one verified load of the add-in's settings file: the XML written to a
// temporary file, signed (RSA-1024 private-key operation over SHA-1), flushed and moved over the
// old file, then the file read back, its signature checked (public-key operation) and the XML
// parsed. The peer, in the same run: `openssl speed -seconds 1 rsa1024`, whose sign and verify
// times added give the cost of the cryptography alone; the ratio printed at the end is ours
// over that sum (OpenSSL pads, blinds and verifies with e = 65537; this store also does the
// file work and the XML, so read the ratio, not equality).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/peer_ratios.h"
#include "platform/win32/utf16.h"
#include "services/settings/data_exchange.h"

namespace {

namespace fs = std::filesystem;

const fs::path& WorkFolder() {
  static const fs::path folder = [] {
    char pattern[] = "/tmp/ktw-settings-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? fs::path(made) : fs::path();
  }();
  return folder;
}

void BM_SignedSaveAndVerifiedLoad(benchmark::State& state) {
  const std::u16string path = KtwUtf8ToUtf16((WorkFolder() / "VarneAddinSetting.xml").string());
  CBL_DataExchange store;
  store.Load(path.c_str());
  store.SetInt("Excel", "Settings", 0x2000002E);
  store.SetInt("Excel", "CustomSettings", 1);
  store.SetString("Excel", "HeadingLevel", u"1;2;3");
  store.SetInt("Layout", "PaperSize", 9);
  store.SetString("Layout", "FormName", u"A4");
  store.SetInt("General", "DPI", 600);
  for (auto _ : state) {
    if (store.Save(nullptr) != 1) {
      state.SkipWithError("the signed save failed (is the signing key there?)");
      return;
    }
    CBL_DataExchange reread;
    if (reread.Load(path.c_str()) != 1) {
      state.SkipWithError("the saved file did not verify");
      return;
    }
    benchmark::DoNotOptimize(reread.GetInt("Excel", "Settings", 0));
  }
}
BENCHMARK(BM_SignedSaveAndVerifiedLoad)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Keeps the seconds per iteration of every repetition for the ratio.
class CapturingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        seconds.push_back(run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::vector<double> seconds;
};

// Seconds of one sign and of one verify from openssl's "rsa 1024 bits <sign>s <verify>s" line.
bool OpensslRsa1024(double& sign, double& verify) {
  const char* command = "openssl speed -seconds 1 rsa1024 2>/dev/null";
  std::printf("\npeer: RSA-1024 sign + verify\n$ %s\n", command);
  std::fflush(stdout);
  FILE* pipe = popen(command, "r");
  if (!pipe) return false;
  char line[512];
  bool found = false;
  while (std::fgets(line, sizeof(line), pipe)) {
    if (std::sscanf(line, "rsa 1024 bits %lfs %lfs", &sign, &verify) == 2) {
      std::fputs(line, stdout);
      found = true;
    }
  }
  pclose(pipe);
  return found && sign > 0 && verify > 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The settings key the build made (or was given), unless the caller names another.
  setenv("KTW_SIGNING_KEY_FILE", KTW_SETTINGS_SIGNING_KEY_FILE, 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CapturingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (!WorkFolder().empty()) fs::remove_all(WorkFolder());
  if (std::getenv("KTW_BENCH_NO_PEER") || reporter.seconds.empty()) return 0;
  std::vector<double> seconds = reporter.seconds;
  std::sort(seconds.begin(), seconds.end());
  const double ours = seconds[seconds.size() / 2];
  double sign = 0, verify = 0;
  if (!OpensslRsa1024(sign, verify)) {
    std::printf("(openssl is missing or failed: apt-get install -y openssl)\n");
    return 0;
  }
  std::printf("\nsigned save + verified load (median): %.1f us\n", ours * 1e6);
  std::printf("openssl rsa1024 sign + verify:        %.1f us\n", (sign + verify) * 1e6);
  PrintPeerRatioHeading();
  PrintPeerRatio("signed save + verified load, ours / openssl", ours, sign + verify);
  return 0;
}
