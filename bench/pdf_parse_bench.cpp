// Opening a large real PDF and loading every object it names, beside `mutool clean` (which
// parses every object and writes the whole file) and `qpdf --check` (which reads every object)
// on the same file in the same run; the peers' figures include starting the process. The inputs
// are the bench document (bench/bench_document.h) and qpdf's object-stream rewrite of it. The
// peak memory of a whole process doing it is set beside mutool's (the "peak_MiB" counter): this
// program runs itself with --load-every-object, as mutool runs, under GNU time (package "time").
#include <benchmark/benchmark.h>
#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_document.h"
#include "core/runtime/file_stream.h"
#include "testing/test_doc_parser.h"

namespace {

const char kObjectStreamsCopy[] = "/tmp/ktw_pdf_parse_bench_objstm.pdf";

struct Inputs {
  std::string classic;
  std::string objstm;
};

const Inputs& GetInputs() {
  static Inputs inputs = [] {
    Inputs in;
    in.classic = ReadBenchFile(kBenchDocument);
    if (in.classic.empty()) return in;
#ifdef _WIN32
    // Under Wine the copy is the one the Linux build's run made (scripts/windows.sh runs it first).
    in.objstm = ReadBenchFile(kObjectStreamsCopy);
#else
    const std::string command = std::string("qpdf --object-streams=generate '") + kBenchDocument + "' " +
                                kObjectStreamsCopy + " >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0 || !ReadBenchFile(kObjectStreamsCopy).empty())
      in.objstm = ReadBenchFile(kObjectStreamsCopy);
#endif
    return in;
  }();
  return inputs;
}

int64_t LoadAll(const std::string& bytes) {
  TestDocParser parser;
  if (!parser.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) return 0;
  return parser.LoadEveryObject();
}

void LoadEvery(benchmark::State& state, const std::string& bytes) {
  if (!HaveBenchDocument(state)) return;
  if (bytes.empty()) {
    state.SkipWithError("qpdf's object-stream copy of the bench document is missing: install qpdf");
    return;
  }
  int64_t loaded = 0;
  for (auto _ : state) loaded = LoadAll(bytes);
  state.counters["objects"] = static_cast<double>(loaded);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_LoadEveryObject(benchmark::State& state) {
  LoadEvery(state, GetInputs().classic);
}
BENCHMARK(BM_LoadEveryObject)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadEveryObjectQpdfCopy(benchmark::State& state) {
  LoadEvery(state, GetInputs().objstm);
}
BENCHMARK(BM_LoadEveryObjectQpdfCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifndef _WIN32
// The peers and the peak memory are the Linux build's figures: the Windows build's run sets only
// its own loading beside them.

// Peak resident size in MiB of a process running the arguments, or a negative value when it
// could not run or failed. The kernel carries the peak of the image a process replaces across
// exec, so a child spawned from this (by then large) process would report at least our own size:
// GNU time forks from its own small image and reports the peak of the command alone.
double PeakMiBOfProcess(std::vector<std::string> arguments) {
  char report[] = "/tmp/ktw_pdf_parse_bench_peakXXXXXX";
  const int reportFile = mkstemp(report);
  if (reportFile < 0) return -1;
  close(reportFile);
  std::vector<std::string> command = {"/usr/bin/time", "-f", "%M", "-o", report};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  const bool ran =
      spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  long kibibytes = -1;
  if (FILE* file = std::fopen(report, "r")) {
    if (std::fscanf(file, "%ld", &kibibytes) != 1) kibibytes = -1;
    std::fclose(file);
  }
  std::remove(report);
  if (!ran || kibibytes < 0) return -1;
  return static_cast<double>(kibibytes) / 1024.0;
}

void MeasurePeak(benchmark::State& state, const std::vector<std::string>& arguments) {
  double peak = 0;
  for (auto _ : state) {
    peak = PeakMiBOfProcess(arguments);
    if (peak < 0) {
      state.SkipWithError((arguments[0] + " failed or is missing").c_str());
      return;
    }
  }
  state.counters["peak_MiB"] = peak;
}

void BM_LoadEveryObjectPeak(benchmark::State& state) {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
    state.SkipWithError("the benchmark cannot find its own program");
    return;
  }
  if (HaveBenchDocument(state)) MeasurePeak(state, {self, "--load-every-object", kBenchDocument});
}
BENCHMARK(BM_LoadEveryObjectPeak)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_MutoolCleanPeak(benchmark::State& state) {
  if (HaveBenchDocument(state))
    MeasurePeak(state, {"mutool", "clean", kBenchDocument, "/tmp/ktw_pdf_parse_bench_mutool.pdf"});
}
BENCHMARK(BM_MutoolCleanPeak)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_MutoolClean(benchmark::State& state) {
  if (HaveBenchDocument(state))
    RunPeerCommand(state, "mutool",
                   std::string("clean '") + kBenchDocument + "' /tmp/ktw_pdf_parse_bench_mutool.pdf");
}
BENCHMARK(BM_MutoolClean)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutoolCleanQpdfCopy(benchmark::State& state) {
  if (HaveBenchDocument(state) && !GetInputs().objstm.empty())
    RunPeerCommand(state, "mutool",
                   std::string("clean ") + kObjectStreamsCopy + " /tmp/ktw_pdf_parse_bench_mutool.pdf");
}
BENCHMARK(BM_MutoolCleanQpdfCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfCheck(benchmark::State& state) {
  if (HaveBenchDocument(state))
    RunPeerCommand(state, "qpdf", std::string("--check '") + kBenchDocument + "'");
}
BENCHMARK(BM_QpdfCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfCheckQpdfCopy(benchmark::State& state) {
  if (HaveBenchDocument(state) && !GetInputs().objstm.empty())
    RunPeerCommand(state, "qpdf", std::string("--check ") + kObjectStreamsCopy);
}
BENCHMARK(BM_QpdfCheckQpdfCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

int main(int argc, char** argv) {
  // The measured process: the file opened as a file (as the add-in opens one) and every object
  // loaded, nothing else.
  if (argc == 3 && std::strcmp(argv[1], "--load-every-object") == 0) {
    IQV_FileRead* file = CreateFileRead(argv[2]);
    if (!file) return 1;
    uint8_t head[1025] = {};
    const uint64_t got = file->ReadBlock(head, sizeof head);
    const int64_t header = FindPdfHeader(head, static_cast<size_t>(got));
    uint32_t loaded = 0;
    if (header >= 0) {
      TestDocParser parser;
      const uint32_t limits[2] = {0x6400000, 314572800};  // those TestDocParser::Open uses
      parser.Attach(file, static_cast<uint32_t>(header), limits);
      parser.FindAndLoadCrossReference();
      parser.SortOffsets();
      loaded = parser.LoadEveryObject();
    }
    file->Release();
    return loaded > 0 ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
