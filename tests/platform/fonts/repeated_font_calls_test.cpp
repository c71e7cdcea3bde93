// The stand-in's outline metrics and widths, asked again and again of the font a device context
// holds: every call answers as the first did, whatever font was asked in between, on whichever
// thread, and a font file rewritten in place answers for its new program. (The answers
// themselves are held against fontTools in the PDF font tests.)
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/fonts/font_data.h"
#include "platform/fonts/font_enumeration.h"
#include "platform/win32/gdi.h"

namespace fs = std::filesystem;

namespace {

struct Request {
  const char* face;
  BYTE charSet;
  UINT first;
  UINT last;
};
// Three faces of three files (Liberation Sans, Liberation Serif, DejaVu Sans here), one of them
// with double-byte codes.
const Request kRequests[] = {
    {"Arial", ANSI_CHARSET, 32, 255},
    {"Times New Roman", GREEK_CHARSET, 32, 255},
    {"MS Mincho", SHIFTJIS_CHARSET, 33439, 33521},
};

// What a font answers: the whole outline metrics record with its names, then the widths.
struct Answers {
  std::vector<uint8_t> metrics;
  std::vector<int> widths;
  bool operator==(const Answers&) const = default;
};

Answers Ask(const char* face, BYTE charSet, UINT first, UINT last, int height = -1000) {
  HFONT font = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, charSet, 0, 0, 0, 0, face);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  Answers answers;
  // Measured, then read, as the engine's system font loading asks.
  answers.metrics.resize(GetOutlineTextMetricsA(dc, 0, nullptr));
  if (!answers.metrics.empty())
    GetOutlineTextMetricsA(dc, static_cast<UINT>(answers.metrics.size()),
                           reinterpret_cast<OUTLINETEXTMETRICA*>(answers.metrics.data()));
  answers.widths.resize(last - first + 1);
  if (!GetCharWidthA(dc, first, last, answers.widths.data())) answers.widths.clear();
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return answers;
}

Answers Ask(const Request& request) {
  return Ask(request.face, request.charSet, request.first, request.last);
}

// The length of the whole font program GetFontData hands out for the face.
DWORD WholeFontLength(const char* face) {
  HFONT font = CreateFontA(-1000, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, face);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  const DWORD length = GetFontData(dc, 0, 0, nullptr, 0);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return length;
}

// The figures of a font program whatever name it was asked under: the widths and the record's
// metrics between its size and its name offsets (both of which follow the names' lengths).
std::vector<uint8_t> Figures(const Answers& answers) {
  const size_t start = offsetof(OUTLINETEXTMETRICA, otmTextMetrics);
  const size_t end = offsetof(OUTLINETEXTMETRICA, otmpFamilyName);
  if (answers.metrics.size() < end) return {};
  std::vector<uint8_t> figures(answers.metrics.begin() + start, answers.metrics.begin() + end);
  const auto* widths = reinterpret_cast<const uint8_t*>(answers.widths.data());
  figures.insert(figures.end(), widths, widths + answers.widths.size() * sizeof(int));
  return figures;
}

TEST(RepeatedFontCalls, EveryCallAnswersAsTheFirstWhateverFontCameBetween) {
  std::vector<Answers> first;
  for (const Request& request : kRequests) {
    first.push_back(Ask(request));
    ASSERT_GT(first.back().metrics.size(), sizeof(OUTLINETEXTMETRICA))
        << request.face << ": install fonts-liberation";
    ASSERT_FALSE(first.back().widths.empty()) << request.face;
  }
  // The same font twice running, then each after another.
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < std::size(kRequests); ++i) {
      SCOPED_TRACE(kRequests[i].face);
      EXPECT_EQ(Ask(kRequests[i]), first[i]);
      EXPECT_EQ(Ask(kRequests[i]), first[i]);
    }
  // Another size of the same font scales its answers, not those of the size asked before.
  const Answers larger = Ask("Arial", ANSI_CHARSET, 32, 255, -2000);
  EXPECT_NE(larger, first[0]);
  EXPECT_EQ(Ask(kRequests[0]), first[0]);
  EXPECT_EQ(Ask("Arial", ANSI_CHARSET, 32, 255, -2000), larger);
}

TEST(RepeatedFontCalls, CallsOnSeveralThreadsAnswerAsOnOne) {
  std::vector<Answers> expected;
  for (const Request& request : kRequests) expected.push_back(Ask(request));
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < mismatches.size(); ++t)
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < 12; ++i) {
        const size_t which = (i + t) % std::size(kRequests);
        if (!(Ask(kRequests[which]) == expected[which])) ++mismatches[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < mismatches.size(); ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// A fonts folder of one file under the family "Ktw Rewritten Face", for the stand-in's fonts.
class RewrittenFontFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ktw-font-calls-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Folder = pattern;
    fs::create_directories(m_Folder / "fonts");
    std::ofstream(m_Folder / "fonts.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n<dir>"
        << (m_Folder / "fonts").string() << "</dir>\n<cachedir>" << (m_Folder / "cache").string()
        << "</cachedir>\n<match target=\"scan\"><edit name=\"family\" mode=\"assign_replace\"><string>Ktw "
           "Rewritten Face</string></edit></match>\n</fontconfig>\n";
  }
  void TearDown() override {
    unsetenv("FONTCONFIG_FILE");
    KtwReloadFontConfiguration();
    fs::remove_all(m_Folder);
  }
  // Writes the program over the folder's one file in place (same file, new bytes), as an
  // installer that truncates and rewrites does, and has fontconfig read the folder again.
  void WriteFontFile(const char* program) {
    std::ifstream in(program, std::ios::binary);
    std::ofstream out(m_Folder / "fonts" / "face.ttf", std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    setenv("FONTCONFIG_FILE", (m_Folder / "fonts.conf").c_str(), 1);
    ASSERT_TRUE(KtwReloadFontConfiguration());
  }
  fs::path m_Folder;
};

TEST_F(RewrittenFontFile, AnswersForTheProgramNowInTheFile) {
  const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const char kLiberation[] = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
  ASSERT_TRUE(fs::exists(kDejaVu) && fs::exists(kLiberation)) << "install fonts-dejavu-core fonts-liberation";
  // The two programs' figures from their own files (the system's fonts), asked by their names.
  const Answers dejaVu = Ask("DejaVu Sans", ANSI_CHARSET, 32, 255);
  const Answers liberation = Ask("Liberation Sans", ANSI_CHARSET, 32, 255);
  ASSERT_FALSE(Figures(dejaVu).empty() || Figures(liberation).empty());
  ASSERT_NE(Figures(dejaVu), Figures(liberation));

  WriteFontFile(kDejaVu);
  EXPECT_EQ(Figures(Ask("Ktw Rewritten Face", ANSI_CHARSET, 32, 255)), Figures(dejaVu));
  EXPECT_EQ(WholeFontLength("Ktw Rewritten Face"), fs::file_size(kDejaVu));
  // The smaller program over the larger: the bytes of the old one past its end are gone.
  WriteFontFile(kLiberation);
  EXPECT_EQ(Figures(Ask("Ktw Rewritten Face", ANSI_CHARSET, 32, 255)), Figures(liberation));
  EXPECT_EQ(WholeFontLength("Ktw Rewritten Face"), fs::file_size(kLiberation));
}

}  // namespace
