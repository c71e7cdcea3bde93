// The real input of the document benchmarks, pgfmanual.pdf from Debian's texlive-pictures-doc
// (66,000 objects, most of them in object streams; scripts/bench.sh installs the package), and
// the runner of the outside programs that are their peers.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/runtime/stream.h"

// A writer that only counts what it is given: saves measured without the disk.
class BenchNullSink final : public IQV_StreamWrite {
 public:
  void Release() override {}
  int32_t WriteBlock(const void*, uint64_t size) override {
    m_Bytes += size;
    return 1;
  }
  int32_t Flush() override { return 1; }
  uint64_t m_Bytes = 0;
};

inline const char kBenchDocument[] = "/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf";

inline std::string ReadBenchFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// False, with the reason on the benchmark's line, when the bench document is absent.
inline bool HaveBenchDocument(benchmark::State& state) {
  if (std::ifstream(kBenchDocument).good()) return true;
  state.SkipWithError("the bench document is missing: apt-get install texlive-pictures-doc");
  return false;
}

// Runs a shell command once per iteration (its output discarded); the figure includes starting
// the process. Skips when the program is not installed.
inline void RunPeerCommand(benchmark::State& state, const std::string& program,
                           const std::string& arguments) {
  if (std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0) {
    state.SkipWithError((program + " is missing: install it").c_str());
    return;
  }
  const std::string command = program + " " + arguments + " >/dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}
