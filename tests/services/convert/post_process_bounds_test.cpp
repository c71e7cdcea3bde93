// Post-processing stays within memory on inputs made to exhaust it: a 1 MB file whose page
// inflates to 8 GiB, a page of one 1 GiB stream, and a million pages in one flat Kids array
// (a fifth of them under AddressSanitizer).
// Each step runs in a child process whose peak resident size is held against the bound; the
// inputs are written at test time by make_bombs.py (about 1 MB, 1 MB and 120 MB).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/stream_loader.h"
#include "core/runtime/memory_manager.h"
#include "platform/win32/utf16.h"
#include "services/convert/content_marks.h"
#include "services/convert/post_process.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer pads every block and holds freed ones back, which for a million small
// objects doubles the heap; and it makes each object several times dearer to parse and write,
// so its build walks a fifth of the flat tree (a walk per page would still never end).
constexpr long kHeapFactor = 2;
constexpr int32_t kFlatPages = 200000;
#elif defined(__SANITIZE_THREAD__)
// ThreadSanitizer keeps shadow words for every word the program touches, several times the
// heap itself, and slows each access more than AddressSanitizer does.
constexpr long kHeapFactor = 8;
constexpr int32_t kFlatPages = 100000;
#else
constexpr long kHeapFactor = 1;
constexpr int32_t kFlatPages = 1000000;
#endif
// What post-processing may take inside Excel at the most.
constexpr long kPeakBoundKiB = (2L << 20) * kHeapFactor;
// The inflating inputs stay far below it: reading one of them whole would take more.
constexpr long kBombPeakBoundKiB = (1L << 20) * kHeapFactor;

struct ChildRun {
  int status = -1;  // 0: the step answered true, 1: false, other: the child did not end normally
  long peakKiB = 0;
  double seconds = 0;
  double cpuSeconds = 0;  // user and system: the figure a busy machine disturbs least
};

// Runs the step in a forked child (so its peak is its own) and gathers its result and peak.
ChildRun RunInChild(const std::function<bool()>& step) {
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(step() ? 0 : 1);
  ChildRun run;
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peakKiB = usage.ru_maxrss;
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return run;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PostProcessBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* temp = std::getenv("TMPDIR");
    // Each test its own folder: ctest runs the tests of this suite side by side.
    m_Folder = fs::path(temp && *temp ? temp : "/tmp") /
               ("ktw_post_process_bounds-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_Folder);
    fs::create_directories(m_Folder);
  }
  void TearDown() override { fs::remove_all(m_Folder); }

  // Writes inputs with make_bombs.py into the folder (arguments after the folder).
  bool Make(const std::string& what) {
    const std::string command = "/usr/bin/python3 '" KTW_SOURCE_DIR
                                "/tests/services/convert/make_bombs.py' '" +
                                m_Folder.string() + "' " + what;
    return std::system(command.c_str()) == 0;
  }

  fs::path m_Folder;
};

TEST_F(PostProcessBounds, ContentPastTheBoundFailsCleanlyWithoutReadingItWhole) {
  ASSERT_TRUE(Make("inflate")) << "make_bombs.py failed (it needs /usr/bin/python3)";
  for (const char* name : {"inflate8.pdf", "inflate1.pdf"}) {
    const fs::path pdf = m_Folder / name;
    const std::string before = ReadFile(pdf);
    const std::u16string wide = KtwUtf8ToUtf16(pdf.string());
    ChildRun run = RunInChild([&] { return RemoveTags(wide.c_str(), wide.c_str()); });
    EXPECT_EQ(run.status, 1) << name << ": the step should answer false, not succeed or end the process";
    EXPECT_LT(run.peakKiB, kBombPeakBoundKiB) << name;
    EXPECT_EQ(ReadFile(pdf), before) << name << ": the file is to stay as it was";
    std::printf("%s: tag stripping refused in %.2f s, peak %ld MiB\n", name, run.seconds, run.peakKiB >> 10);
    // The other steps do not decode page content and stay small too.
    run = RunInChild([&] { return LinearizePdf(wide.c_str()); });
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_LT(run.peakKiB, kBombPeakBoundKiB) << name;
  }
}

TEST_F(PostProcessBounds, LargeFlatPageTreeIsStrippedAndLinearized) {
  ASSERT_TRUE(Make("flat " + std::to_string(kFlatPages)))
      << "make_bombs.py failed (it needs /usr/bin/python3)";
  const fs::path pdf = m_Folder / "flat.pdf";
  const std::u16string wide = KtwUtf8ToUtf16(pdf.string());
  ChildRun run = RunInChild([&] { return RemoveTags(wide.c_str(), wide.c_str()); });
  ASSERT_EQ(run.status, 0);
  EXPECT_LT(run.peakKiB, kPeakBoundKiB);
  std::printf("%d pages: tags stripped in %.2f s (%.2f s of processor), peak %ld MiB\n", kFlatPages,
              run.seconds, run.cpuSeconds, run.peakKiB >> 10);
  run = RunInChild([&] { return LinearizePdf(wide.c_str()); });
  ASSERT_EQ(run.status, 0);
  EXPECT_LT(run.peakKiB, kPeakBoundKiB);
  std::printf("%d pages: linearized in %.2f s (%.2f s of processor), peak %ld MiB\n", kFlatPages, run.seconds,
              run.cpuSeconds, run.peakKiB >> 10);

  ASSERT_TRUE(InitPdfEngine());
  RIRE_Parser parser;
  ASSERT_EQ(parser.StartParse(wide.c_str()), kParseSuccess);
  RIRE_Document* document = parser.GetDocument();
  ASSERT_EQ(document->GetPageCount(), kFlatPages);
  for (int32_t index : {0, kFlatPages / 2, kFlatPages - 1}) {
    RIRE_Dictionary* page = document->GetPage(index);
    ASSERT_NE(page, nullptr) << index;
    RIRE_StreamLoader content;
    ASSERT_TRUE(content.Load(page->GetResolvedItem("Contents")));
    const std::string text(reinterpret_cast<const char*>(content.GetData()), content.GetSize());
    EXPECT_EQ(text.find("BMC"), std::string::npos) << text;
    EXPECT_EQ(text.find("BDC"), std::string::npos) << text;
    EXPECT_NE(text.find("(cell)"), std::string::npos) << text;
  }
  EXPECT_EQ(document->GetCatalog()->GetDict("MarkInfo")->GetInteger("Marked"), 0);
  parser.CloseParser();
}

// The engine's heap refuses every allocation after the first n: each step then answers false
// (or true, when it got far enough) and never ends the process; a failed step leaves the file.
struct FailingHeap {
  static inline CQV_HeapFunctions* s_Real = nullptr;
  static inline uint64_t s_Left = 0;
  static void* Alloc(CQV_HeapFunctions*, uint64_t size, uint32_t flags) {
    if (!s_Left) return nullptr;
    --s_Left;
    return s_Real->Alloc(s_Real, size, flags);
  }
  static void* AllocDebug(CQV_HeapFunctions* table, uint64_t size, uint32_t flags, const char*, int32_t) {
    return Alloc(table, size, flags);
  }
  static void* Realloc(CQV_HeapFunctions*, void* pointer, uint64_t size, uint32_t flags) {
    if (!s_Left) return nullptr;
    --s_Left;
    return s_Real->Realloc(s_Real, pointer, size, flags);
  }
  static void* ReallocDebug(CQV_HeapFunctions* table, void* pointer, uint64_t size, uint32_t flags,
                            const char*, int32_t) {
    return Realloc(table, pointer, size, flags);
  }
  static void Free(CQV_HeapFunctions*, void* pointer, uint32_t flags) {
    s_Real->Free(s_Real, pointer, flags);
  }
};

TEST_F(PostProcessBounds, EngineOutOfMemoryEndsTheStepNotTheProcess) {
  ASSERT_TRUE(Make("flat 40")) << "make_bombs.py failed (it needs /usr/bin/python3)";
  const fs::path source = m_Folder / "flat.pdf";
  ASSERT_TRUE(InitPdfEngine());
  for (uint64_t allowed : {0u, 10u, 100u, 1000u, 3000u, 10000u}) {
    const fs::path pdf = m_Folder / ("copy-" + std::to_string(allowed) + ".pdf");
    fs::copy_file(source, pdf, fs::copy_options::overwrite_existing);
    const std::u16string wide = KtwUtf8ToUtf16(pdf.string());
    for (int step = 0; step < 2; ++step) {
      // A failed step leaves the file as the step before it left it.
      const std::string before = ReadFile(pdf);
      ChildRun run = RunInChild([&] {
        CQV_MemoryManager* manager = CoreMemGetManager();
        static CQV_HeapFunctions failing = {FailingHeap::Alloc,
                                            FailingHeap::AllocDebug,
                                            FailingHeap::Realloc,
                                            FailingHeap::ReallocDebug,
                                            nullptr,
                                            nullptr,
                                            FailingHeap::Free,
                                            nullptr,
                                            nullptr,
                                            nullptr};
        FailingHeap::s_Real = manager->heapFunctions;
        FailingHeap::s_Left = allowed;
        manager->heapFunctions = &failing;
        const bool done = step == 0 ? RemoveTags(wide.c_str(), wide.c_str()) : LinearizePdf(wide.c_str());
        manager->heapFunctions = FailingHeap::s_Real;
        return done;
      });
      ASSERT_TRUE(run.status == 0 || run.status == 1)
          << allowed << " step " << step << " status " << run.status;
      if (run.status == 1) {
        EXPECT_EQ(ReadFile(pdf), before) << allowed << " step " << step;
      }
    }
  }
}

}  // namespace

namespace {

// Every page of the flat tree shows the one content stream: stripping keeps that stream shared
// (each page's stripped content is the same), and both steps leave a file qpdf reads cleanly.
TEST_F(PostProcessBounds, PagesSharingOneStreamKeepSharingItAndTheFileStaysSound) {
  ASSERT_TRUE(Make("flat 40")) << "make_bombs.py failed (it needs /usr/bin/python3)";
  const fs::path pdf = m_Folder / "flat.pdf";
  const std::u16string wide = KtwUtf8ToUtf16(pdf.string());
  ASSERT_TRUE(RemoveTags(wide.c_str(), wide.c_str()));
  const std::string check = "qpdf --check '" + pdf.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << "stripped file";
  ASSERT_TRUE(InitPdfEngine());
  {
    RIRE_Parser parser;
    ASSERT_EQ(parser.StartParse(wide.c_str()), kParseSuccess);
    RIRE_Document* document = parser.GetDocument();
    ASSERT_EQ(document->GetPageCount(), 40);
    const RIRE_Object* first = document->GetPage(0)->GetResolvedItem("Contents");
    for (int32_t index = 1; index < 40; ++index)
      EXPECT_EQ(document->GetPage(index)->GetResolvedItem("Contents"), first) << index;
    parser.CloseParser();
  }
  ASSERT_TRUE(LinearizePdf(wide.c_str()));
  EXPECT_EQ(std::system(check.c_str()), 0) << "linearized file";
}

}  // namespace
