/*
 * Checks the settings store by writing profiles to real files, loading them back and comparing
 * both the values and the bytes on disk. The values pass through a signed XML file: a load that
 * cannot verify the signature returns 0 and leaves the callers' defaults in force, and a save
 * signs what it writes. Saved files are also checked with VerifySettingsFile and Python's XML
 * parser, so the store is not judged by its own reader alone. The profile folder and printer name
 * are static state that outlives a test, which is why the case of a folder that cannot be made
 * runs in a child process.
 */
#include "services/settings/data_exchange.h"

#include "platform/win32/system_info.h"
#include "services/settings/signed_settings_file.h"
#include "tests/services/settings/settings_test_support.h"
#include "tests/support/application_data.h"

using namespace settings_test;

namespace {

// Equals 536870958 in decimal (536870912 + 46), the form in which the saved XML holds it and the
// tests below search for it.
constexpr int32_t kDefaultSettings = 0x2000002E;

// Gives each test an empty folder named after the test, so that Names() sees only files which that
// test caused.
class DataExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = Machine::root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_);
  }
  // Runs after a failed assertion too, so a test that points the signing key elsewhere cannot make
  // later saves fail.
  void TearDown() override {
    fs::remove_all(folder_);
    setenv("KTW_SIGNING_KEY_FILE", kSigningKeyFile.string().c_str(), 1);
  }
  std::u16string PathOf(const std::string& name) const { return Wide(folder_ / name); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    // Directory order is unspecified. Sorted, a plain file name comes before the same name with a
    // suffix, which the test of the file set aside relies on.
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path folder_;
};

// The attributes of one section as Python's XML parser reads the signed part of the file.
std::string PythonAttributes(const fs::path& file, const std::string& section) {
  // The signature follows the root element, and XML allows only one root, so the text is cut at
  // <Sign> before parsing. Sorting the keys makes the result independent of the attribute order in
  // the file.
  const std::string program =
      "import sys, xml.etree.ElementTree as T\n"
      "data = open(sys.argv[1], 'rb').read().split(b'<Sign>')[0]\n"
      "e = T.fromstring(data).find(sys.argv[2])\n"
      "sys.stdout.buffer.write('\\n'.join(k + '=' + v for k, v in sorted(e.attrib.items())).encode())\n";
  return RunCommand("/usr/bin/python3 -c " + ShellQuote(program) + " " + file.generic_string() + " " +
                    section);
}

}  // namespace

TEST_F(DataExchange, ProfileFolderIsPerPrinterUnderApplicationData) {
  // Read before this test names a printer, because the expected last folder is the one for the
  // default name.
  const CQV_WideString folder = CBL_DataExchange::GetProfileFolder();
  const fs::path expected = ApplicationData(Machine::root / "profile") / "Varne Software" /
                            "Varne PDF Rivider" / "Varne PDF Printer";
  EXPECT_EQ(fs::path(KtwNativePath(folder.c_str())), expected);
  EXPECT_TRUE(fs::is_directory(expected / "SettingTemplate"));
  // Computed once: a printer named later does not move it.
  CBL_DataExchange::SetPrinterName(u"Another Printer");
  EXPECT_EQ(std::u16string(CBL_DataExchange::GetPrinterName().c_str()), u"Another Printer");
  // An empty or null name is ignored and the earlier one stays.
  CBL_DataExchange::SetPrinterName(u"");
  CBL_DataExchange::SetPrinterName(nullptr);
  EXPECT_EQ(std::u16string(CBL_DataExchange::GetPrinterName().c_str()), u"Another Printer");
  EXPECT_EQ(CBL_DataExchange::GetProfileFolder(), folder);
  EXPECT_EQ(std::u16string(CBL_DataExchange::GetProfileFileName().c_str()), u"VarnePrinterProfile.xml");
}

TEST_F(DataExchange, TempFileNameHoldsTimeProcessAndSuffix) {
  auto seconds = [] {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // FILETIME counts 100 ns ticks from 1601. Dividing by 10000000 gives seconds, and 11644473600
    // is the seconds from 1601 to 1970, so 116444736000000000 ticks become 0.
    return ((static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) / 10000000ull) -
           11644473600ull;
  };
  const uint64_t before = seconds();
  const std::string name = KtwUtf16ToUtf8(CBL_DataExchange::MakeTempFileName(u"Plugin").c_str());
  const uint64_t after = seconds();
  const std::string tail = "_" + std::to_string(getpid()) + "_Plugin_varnetemp.xml";
  // Keeps the unsigned subtractions below from wrapping when the name is shorter than expected.
  ASSERT_GT(name.size(), tail.size());
  EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
  const uint64_t stamp = std::stoull(name.substr(0, name.size() - tail.size()));
  // The clock may move on to the next second during the call, so the stamp is held between two
  // readings instead of to one value.
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
}

TEST_F(DataExchange, FreshProfileReadsTheDefaults) {
  const std::u16string path =
      std::u16string(CBL_DataExchange::GetProfileFolder().c_str()) + u"\\VarneAddinSetting.xml";
  const fs::path file = KtwNativePath(path);
  // This file lies in the shared profile folder, which TearDown does not clear, so the test
  // removes it both before and after.
  fs::remove(file);
  CBL_DataExchange store;
  // Loading a missing file returns 0 but leaves an empty file in its place.
  EXPECT_EQ(store.Load(path.c_str()), 0);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_FALSE(store.IsLoaded());
  EXPECT_EQ(store.GetInt("Excel", "Settings", kDefaultSettings), kDefaultSettings);
  EXPECT_EQ(store.GetInt("Excel", "CustomSettings", 1), 1);
  EXPECT_EQ(std::u16string(store.GetString("Excel", "HeadingLevel", u"").c_str()), u"");
  EXPECT_EQ(std::u16string(store.GetString("Layout", "FormName", u"A4").c_str()), u"A4");
  // The sections that were asked for are there, but without attributes: a default handed to a
  // getter is not stored.
  EXPECT_EQ(std::string(store.GetXmlText().c_str()),
            "<QVCreatorData><Excel/>\r\n<Layout/>\r\n</QVCreatorData>\r\n");
  fs::remove(file);
}

TEST_F(DataExchange, SavedProfileRoundTripsAndOneChangedByteReadsAsDefaults) {
  const std::u16string path = PathOf("VarneAddinSetting.xml");
  CBL_DataExchange store;
  EXPECT_EQ(store.Load(path.c_str()), 0);
  const std::u16string heading = u"Level <1> & \"2\" 'x' caf\u00e9 \u4e2d";
  ASSERT_TRUE(store.SetInt("Excel", "Settings", kDefaultSettings));
  ASSERT_TRUE(store.SetInt("Excel", "CustomSettings", -7));
  ASSERT_TRUE(store.SetString("Excel", "HeadingLevel", heading.c_str()));
  // 0.75 is exact in binary, so the value read back can be compared for equality.
  ASSERT_TRUE(store.SetFloat("Layout", "Scale", 0.75f));
  ASSERT_TRUE(store.SetByteString("Layout", "FormName", "A4 \xc3\xa9"));
  // A null path saves to the path last given to Load, even though that load returned 0.
  ASSERT_EQ(store.Save(nullptr), 1);
  EXPECT_EQ(VerifySettingsFile(CQV_WideString(path.c_str())), 1);
  // Python reads back exactly what was set: the values were escaped on the way out.
  EXPECT_EQ(PythonAttributes(folder_ / "VarneAddinSetting.xml", "Excel"),
            "CustomSettings=-7\nHeadingLevel=" + KtwUtf16ToUtf8(heading) + "\nSettings=536870958");

  CBL_DataExchange reread;
  ASSERT_EQ(reread.Load(path.c_str()), 1);
  EXPECT_EQ(reread.GetInt("Excel", "Settings", 0), kDefaultSettings);
  EXPECT_EQ(reread.GetInt("Excel", "CustomSettings", 1), -7);
  EXPECT_EQ(std::u16string(reread.GetString("Excel", "HeadingLevel", u"").c_str()), heading);
  EXPECT_EQ(reread.GetFloat("Layout", "Scale", 0), 0.75f);
  EXPECT_EQ(std::u16string(reread.GetString("Layout", "FormName", u"").c_str()), u"A4 \u00e9");
  // Byte strings go in as UTF-8 (c3 a9) but come out in a single-byte encoding (e9), so the two
  // calls do not mirror each other outside ASCII.
  EXPECT_EQ(std::string(reread.GetByteString("Layout", "FormName", "").c_str()), "A4 \xe9");
  EXPECT_EQ(reread.GetInt("Layout", "Missing", 42), 42);

  std::string bytes = ReadBytes(folder_ / "VarneAddinSetting.xml");
  const size_t digit = bytes.find("536870958");
  ASSERT_NE(digit, std::string::npos);
  // 536870958 becomes 636870958, still a valid number in well-formed XML, so only the signature
  // can tell the difference.
  bytes[digit] = '6';
  WriteBytes(folder_ / "VarneAddinSetting.xml", bytes);
  EXPECT_EQ(reread.Reload(), 0);
  EXPECT_FALSE(reread.IsLoaded());
  EXPECT_EQ(reread.GetInt("Excel", "Settings", kDefaultSettings), kDefaultSettings);
  // The failed reload also drops the values read earlier: -7 is gone and the default 1 comes back.
  EXPECT_EQ(reread.GetInt("Excel", "CustomSettings", 1), 1);
}

TEST_F(DataExchange, WellFormedButUnsignedProfileIsNotParsed) {
  WriteBytes(folder_ / "VarnePrinterProfile.xml", "<QVCreatorData><General DPI=\"300\"/></QVCreatorData>");
  CBL_DataExchange store;
  EXPECT_EQ(store.Load(PathOf("VarnePrinterProfile.xml").c_str()), 0);
  EXPECT_FALSE(store.IsLoaded());
  // The file says 300, but the caller's 600 is returned.
  EXPECT_EQ(store.GetInt("General", "DPI", 600), 600);
}

// A save writes a complete signed file beside the old one and moves it over in one step: an
// unverifiable old file is moved aside first, and a save that cannot sign leaves the old file
// as it was and no half-written file behind.
TEST_F(DataExchange, SaveReplacesOnlyWhenCompleteAndKeepsAnUnverifiedFileAside) {
  const std::u16string path = PathOf("VarneAddinSetting.xml");
  const std::string edited = "<QVCreatorData><Excel Settings=\"1\"/></QVCreatorData>\r\n<Sign>AAAA</Sign>";
  WriteBytes(folder_ / "VarneAddinSetting.xml", edited);
  CBL_DataExchange store;
  EXPECT_EQ(store.Load(path.c_str()), 0);
  store.SetInt("Excel", "Settings", kDefaultSettings);
  ASSERT_EQ(store.Save(nullptr), 1);
  std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "VarneAddinSetting.xml");
  const std::string aside = names[1];
  // The first 22 characters are the file name and a dot, the last 11 are ".unverified"; what
  // stands between them is left open.
  EXPECT_EQ(aside.substr(0, 22), "VarneAddinSetting.xml.");
  EXPECT_EQ(aside.substr(aside.size() - 11), ".unverified");
  EXPECT_EQ(ReadBytes(folder_ / aside), edited);
  EXPECT_EQ(VerifySettingsFile(CQV_WideString(path.c_str())), 1);

  // A verified file is simply replaced.
  store.SetInt("Excel", "CustomSettings", 5);
  ASSERT_EQ(store.Save(nullptr), 1);
  // Still two files: the one from the first save verified, so it was not set aside.
  EXPECT_EQ(Names().size(), 2u);

  const std::string before = ReadBytes(folder_ / "VarneAddinSetting.xml");
  // The key file does not exist, so signing fails, although earlier saves in this process
  // succeeded.
  setenv("KTW_SIGNING_KEY_FILE", (folder_ / "no-key.bin").string().c_str(), 1);
  store.SetInt("Excel", "CustomSettings", 6);
  EXPECT_EQ(store.Save(nullptr), 0);
  EXPECT_EQ(ReadBytes(folder_ / "VarneAddinSetting.xml"), before);
  EXPECT_EQ(Names().size(), 2u);
}

TEST_F(DataExchange, PathsAtTheRootOrWithoutAFolderAreRefused) {
  CBL_DataExchange store;
  // Gives the store a tree, so the refusals below come from the path and not from having nothing
  // to save.
  store.SetInt("Excel", "Settings", 1);
  const char16_t* refused[] = {u"\\VarneAddinSetting.xml", u"/VarneAddinSetting.xml",
                               u"VarneAddinSetting.xml", u"C:\\VarneAddinSetting.xml", u""};
  for (const char16_t* path : refused) {
    EXPECT_EQ(store.Save(path), 0) << KtwUtf16ToUtf8(path);
    CBL_DataExchange other;
    EXPECT_EQ(other.Load(path), 0) << KtwUtf16ToUtf8(path);
  }
  EXPECT_FALSE(fs::exists("/VarneAddinSetting.xml"));
  EXPECT_FALSE(fs::exists("VarneAddinSetting.xml"));
  EXPECT_FALSE(fs::exists("C:/VarneAddinSetting.xml"));
  CBL_DataExchange empty;
  // The opposite case: the path is good, but nothing was loaded or set.
  EXPECT_EQ(empty.Save(PathOf("none.xml").c_str()), 0);  // no tree
  EXPECT_FALSE(fs::exists(folder_ / "none.xml"));
}

// Run in a process of its own, so the profile folder is computed there for the first time.
TEST(DataExchangeAlone, ProfileFolderThatCannotBeMadeIsEmptyAndItsFilesGoNowhere) {
#ifdef _WIN32
  GTEST_SKIP() << "the profile is moved by the stand-in's KTW_PROFILE_ROOT; Windows keeps the user's own";
#endif
  // This style runs the test program afresh for the child, where a plain fork would inherit a
  // profile folder already computed by an earlier test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path blocked = Machine::root / "blocked-profile";
  // A regular file in the place of a folder stops folders being created below it, even for root.
  WriteBytes(blocked, "a file where the profile should be");
  // Failed expectations in the child would not reach the parent, so the results are folded into
  // the exit code. With an empty folder the path becomes \VarneAddinSetting.xml, a file at the
  // root, which both Load and Save must refuse.
  EXPECT_EXIT(
      {
        setenv("KTW_PROFILE_ROOT", blocked.string().c_str(), 1);
        const CQV_WideString folder = CBL_DataExchange::GetProfileFolder();
        CBL_DataExchange store;
        const std::u16string path = std::u16string(folder.c_str()) + u"\\VarneAddinSetting.xml";
        const bool quiet = store.Load(path.c_str()) == 0 && !fs::exists("/VarneAddinSetting.xml");
        store.SetInt("Excel", "Settings", 1);
        const bool refused = folder.IsEmpty() && quiet && store.Save(path.c_str()) == 0;
        fs::remove_all(Machine::root);  // this process ends here, before the environment's clean-up
        std::exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The child looked for this file before its Save, so the parent looks again afterwards.
  EXPECT_FALSE(fs::exists("/VarneAddinSetting.xml"));
}
