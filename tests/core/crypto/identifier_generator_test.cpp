#include "core/crypto/identifier_generator.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>

#include "tests/core/runtime/python_oracle.h"

namespace {

// A fixed file time that a test moves on by hand.
uint64_t g_FakeTime = 0;
int g_ClockCalls = 0;
int g_HoldFor = 0;  // calls that see g_FakeTime before it moves on by one microsecond
uint64_t FakeClock() {
  ++g_ClockCalls;
  if (g_ClockCalls > g_HoldFor) return g_FakeTime + 10;
  return g_FakeTime;
}
// 2026-01-01 00:00:00 UTC as a file time.
constexpr uint64_t kBaseFileTime = (1767225600ull + 11644473600ull) * 10000000ull;

struct Decoded {
  uint64_t timestamp;
  unsigned clockSequence;
};

Decoded Decode(const std::string& text) {
  auto hex = [&](size_t at, size_t digits) { return std::stoull(text.substr(at, digits), nullptr, 16); };
  const uint64_t low = hex(0, 8), mid = hex(8, 4), high = hex(12, 4);
  return {((high & 0x0FFF) << 48) | (mid << 32) | low, static_cast<unsigned>(hex(16, 4) & 0x3FFF)};
}

class IdentifierGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ktw-identifier-XXXXXX";
    if (const char* made = mkdtemp(pattern)) folder_ = made;
    state_ = folder_ + "/cDocID.host";
    std::ofstream(state_).flush();  // the caller makes sure the file exists
  }
  void TearDown() override {
    DestroyIdentifierGenerator();
    SetIdentifierClock(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  CQV_IdentifierGenerator* Fresh() {
    EXPECT_EQ(CreateIdentifierGenerator(), 1);
    CQV_IdentifierGenerator* g = GetIdentifierGenerator();
    EXPECT_NE(g, nullptr);
    EXPECT_EQ(SetStatePath(g, state_.c_str()), 0);
    return g;
  }

  static std::string Text(const CQV_ByteString& s) { return std::string(s.c_str(), s.GetLength()); }

  // "seq seconds microseconds counter" when python's SHA-1 accepts the state file, else "bad".
  std::string StateByPython() {
    std::string out;
    RunPythonOracle(
        "import hashlib,struct\n"
        "d=open('" +
            state_ +
            "','rb').read()\n"
            "ok=len(d)==36 and hashlib.sha1(d[:16]).digest()==d[16:]\n"
            "print(' '.join(map(str,struct.unpack('<IiiI',d[:16]))) if ok else 'bad')\n",
        out);
    return out.substr(0, out.find('\n'));
  }
  // Writes a state with a correct SHA-1, made by python.
  void WriteStateByPython(unsigned seq, long seconds, long microseconds, unsigned counter) {
    std::string out;
    std::ostringstream script;
    script << "import hashlib,struct\nh=struct.pack('<IiiI'," << seq << "," << seconds << "," << microseconds
           << "," << counter << ")\nopen('" << state_ << "','wb').write(h+hashlib.sha1(h).digest())\n";
    RunPythonOracle(script.str(), out);
  }

  std::string folder_;
  std::string state_;
};

}  // namespace

TEST_F(IdentifierGeneratorTest, TextHasTheDocumentedShapeAndMatchesTheState) {
  CQV_IdentifierGenerator* g = Fresh();
  CQV_ByteString out, stateOut;
  ASSERT_EQ(Generate(g, 0x5A, out, stateOut, 1), kIdentifierStatusOk);
  const std::string text = Text(out);
  ASSERT_EQ(text.size(), 90u);
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 48 || i == 65)
      EXPECT_EQ(text[i], '-') << i;
    else
      EXPECT_NE(std::string("0123456789ABCDEF").find(text[i]), std::string::npos) << i;
  }
  EXPECT_EQ(text.substr(86), "865A");
  EXPECT_EQ(text[12], '1');                                          // version 1
  EXPECT_NE(std::string("89AB").find(text[16]), std::string::npos);  // RFC 4122 variant
  EXPECT_TRUE(stateOut.IsEmpty());

  // The state file carries the same clock sequence and time, under a digest python accepts.
  unsigned seq = 0, counter = 0;
  long seconds = 0, microseconds = 0;
  std::istringstream(StateByPython()) >> seq >> seconds >> microseconds >> counter;
  const Decoded d = Decode(text);
  EXPECT_EQ(d.clockSequence, seq);
  EXPECT_EQ(d.timestamp,
            static_cast<uint64_t>((seconds + 12219292800LL) * 10000000LL + microseconds * 10 + counter));
  EXPECT_LT(std::abs(seconds - static_cast<long>(time(nullptr))), 5);

  ASSERT_EQ(SetPrefix(g, "/cDocID/"), 0);
  ASSERT_EQ(Generate(g, 0, out, stateOut, 0), kIdentifierStatusOk);
  EXPECT_EQ(Text(out).size(), 98u);
  EXPECT_EQ(Text(out).substr(0, 8), "/cDocID/");
  EXPECT_EQ(Text(out).substr(94), "8600");
  // The machine part stays with the generator; the random part does not.
  EXPECT_EQ(Text(out).substr(8 + 20, 28), text.substr(20, 28));
  EXPECT_NE(Text(out).substr(8 + 66, 20), text.substr(66, 20));
}

TEST_F(IdentifierGeneratorTest, NeverRepeatsWithinARunOf100000) {
  CQV_IdentifierGenerator* g = Fresh();
  std::unordered_set<std::string> seen;
  uint64_t last = 0;
  CQV_ByteString out, stateOut;
  for (int i = 0; i < 100000; ++i) {
    ASSERT_EQ(Generate(g, 0, out, stateOut, 1), kIdentifierStatusOk);
    const std::string text = Text(out);
    ASSERT_TRUE(seen.insert(text).second) << "repeated at " << i;
    const Decoded d = Decode(text);
    ASSERT_GT(d.timestamp, last) << i;  // one clock sequence: time alone keeps them apart
    last = d.timestamp;
  }
}

TEST_F(IdentifierGeneratorTest, OneMicrosecondHoldsTenIdentifiersThenWaits) {
  g_FakeTime = kBaseFileTime;
  g_ClockCalls = 0;
  // First identifier: one call for the fresh state, one for its time; then one call each.
  g_HoldFor = 12;
  ASSERT_TRUE(SetIdentifierClock(FakeClock));
  CQV_IdentifierGenerator* g = Fresh();
  // The clock stays while a generator exists: the counts below still come from the fake one.
  EXPECT_FALSE(SetIdentifierClock(nullptr));
  CQV_ByteString out, stateOut;
  uint64_t first = 0;
  for (int i = 0; i < 11; ++i) {
    ASSERT_EQ(Generate(g, 0, out, stateOut, 1), kIdentifierStatusOk);
    const uint64_t t = Decode(Text(out)).timestamp;
    if (i == 0) first = t;
    EXPECT_EQ(t, first + static_cast<uint64_t>(i)) << i;
  }
  // The eleventh read the clock until it moved on: counter 0 of the next microsecond.
  EXPECT_EQ(g_ClockCalls, 13);
  EXPECT_EQ(first, (1767225600ull + 12219292800ull) * 10000000ull);
}

TEST_F(IdentifierGeneratorTest, ClockGoingBackAdvancesTheClockSequenceModulo16384) {
  const long now = static_cast<long>(time(nullptr));
  WriteStateByPython(0x3FFF, now + 3600, 0, 0);  // last time an hour ahead
  CQV_IdentifierGenerator* g = Fresh();
  CQV_ByteString out, stateOut;
  ASSERT_EQ(Generate(g, 0, out, stateOut, 1), kIdentifierStatusOk);
  EXPECT_EQ(Decode(Text(out)).clockSequence, 0u);
  WriteStateByPython(1234, now + 3600, 0, 0);
  ASSERT_EQ(Generate(g, 0, out, stateOut, 1), kIdentifierStatusOk);
  EXPECT_EQ(Decode(Text(out)).clockSequence, 1235u);
  // A later generator continues from the state file alone.
  const std::string state = StateByPython();
  DestroyIdentifierGenerator();
  g = Fresh();
  ASSERT_EQ(Generate(g, 0, out, stateOut, 1), kIdentifierStatusOk);
  EXPECT_EQ(Decode(Text(out)).clockSequence, 1235u);
  EXPECT_EQ(state.substr(0, 5), "1235 ");
}

TEST_F(IdentifierGeneratorTest, StateWithAWrongDigestIsIgnoredAndRewritten) {
  WriteStateByPython(77, 1000, 5, 3);
  std::fstream file(state_, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(20);
  file.put('\x55');  // inside the digest
  file.close();
  CQV_IdentifierGenerator* g = Fresh();
  CQV_ByteString out, stateOut;
  ASSERT_EQ(Generate(g, 0, out, stateOut, 1), kIdentifierStatusOk);
  unsigned seq = 0, counter = 0;
  long seconds = 0, microseconds = 0;
  std::istringstream(StateByPython()) >> seq >> seconds >> microseconds >> counter;
  EXPECT_LT(std::abs(seconds - static_cast<long>(time(nullptr))), 5);  // not the stored 1000
  EXPECT_EQ(Decode(Text(out)).clockSequence, seq);
}

TEST_F(IdentifierGeneratorTest, MissingStateFileFailsOnFirstUse) {
  std::filesystem::remove(state_);
  CQV_IdentifierGenerator* g = Fresh();
  CQV_ByteString out("stale"), stateOut("stale");
  EXPECT_EQ(Generate(g, 0, out, stateOut, 1), -1);
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_TRUE(stateOut.IsEmpty());
  EXPECT_EQ(WriteState(g, "x"), -1);
}

TEST_F(IdentifierGeneratorTest, LostStateFileStillGivesAnIdentifierAndHandsTheStateBack) {
  CQV_IdentifierGenerator* g = Fresh();
  CQV_ByteString out, stateOut;
  ASSERT_EQ(Generate(g, 0, out, stateOut, 1), kIdentifierStatusOk);
  const uint64_t before = Decode(Text(out)).timestamp;
  std::filesystem::remove(state_);
  ASSERT_EQ(Generate(g, 7, out, stateOut, 1), kIdentifierStatusStateLost);
  EXPECT_EQ(Text(out).substr(86), "8E07");
  EXPECT_GT(Decode(Text(out)).timestamp, before);
  ASSERT_EQ(stateOut.GetLength(), 36);
  // The caller stores the handed-back state; python accepts it as a valid state.
  std::ofstream(state_).flush();
  EXPECT_EQ(WriteState(g, stateOut.AsView()), 0);
  const std::string state = StateByPython();
  EXPECT_NE(state, "bad");
  unsigned seq = 0;
  std::istringstream(state) >> seq;
  EXPECT_EQ(Decode(Text(out)).clockSequence, seq);
}

TEST_F(IdentifierGeneratorTest, GeneratorExistsOnlyBetweenCreateAndDestroy) {
  EXPECT_EQ(GetIdentifierGenerator(), nullptr);
  Fresh();
  EXPECT_NE(GetIdentifierGenerator(), nullptr);
  DestroyIdentifierGenerator();
  EXPECT_EQ(GetIdentifierGenerator(), nullptr);
  CQV_ByteString out, stateOut;
  EXPECT_EQ(Generate(nullptr, 0, out, stateOut, 1), -1);
}
