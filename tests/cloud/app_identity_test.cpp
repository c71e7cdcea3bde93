#include "cloud/app_identity.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <filesystem>

#include "cloud/device_info.h"
#include "cloud/service_state.h"
#include "cloud_test_support.h"
#include "platform/win32/system_info.h"

using namespace OstrelPDF;
using cloud_test::AppIdFilePath;
using cloud_test::CloudCalls;
using cloud_test::ReadFile;
using cloud_test::Utf8;
using cloud_test::WriteFile;

namespace {

// Entries in the identity file are told apart by their "env" address. Tests that plant an entry
// for the running configuration must use this very text, or a second entry would appear beside it.
constexpr const char kConfigUrl[] = "https://config.ostrel.test/v1";

// The parser's verdict and error text are dropped, so a caller notices bad input only by checking
// the value itself, as with isArray() or size().
Json::Value ParseText(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  return value;
}

// The stored answer of an entry, decrypted with this device's key.
Json::Value StoredAnswer(const Json::Value& entry) {
  // Decryption uses the device as it is at the time of this call. It reads an entry only while the
  // computer name is the one under which the entry was written.
  const std::string protectedAnswer = entry["cAppID"].asString();
  const CQV_ByteString plain =
      DecryptForDevice(CQV_ByteStringView(protectedAnswer.c_str()), DeviceInfoText().AsView());
  return ParseText(std::string(plain.c_str()));
}

// What the glue tells the service about this machine: the stand-in's computer name is the
// fixture's setting; Windows' are the machine's own.
std::string ExpectedDeviceName() {
#ifdef _WIN32
  // The size goes in as the buffer's length in characters (15 * 4 + 1 = 61) and comes back as the
  // name's length without its terminator, which is what the string constructor needs.
  WCHAR name[MAX_COMPUTERNAME_LENGTH * 4 + 1] = {};
  DWORD size = sizeof(name) / sizeof(name[0]);
  return GetComputerNameW(name, &size) ? Utf8(std::u16string(name, size)) + " - PC" : std::string("PC");
#else
  return "DESK7 - PC";
#endif
}

std::string ExpectedSystemName() {
#ifdef _WIN32
  return Utf8(WindowsVersionName());
#else
  return "Windows 10";
#endif
}

class AppIdentityTest : public cloud_test::CloudTest {
 protected:
  // A skip in the base SetUp returns only from that function, so it has to be asked for here
  // before the glue is started. The fatal assertion on the start keeps the test body from running
  // against a service that is not up.
  void SetUp() override {
    CloudTest::SetUp();
    if (IsSkipped()) return;
    setenv("KTW_COMPUTER_NAME", "DESK7", 1);
    StartGlue(false);
    ASSERT_EQ(WaitServiceStarted(5000), 1);
  }
  // The base class stops the glue first, so the computer name does not change under a running
  // service.
  void TearDown() override {
    CloudTest::TearDown();
    unsetenv("KTW_COMPUTER_NAME");
  }
};

}  // namespace

TEST_F(AppIdentityTest, IdentityIsRequestedOnceAndKeptPerConfiguration) {
  EXPECT_EQ(std::string(RefreshAppID().c_str()), "app-0001");
  EXPECT_EQ(CloudCalls("QNR_LoadcAppID"), 1);
  // What the service was told about the device and product.
  EXPECT_EQ(Utf8(cloud_test::LastRequestField(0)), "");
  EXPECT_EQ(Utf8(cloud_test::LastRequestField(1)), "");
  EXPECT_EQ(Utf8(cloud_test::LastRequestField(2)), ExpectedDeviceName());
  EXPECT_EQ(Utf8(cloud_test::LastRequestField(5)), ExpectedSystemName());
  // The product name, version and language are those StartGlue hands to SetEnvironment; a change
  // there has to be made here too.
  EXPECT_EQ(Utf8(cloud_test::LastRequestField(6)), "Varne Reader");
  EXPECT_EQ(Utf8(cloud_test::LastRequestField(7)), "Varne");
  EXPECT_EQ(Utf8(cloud_test::LastRequestField(8)), "9.0.1");
  EXPECT_EQ(Utf8(cloud_test::LastRequestField(9)), "en-us");

  const std::string content = ReadFile(AppIdFilePath());
  EXPECT_EQ(content.find('\n'), std::string::npos) << "compact JSON expected";
  const Json::Value entries = ParseText(content);
  ASSERT_TRUE(entries.isArray());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["env"].asString(), kConfigUrl);
  const Json::Value answer = StoredAnswer(entries[0]);
  EXPECT_EQ(answer["appId"].asString(), "app-0001");
  EXPECT_EQ(answer["deviceId"].asString(), "dev-0001");

  // The counter has not been reset since the first refresh, so a count that is still 1 shows the
  // second answer came without asking the service.
  EXPECT_EQ(std::string(RefreshAppID().c_str()), "app-0001");
  EXPECT_EQ(CloudCalls("QNR_LoadcAppID"), 1);
  EXPECT_EQ(Utf8(GetAppIDText()), "app-0001");
  // Each buffer handed out by the two address calls must be released exactly once: two calls need
  // two releases, and a leak or a double release breaks the equality.
  EXPECT_EQ(CloudCalls("QNR_ReleaseBuffer2"),
            CloudCalls("QNR_getConfigUrl") + CloudCalls("QNR_GetWebServiceURL"));
}

TEST_F(AppIdentityTest, DamagedOrForeignEntryIsTreatedAsMissing) {
  ASSERT_FALSE(RefreshAppID().IsEmpty());
  const std::string original = ReadFile(AppIdFilePath());
  // Each content keeps the matching address and spoils only the protected answer, so the entry is
  // found but cannot be used.
  for (const std::string& content :
       {std::string(R"([{"env":")") + kConfigUrl + R"(","cAppID":"bm90IGEgY2lwaGVy"}])",
        std::string(R"([{"env":")") + kConfigUrl + R"(","cAppID":"%%%"}])",
        std::string(R"([{"env":")") + kConfigUrl + R"(","cAppID":""}])"}) {
    WriteFile(AppIdFilePath(), content);
    // Counting starts again for each content, so the 1 expected below belongs to this round alone.
    cloud_test::ResetStandIns();
    EXPECT_EQ(std::string(RefreshAppID().c_str()), "app-0001") << content;
    EXPECT_EQ(CloudCalls("QNR_LoadcAppID"), 1) << content;
    const Json::Value entries = ParseText(ReadFile(AppIdFilePath()));
    // Still one entry: the unusable one was replaced, not joined by a second.
    ASSERT_EQ(entries.size(), 1u) << content;
    EXPECT_EQ(StoredAnswer(entries[0])["appId"].asString(), "app-0001") << content;
  }
  // A truncated file is no JSON array: the identifier is asked for and the file left as it is.
  WriteFile(AppIdFilePath(), original.substr(0, original.size() / 2));
  cloud_test::ResetStandIns();
  EXPECT_EQ(std::string(RefreshAppID().c_str()), "app-0001");
  EXPECT_EQ(CloudCalls("QNR_LoadcAppID"), 1);
  EXPECT_EQ(ReadFile(AppIdFilePath()), original.substr(0, original.size() / 2));
}

TEST_F(AppIdentityTest, EntryOfAnotherDeviceIsAskedForAgainAndReplaced) {
#ifdef _WIN32
  GTEST_SKIP() << "the device is Windows' own machine (KTW_COMPUTER_NAME renames the stand-in's)";
#endif
  ASSERT_FALSE(RefreshAppID().IsEmpty());
  // Another device cannot read the entry: the service is asked again and the entry replaced.
  setenv("KTW_COMPUTER_NAME", "OTHER", 1);
  cloud_test::ResetStandIns();
  EXPECT_EQ(std::string(RefreshAppID().c_str()), "app-0001");
  EXPECT_EQ(CloudCalls("QNR_LoadcAppID"), 1);
  const Json::Value entries = ParseText(ReadFile(AppIdFilePath()));
  ASSERT_EQ(entries.size(), 1u);
  // The key now comes from the renamed device, so a readable answer proves that the entry was
  // protected anew and not merely left in place.
  EXPECT_EQ(StoredAnswer(entries[0])["appId"].asString(), "app-0001");
}

// The file here is valid JSON but an object, so there is no list to add an entry to; the fresh
// identifier is still returned.
TEST_F(AppIdentityTest, FileThatIsNotAnArrayIsUsedButNotRewritten) {
  WriteFile(AppIdFilePath(), R"({"env":"x"})");
  EXPECT_EQ(std::string(RefreshAppID().c_str()), "app-0001");
  EXPECT_EQ(CloudCalls("QNR_LoadcAppID"), 1);
  EXPECT_EQ(ReadFile(AppIdFilePath()), R"({"env":"x"})");
}

TEST_F(AppIdentityTest, AnswerWithFailingDeviceSignatureIsRejected) {
  cloud_test::WriteScript(R"({"badDeviceSignature":true})");
  EXPECT_TRUE(RefreshAppID().IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(AppIdFilePath()));
  cloud_test::WriteScript(R"({"foreignSigner":true})");
  EXPECT_TRUE(RefreshAppID().IsEmpty());
  cloud_test::WriteScript(R"({"appIdResult":9})");
  EXPECT_TRUE(RefreshAppID().IsEmpty());
  // A malformed key setting verifies nothing: the built-in key does not stand in for it.
  cloud_test::WriteScript("{}");
  cloud_test::SetCloudSetting(u"ServicePublicKey", "AAAA");
  EXPECT_TRUE(RefreshAppID().IsEmpty());
  // The setting lives in the registry shared by the whole test program, and SetUp does not clear
  // it, so it must be removed here. The refresh that follows also shows that the earlier refusals
  // leave nothing behind that blocks a good answer.
  cloud_test::SetCloudSetting(u"ServicePublicKey", nullptr);
  EXPECT_EQ(std::string(RefreshAppID().c_str()), "app-0001");
}

TEST_F(AppIdentityTest, SavingForSecondAddressKeepsFirstEntry) {
  const std::string first = R"({"cAppID":"kept as it is","env":"https://config.other.test"})";
  WriteFile(AppIdFilePath(), "[" + first + "]");
  EXPECT_EQ(std::string(RefreshAppID().c_str()), "app-0001");
  const Json::Value entries = ParseText(ReadFile(AppIdFilePath()));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["env"].asString(), "https://config.other.test");
  EXPECT_EQ(entries[0]["cAppID"].asString(), "kept as it is");
  EXPECT_EQ(entries[1]["env"].asString(), kConfigUrl);
  // The stored answer is the indented form of the service's answer.
  const std::string protectedAnswer = entries[1]["cAppID"].asString();
  const CQV_ByteString plain =
      DecryptForDevice(CQV_ByteStringView(protectedAnswer.c_str()), DeviceInfoText().AsView());
  // A line break and three spaces before the key mark the indented form. The file around it is
  // compact, so this layout exists only inside the protected text.
  EXPECT_NE(std::string(plain.c_str()).find("\n   \"appCheck\""), std::string::npos);
}
