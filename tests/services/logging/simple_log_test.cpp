/*
 * Drives the logger from its parts up to whole runs: the file appender, the record queue with its
 * worker thread, wsprintf-style formatting, and the configuration published through a named
 * mapping. A global environment first points the profile, named objects and registry at a
 * temporary folder. Most logger tests add an in-memory appender, queue records, and call Uninit
 * before they compare the lines, because Uninit writes out what is still waiting. They then
 * release the logger without deleting the appender, which lives on the test's stack.
 */
#include "services/logging/simple_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/file_mapping.h"
#include "platform/win32/synchronization.h"
#include "platform/win32/utf16.h"
#include "services/logging/external_log_config.h"
#include "services/logging/file_appender.h"
#include "services/logging/log_text.h"
#include "services/logging/module_log.h"

namespace fs = std::filesystem;
using namespace SimpleLog;

namespace {

// Every test process gets its own profile and named-object folders.
class TempEnvironment : public ::testing::Environment {
 public:
  // Runs before the first test, so the variables are in place before any logger looks for its
  // folders. mkdtemp overwrites the X's in place, which is why the pattern is a writable array and
  // not a pointer to a literal.
  void SetUp() override {
    char pattern[] = "/tmp/ktw-log-test-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root / "objects");
    setenv("KTW_PROFILE_ROOT", (root / "profile").string().c_str(), 1);
    setenv("KTW_NAMED_OBJECTS_DIR", (root / "objects").string().c_str(), 1);
    setenv("KTW_REGISTRY_FILE", (root / "registry.txt").string().c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root); }
  // Filled by SetUp, so it can be used inside test bodies but not in static initialisers.
  static inline fs::path root;
};
::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TempEnvironment);

// Binary mode keeps CR LF and the UTF-8 bytes as they are on disk, so the tests can compare exact
// contents. A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps records in memory as UTF-8. Write takes the lock because the logger's worker may call it
// while a test looks at the lines; tests that read after Uninit do so without the lock. Time stamp
// and thread number are ignored.
struct MemoryAppender : ILogAppender {
  bool Open() override {
    ++opened;
    return true;
  }
  bool Close() override {
    ++closed;
    return true;
  }
  void Write(const WCHAR* content, LogLevel& level, const WCHAR*, DWORD&) override {
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(KtwUtf16ToUtf8(content));
    levels.push_back(level);
  }
  std::mutex lock;
  std::vector<std::string> lines;
  std::vector<LogLevel> levels;
  int opened = 0;
  int closed = 0;
};

std::u16string Wide(const std::string& text) {
  return KtwUtf8ToUtf16(text);
}

// For appenders on the test's stack: were the logger told to delete them, it would free memory
// that did not come from new.
void ReleaseKeepingAppenders(CSimpleLog* log) {
  bool deleteAppenders = false;
  log->Release(deleteAppenders);
}

}  // namespace

TEST(FileAppender, WritesHeaderAndPaddedUtf8LinesWithCrLf) {
  fs::path file = TempEnvironment::root / "appender.log";
  CFileAppender appender(Wide(file.string()).c_str());
  ASSERT_TRUE(appender.Open());
  LogLevel level = kLogDebug;
  DWORD thread = 4711;
  appender.Write(u"DllMain", level, u"2018/04/16-09:05:07-123", thread);
  // A level without a name is still written, with "--" in the level column.
  LogLevel odd = 7;
  DWORD longThread = 4294967295u;
  appender.Write(u"zwei\nZeilen \u00e4\u20ac\U0001F600", odd, u"t", longThread);
  appender.Close();

  // The columns are 10, 30 and 10 characters wide. 4711 is padded with six spaces, while
  // 4294967295 fills its column, so the content follows with no gap. A line feed inside the
  // content stays as it is; only the end of the record gets CR LF. The surrogate pair of U+1F600
  // becomes one four-byte UTF-8 sequence.
  std::string expected = std::string("level     time                          ThreadID  content\r\n") +
                         "Debug     2018/04/16-09:05:07-123       4711      DllMain\r\n" +
                         "--        t                             4294967295zwei\nZeilen " +
                         "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\r\n";
  EXPECT_EQ(ReadFile(file), expected);

  // Every Open truncates and starts with the header again.
  ASSERT_TRUE(appender.Open());
  appender.Close();
  EXPECT_EQ(ReadFile(file), "level     time                          ThreadID  content\r\n");
}

TEST(FileAppender, TheLogFileIsReadableByTheUserAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "file modes are POSIX; on Windows the log folder in the user's profile is private";
#endif
  // Made new, and one left behind by an earlier run with a wider mode: both end up 0600.
  fs::path file = TempEnvironment::root / "private.log";
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "existing file" : "new file");
    fs::remove(file);
    if (existed) {
      std::ofstream(file) << "old";
      // Set explicitly, so the starting mode does not depend on the umask of the test run.
      fs::permissions(file, fs::perms(0644));
    }
    CFileAppender appender(Wide(file.string()).c_str());
    ASSERT_TRUE(appender.Open());
    appender.Close();
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_EQ(ReadFile(file), "level     time                          ThreadID  content\r\n");
  }
}

// An appender that failed to open must stay harmless: Write does nothing and Close still reports
// success, so the logger needs no special case for it.
TEST(FileAppender, OpenFailsQuietlyOnUnusablePath) {
  CFileAppender appender(u"/nonexistent-folder-ktw/x.log");
  EXPECT_FALSE(appender.Open());
  LogLevel level = kLogDebug;
  DWORD thread = 1;
  appender.Write(u"ignored", level, u"t", thread);  // no crash, nothing reported
  EXPECT_TRUE(appender.Close());
}

TEST(SimpleLog, LosesOldestRecordBeyondThousandSlots) {
  CSimpleLog* log = CreateSimpleLog(u"RingTest");
  ASSERT_NE(log, nullptr);
  MemoryAppender sink;
  log->AddAppender(&sink);
  // No worker runs: every record waits in the ring until Uninit writes the ring out in slot order.
  for (int i = 1; i <= 1001; ++i) log->Debug(Wide(std::to_string(i)).c_str());
  log->Uninit();
  ASSERT_EQ(sink.lines.size(), 1000u);
  EXPECT_EQ(sink.lines[0], "1001");  // slot 0 took the 1001st record; the first is lost
  EXPECT_EQ(sink.lines[1], "2");
  EXPECT_EQ(sink.lines[999], "1000");
  ReleaseKeepingAppenders(log);
}

TEST(SimpleLog, WritesEverythingQueuedOnStop) {
  CSimpleLog* log = CreateSimpleLog(u"StopTest");
  MemoryAppender sink;
  log->AddAppender(&sink);
  ASSERT_TRUE(log->Init());
  EXPECT_EQ(sink.opened, 1);
  // Three threads with 300 records each make 900, below the 1000 slots, so nothing can be
  // overwritten even if the worker does not run until the stop.
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([log, t] {
      for (int i = 0; i < 300; ++i) log->Info(Wide(std::to_string(t * 1000 + i)).c_str());
    });
  // All producers must be done before Uninit, since a record queued after the stop is not written.
  for (auto& thread : threads) thread.join();
  log->Uninit();
  EXPECT_EQ(sink.closed, 1);
  ASSERT_EQ(sink.lines.size(), 900u);
  // The threads interleave, so the order is unknown. The numbers 0 to 299, 1000 to 1299 and 2000
  // to 2299 are all distinct, so equal neighbours after sorting would mean a record written twice.
  std::vector<std::string> sorted = sink.lines;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  // Records queued after the stop stay unwritten.
  log->Info(u"late");
  EXPECT_EQ(sink.lines.size(), 900u);
  ReleaseKeepingAppenders(log);
}

// A logger made where threads cannot run yet (under the Windows loader lock) queues until its
// worker is started; once it is stopped, no worker ever starts, and what was queued is written by
// the stop itself.
TEST(SimpleLog, WorkerStartedLaterOrNeverOnceStopped) {
  for (bool start : {true, false}) {
    SCOPED_TRACE(start ? "started" : "stopped before the start");
    CSimpleLog* log = CreateSimpleLog(u"LateWorkerTest");
    MemoryAppender sink;
    log->AddAppender(&sink);
    EXPECT_FALSE(log->StartWorker());  // not initialised
    ASSERT_TRUE(log->InitWithoutWorker());
    EXPECT_EQ(sink.opened, 1);
    log->Debug(u"queued");
    EXPECT_TRUE(sink.lines.empty());  // no worker yet
    if (start) {
      ASSERT_TRUE(log->StartWorker());
      EXPECT_FALSE(log->StartWorker());  // one worker
      // Waits at most 500 times 10 ms, about five seconds. The guard sits in an inner block so
      // that it is released before the sleep; otherwise the worker could hardly get in to write.
      for (int i = 0; i < 500; ++i) {
        {
          std::lock_guard<std::mutex> guard(sink.lock);
          if (!sink.lines.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      // This guard ends with the if block, before Uninit, because any write during the stop needs
      // the same lock.
      std::lock_guard<std::mutex> guard(sink.lock);
      EXPECT_EQ(sink.lines, std::vector<std::string>{"queued"}) << "the worker writes while the log runs";
    }
    log->Uninit();
    EXPECT_FALSE(log->StartWorker());
    EXPECT_EQ(sink.lines, std::vector<std::string>{"queued"});
    EXPECT_EQ(sink.closed, 1);
    ReleaseKeepingAppenders(log);
  }
}

TEST(SimpleLog, ThresholdAndLevelRules) {
  CSimpleLog* log = CreateSimpleLog(nullptr);
  EXPECT_TRUE(log->GetName().empty());
  MemoryAppender sink;
  LogLevel warn = kLogWarn;
  // Threshold 3 lets Warn, Error and Fatal through and holds back Debug and Info. Level 0 is no
  // valid threshold and leaves the old one in force.
  log->SetLevel(warn);
  LogLevel zero = 0;
  log->SetLevel(zero);  // ignored
  EXPECT_EQ(log->GetLevel(), kLogWarn);
  log->Debug(u"lost: no appender yet");
  log->AddAppender(&sink);
  log->AddAppender(nullptr);
  log->Debug(u"debug");
  log->Info(u"info");
  log->Warn(u"warn");
  log->Error(u"error");
  log->Fatal(u"fatal");
  // LogAlways passes level 1 in spite of the threshold, while Log drops the same level. Level 7
  // has no name but is above 3, so it is written. A null text or null format adds no line.
  LogLevel one = 1;
  log->LogAlways(u"always", one);
  log->Log(u"log-debug", one);
  LogLevel seven = 7;
  log->Log(u"log-seven", seven);
  log->Log(nullptr, seven);
  log->LogFormat(seven, u"%d-%s", 42, u"x");
  log->LogFormat(seven, nullptr);
  log->Uninit();
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"warn", "error", "fatal", "always", "log-seven", "42-x"}));
  EXPECT_EQ(KtwUtf16ToUtf8(LogLevelName(7)), "--");
  EXPECT_EQ(KtwUtf16ToUtf8(LogLevelName(-1)), "--");
  EXPECT_EQ(KtwUtf16ToUtf8(LogLevelName(3)), "Warn");
  // An appender that is removed is no longer the logger's concern, and without any appender Init
  // refuses to run.
  log->RemoveAppender(&sink);
  EXPECT_EQ(log->GetAppenderCount(), 0u);
  EXPECT_FALSE(log->Init());  // nothing to write to: no worker
  ReleaseKeepingAppenders(log);
}

TEST(SimpleLog, ReleaseDeletesAppendersWhenAsked) {
  CSimpleLog* log = CreateSimpleLog(u"ReleaseTest");
  // Counts destructions through a pointer to the test's own variable, which outlives the
  // appenders. The override compiles only because the base destructor is virtual, and that is also
  // what lets a delete through the interface reach this one.
  struct Counted : MemoryAppender {
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
  };
  int deaths = 0;
  log->AddAppender(new Counted(&deaths));
  log->AddAppender(new Counted(&deaths));
  bool deleteAppenders = true;
  log->Release(deleteAppenders);
  EXPECT_EQ(deaths, 2);
}

TEST(FormatLogText, FollowsWsprintfRules) {
  EXPECT_EQ(KtwUtf16ToUtf8(FormatLogText(u"ICommonInterface::connect g_nVbaVersion: %d", 16)),
            "ICommonInterface::connect g_nVbaVersion: 16");
  // No floating-point conversions: the letter is printed and no argument is taken; the spaces
  // that right-align the width (less the precision) come first, as user32 writes them.
  EXPECT_EQ(KtwUtf16ToUtf8(FormatLogText(u"%d %5.2f %d %%", 1, 2)), "1    f 2 %");
  // Nor o, the + and space flags, *, or the C99 sizes: the conversion ends without an argument.
  EXPECT_EQ(KtwUtf16ToUtf8(FormatLogText(u"%o|%+d|% d|%*d|%lld|%zu|%hhd|%Lf|%F|%d", 7)),
            "o|+d| d|*d|ld|zu|hd|Lf|F|7");
  // These results differ from C's printf: the precision counts the minus sign ("-01", not "-001"),
  // the 0 flag still pads when a precision is given ("00000005"), # puts 0x before zero too, and
  // %p prints 16 upper-case digits without a prefix.
  EXPECT_EQ(KtwUtf16ToUtf8(FormatLogText(u"%.3d|%08.3d|%#x|%p", -1, 5, 0u, reinterpret_cast<void*>(0x1F))),
            "-01|00000005|0x0|000000000000001F");
  // In this wide formatter %s takes a UTF-16 string and %S a narrow one.
  EXPECT_EQ(KtwUtf16ToUtf8(FormatLogText(u"%s|%S|%I64d", u"wide", "narrow", int64_t{1} << 40)),
            "wide|narrow|1099511627776");
  // The text has 1,572,864 units, more than the buffer holds. It is cut to two units below the
  // buffer size, not refused.
  std::u16string huge(0x180000, u'x');
  EXPECT_EQ(KtwWideLength(FormatLogText(u"%s", huge.c_str())), kFormatLogTextUnits - 2);
}

TEST(FormatLogText, EachThreadKeepsItsOwnText) {
  // The pointer leads into text that belongs to the calling thread. The worker's text is therefore
  // copied into a string before that thread ends, and mine must still read "main 1" afterwards.
  WCHAR* mine = FormatLogText(u"main %d", 1);
  std::u16string other;
  std::thread([&] { other = FormatLogText(u"worker %d", 2); }).join();
  EXPECT_EQ(KtwUtf16ToUtf8(mine), "main 1");
  EXPECT_EQ(KtwUtf16ToUtf8(other), "worker 2");
}

TEST(MakeLogTimeStamp, HasTheFixedShape) {
  std::string stamp = KtwUtf16ToUtf8(MakeLogTimeStamp());
  // The shape is that of 2018/04/16-09:05:07-123: slashes at 4 and 7, dashes at 10 and 19, colons
  // at 13 and 16, and three digits of milliseconds, 23 characters in all.
  ASSERT_EQ(stamp.size(), 23u);
  for (size_t i : {4u, 7u}) EXPECT_EQ(stamp[i], '/');
  for (size_t i : {10u, 19u}) EXPECT_EQ(stamp[i], '-');
  for (size_t i : {13u, 16u}) EXPECT_EQ(stamp[i], ':');
}

namespace {

// Publishes "<name>_Setting" holding the INI path, as the outside tool does.
struct PublishedConfig {
  // Must be constructed before the logger's Init, which is when the configuration is looked up,
  // and must live until then. The 520 bytes hold 260 UTF-16 units, so the path and its terminator
  // have to fit in that.
  PublishedConfig(const std::u16string& loggerName, const fs::path& ini, const std::string& text) {
    std::ofstream(ini, std::ios::binary) << text;
    std::u16string path = Wide(ini.string());
    mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 520,
                                 (loggerName + u"_Setting").c_str());
    EXPECT_NE(mapping, nullptr);
    view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 520);
    EXPECT_NE(view, nullptr);
    // The extra unit copies the terminating zero, which marks the end of the path inside the
    // fixed-size block.
    std::memcpy(view, path.c_str(), (path.size() + 1) * 2);
  }
  ~PublishedConfig() {
    UnmapViewOfFile(view);
    CloseHandle(mapping);
  }
  HANDLE mapping = nullptr;
  void* view = nullptr;
};

}  // namespace

// appender=1 does not select the file sink, so filename has no effect and the creator's appender
// stays. Only the level is taken over, and it can still be changed by SetLevel.
TEST(ExternalLogConfig, LevelWithOtherAppenderKeepsCreatorSink) {
  PublishedConfig config(u"CfgLevel", TempEnvironment::root / "level.ini",
                         "[Settings]\r\nlevel=3\r\nappender=1\r\nfilename=x.log\r\n");
  CSimpleLog* log = CreateSimpleLog(u"CfgLevel");
  MemoryAppender sink;
  log->AddAppender(&sink);
  ASSERT_TRUE(log->Init());
  EXPECT_EQ(log->GetLevel(), kLogWarn);
  EXPECT_TRUE(log->IsLevelSettable());
  log->Info(u"dropped");
  log->Error(u"kept");
  log->Uninit();
  EXPECT_EQ(sink.lines, std::vector<std::string>{"kept"});
  ReleaseKeepingAppenders(log);
}

TEST(ExternalLogConfig, FileSinkInsideLogFolderTakesOver) {
  fs::path folder = KtwNativePath(GetLogFolder(true));
  ASSERT_TRUE(fs::is_directory(folder));
  // Manual-reset and unsignalled at first, so the signal given during Init stays visible until the
  // wait below looks at it with a zero timeout.
  HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, u"CfgFile_Finish");
  // The text also exercises the parser's tolerance: a UTF-8 byte order mark, a lower-case section,
  // an upper-case key, spaces around the equals sign, a quoted value and bare line feeds.
  PublishedConfig config(u"CfgFile", TempEnvironment::root / "file.ini",
                         "\xEF\xBB\xBF[settings]\nLEVEL = 2\nappender=0\nfilename=\"redirected.log\"\n");
  CSimpleLog* log = CreateSimpleLog(u"CfgFile");
  MemoryAppender sink;
  log->AddAppender(&sink);
  ASSERT_TRUE(log->Init());
  EXPECT_EQ(WaitForSingleObject(finish, 0), WAIT_OBJECT_0);
  // The configured file replaces the creator's appender instead of joining it, so the count stays
  // at one and sink receives nothing.
  EXPECT_EQ(log->GetAppenderCount(), 1u);
  EXPECT_FALSE(log->IsLevelSettable());
  LogLevel debug = kLogDebug;
  log->SetLevel(debug);  // ignored while the configuration is in force
  MemoryAppender late;
  log->AddAppender(&late);  // ignored as well
  log->Debug(u"dropped");
  log->Info(u"to file");
  log->Uninit();
  EXPECT_TRUE(sink.lines.empty());
  EXPECT_TRUE(late.lines.empty());
  std::string text = ReadFile(folder / "redirected.log");
  EXPECT_NE(text.find("to file\r\n"), std::string::npos);
  EXPECT_EQ(text.find("dropped"), std::string::npos);
  // The configured appender belongs to the logger and is gone after Uninit, unlike those added by
  // the caller.
  EXPECT_EQ(log->GetConfiguredAppender(), nullptr);
  ReleaseKeepingAppenders(log);
  CloseHandle(finish);
  fs::remove(folder / "redirected.log");  // on Windows the log folder is the user's own
}

TEST(ExternalLogConfig, RefusesFilesOutsideLogFolder) {
  fs::path victim = TempEnvironment::root / "victim.txt";
  std::ofstream(victim) << "precious";
  std::string folder = KtwUtf16ToUtf8(GetLogFolder(true));
  // The names cover an absolute path elsewhere, climbing out with ".." from a full and from a
  // relative path, a subfolder of the log folder, and a drive path. Only a file directly in the
  // log folder is accepted. A refused name leaves the creator's sink in use.
  const std::string names[] = {victim.string(), folder + "\\..\\victim.txt", "..\\victim.txt",
                               folder + "/sub/x.log", "C:\\x.log"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    PublishedConfig config(u"CfgOut", TempEnvironment::root / "out.ini",
                           "[Settings]\nlevel=4\nappender=0\nfilename=" + name + "\n");
    CSimpleLog* log = CreateSimpleLog(u"CfgOut");
    MemoryAppender sink;
    log->AddAppender(&sink);
    ASSERT_TRUE(log->Init());
    EXPECT_EQ(log->GetLevel(), kLogError);  // the level still applies
    EXPECT_TRUE(log->IsLevelSettable());
    log->Error(u"kept");
    log->Uninit();
    EXPECT_EQ(sink.lines, std::vector<std::string>{"kept"});
    ReleaseKeepingAppenders(log);
  }
  EXPECT_EQ(ReadFile(victim), "precious");
  // A bare name is joined to the folder with a backslash. A full path is accepted even when its
  // separators differ from the folder's, and it comes back in the folder's own spelling. A last
  // part of ".." gives an empty result.
  EXPECT_EQ(ResolveLogFileInFolder(u"a.log", u"/x/Rivider-Log"), u"/x/Rivider-Log\\a.log");
  EXPECT_EQ(ResolveLogFileInFolder(u"/x\\Rivider-Log\\a.log", u"/x/Rivider-Log"), u"/x/Rivider-Log\\a.log");
  EXPECT_EQ(ResolveLogFileInFolder(u"/x/Rivider-Log/..", u"/x/Rivider-Log"), u"");
}
