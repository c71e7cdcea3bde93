// Reading a large PDF: the cross-reference and every object it names, beside `qpdf --check` on
// the same file in the same run (qpdf also reads every object; its figure includes starting the
// process). The input is pgfmanual.pdf from texlive-pictures-doc when present, otherwise a
// generated file with 20,000 objects, and qpdf's object-stream rewrite of it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/large_pdf.h"
#include "core/codec/codec_module_set.h"
#include "core/pdf/document/cross_reference.h"
#include "core/pdf/document/doc_parser.h"
#include "core/pdf/document/object_holder.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/runtime/memory_stream.h"

namespace {

const char kManual[] = "/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf";

class BenchDocParser final : public IPDF_DocParser, public RIRE_CrossReference {
 public:
  BenchDocParser() : m_Holder(this) { m_pDocHolder = &m_Holder; }
  uint32_t GetRootNumber() override { return RIRE_CrossReference::GetRootNumber(); }
  uint32_t GetInfoNumber() override { return RIRE_CrossReference::GetInfoNumber(); }
  RIRE_Object* LoadNumberedObject(RIRE_ObjectHolder* holder, uint32_t objNum,
                                  RIRE_ParseContext* context) override {
    return RIRE_CrossReference::LoadNumberedObject(holder, objNum, context);
  }
  uint32_t GetLastObjectNumber() override { return RIRE_CrossReference::GetLastObjectNumber(); }
  RIRE_Array* GetIdentifierArray() override { return nullptr; }
  RIRE_Dictionary* GetEncryptionDict() override { return nullptr; }
  uint32_t GetPermissions(int32_t) override { return 0xFFFFFFFF; }
  int32_t IsOwnerAccess() override { return 1; }
  int32_t IsFormXObject(uint32_t, int32_t*) override { return 0; }
  void MarkObjNumFree(uint32_t objNum) override { RIRE_CrossReference::MarkObjNumFree(objNum); }
  int32_t ReloadStream(RIRE_Stream*) override { return 0; }
  RIRE_ObjectHolder m_Holder;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Inputs {
  std::string classicPath;
  std::string objstmPath;
  std::string classic;
  std::string objstm;
};

const Inputs& GetInputs() {
  static Inputs inputs = [] {
    Inputs in;
    if (FILE* manual = std::fopen(kManual, "rb")) {
      std::fclose(manual);
      in.classicPath = kManual;
    } else {
      std::fprintf(stderr, "%s is absent (install texlive-pictures-doc); using a generated file\n", kManual);
      in.classicPath = "/tmp/pdf_parse_bench_large.pdf";
      std::ofstream(in.classicPath, std::ios::binary) << GenerateLargePdf(5000);
    }
    in.classic = ReadFile(in.classicPath);
    in.objstmPath = "/tmp/pdf_parse_bench_objstm.pdf";
    const std::string command =
        "qpdf --object-streams=generate '" + in.classicPath + "' " + in.objstmPath + " >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0 || !ReadFile(in.objstmPath).empty())
      in.objstm = ReadFile(in.objstmPath);
    return in;
  }();
  return inputs;
}

int64_t LoadAll(const std::string& bytes) {
  static CCodec_ModuleSet* modules = CreateCodecModuleSet();
  if (!GetStreamCodecModules()) SetStreamCodecModules(modules);
  static const uint32_t limits[2] = {0x6400000, 314572800};
  CQV_MemoryStream* file = CQV_MemoryStream::Create(
      reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())), bytes.size(), false, nullptr);
  int64_t loaded = 0;
  {
    BenchDocParser parser;
    const size_t header = bytes.find("%PDF");
    parser.m_Syntax.InitParser(file, static_cast<uint32_t>(header == std::string::npos ? 0 : header), limits);
    parser.FindAndLoadCrossReference();
    parser.SortOffsets();
    for (uint32_t n = 1; n <= parser.GetLastObjectNumber(); ++n) {
      if (parser.GetObjectType(n) != kXRefFree && parser.m_Holder.GetObjectByNumber(n)) ++loaded;
    }
  }
  file->Release();
  return loaded;
}

void BM_LoadEveryObjectClassic(benchmark::State& state) {
  const Inputs& in = GetInputs();
  int64_t loaded = 0;
  for (auto _ : state) loaded = LoadAll(in.classic);
  state.counters["objects"] = static_cast<double>(loaded);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.classic.size()));
}
BENCHMARK(BM_LoadEveryObjectClassic)->Unit(benchmark::kMillisecond);

void BM_LoadEveryObjectObjectStreams(benchmark::State& state) {
  const Inputs& in = GetInputs();
  if (in.objstm.empty()) {
    state.SkipWithError("qpdf is missing: install qpdf");
    return;
  }
  int64_t loaded = 0;
  for (auto _ : state) loaded = LoadAll(in.objstm);
  state.counters["objects"] = static_cast<double>(loaded);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.objstm.size()));
}
BENCHMARK(BM_LoadEveryObjectObjectStreams)->Unit(benchmark::kMillisecond);

void QpdfCheck(benchmark::State& state, const std::string& path) {
  const std::string command = "qpdf --check '" + path + "' >/dev/null 2>&1";
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) {
    state.SkipWithError("qpdf is missing: install qpdf");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}

void BM_QpdfCheckClassic(benchmark::State& state) {
  QpdfCheck(state, GetInputs().classicPath);
}
BENCHMARK(BM_QpdfCheckClassic)->Unit(benchmark::kMillisecond);

void BM_QpdfCheckObjectStreams(benchmark::State& state) {
  QpdfCheck(state, GetInputs().objstmPath);
}
BENCHMARK(BM_QpdfCheckObjectStreams)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
