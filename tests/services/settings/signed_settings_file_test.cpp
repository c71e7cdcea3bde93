/*
 * Signs small settings files and checks the result in two ways: through VerifySettingsFile and
 * ReadVerifiedSettingsText, and through a python script that redoes the RSA arithmetic with the
 * public key. A signed file is the unchanged text followed by <Sign>, the Base64 signature and
 * </Sign>. The signing key is found through KTW_SIGNING_KEY_FILE, which one test redirects and the
 * fixture's TearDown sets back.
 */
#include "services/settings/signed_settings_file.h"

#include "tests/services/settings/settings_test_support.h"

using namespace settings_test;

namespace {

class SignedSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = Machine::root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // Needed after the test that points the variable at a missing key; later tests in the same
    // process could not sign otherwise.
    setenv("KTW_SIGNING_KEY_FILE", kSigningKeyFile.string().c_str(), 1);
    fs::remove_all(folder_);
  }
  CQV_WideString PathOf(const std::string& name) const {
    return CQV_WideString(Wide(folder_ / name).c_str());
  }
  // Signs the file in place and returns all its bytes, signature included. It uses EXPECT_EQ
  // because ASSERT_EQ cannot stand in a function that returns a value.
  std::string Signed(const std::string& name, const std::string& text) {
    WriteBytes(folder_ / name, text);
    EXPECT_EQ(SignSettingsFile(PathOf(name)), 1);
    return ReadBytes(folder_ / name);
  }
  fs::path folder_;
};

// The raw scheme, checked outside this code: the public blob is n and e as 4-byte big-endian
// lengths and magnitudes; the signature is Base64 of SHA-1(data)^d mod n.
constexpr const char* kRawSchemeCheck = R"(
import base64, hashlib, sys
blob = base64.b64decode(open(sys.argv[1]).read().strip())
numbers = []
while blob:
    size = int.from_bytes(blob[:4], "big")
    numbers.append(int.from_bytes(blob[4:4 + size], "big"))
    blob = blob[4 + size:]
n, e = numbers
text = open(sys.argv[2], "rb").read()
data, rest = text.split(b"<Sign>", 1)
signature = int.from_bytes(base64.b64decode(rest.split(b"</Sign>", 1)[0]), "big")
digest = int.from_bytes(hashlib.sha1(data).digest(), "big")
print("valid" if pow(signature, e, n) == digest else "invalid")
)";

}  // namespace

TEST_F(SignedSettingsFile, SignatureVerifiesWithAPythonCheckOfTheRawScheme) {
  const std::string text =
      "<QVCreatorData>\r\n<Excel Settings=\"536870958\" Name=\"caf\xc3\xa9\"/>\r\n</QVCreatorData>\r\n";
  const std::string file = Signed("profile.xml", text);
  // The text has CRLF line ends and a two-byte UTF-8 letter, so any conversion of line ends or
  // encoding during signing would show here.
  ASSERT_EQ(file.substr(0, text.size()), text);
  EXPECT_EQ(file.substr(text.size(), 6), "<Sign>");
  EXPECT_EQ(file.substr(file.size() - 7), "</Sign>");
  EXPECT_EQ(VerifySettingsFile(PathOf("profile.xml")), 1);
  int status = -1;
  const std::string verdict =
      RunCommand("/usr/bin/python3 -c " + ShellQuote(kRawSchemeCheck) + " " + kVerifyKeyFile.string() + " " +
                     (folder_ / "profile.xml").generic_string(),
                 &status);
  ASSERT_EQ(status, 0) << "python3 is missing: apt-get install -y python3";
  // The script compares signature^e mod n with the bare SHA-1 number, so a signature made with a
  // padding scheme would print "invalid".
  EXPECT_EQ(verdict, "valid\n");
  CQV_ByteString data;
  EXPECT_EQ(ReadVerifiedSettingsText(PathOf("profile.xml"), data), SettingsFileCheck::Verified);
  EXPECT_EQ(std::string(data.c_str(), data.GetLength()), text);
}

TEST_F(SignedSettingsFile, OnlyTheFirstElementOfAnUnchangedTextVerifies) {
  const std::string text = "<QVCreatorData><General DPI=\"600\"/></QVCreatorData>\r\n";
  const std::string good = Signed("good.xml", text);
  const size_t open = good.find("<Sign>");
  // The 13 is the length of <Sign> (6) plus that of </Sign> (7), which leaves only the Base64
  // text.
  const std::string signature = good.substr(open + 6, good.size() - open - 13);
  std::string changedByte = good;
  // Turns 600 into 610, which keeps the length and the XML intact, so only the digest can give the
  // change away.
  changedByte[good.find("600") + 1] = '1';
  // In "signed twice" the second signature lacks its first four characters, and the file still has
  // to verify, because only the first element is read. "not Base64" swaps one character for an
  // asterisk and keeps the length.
  const struct {
    const char* label;
    std::string bytes;
    int32_t verified;
  } cases[] = {
      {"unchanged", good, 1},
      {"signed twice", good + "<Sign>" + signature.substr(4) + "</Sign>", 1},
      {"one byte changed", changedByte, 0},
      {"unsigned", text, 0},
      {"empty", "", 0},
      {"empty data", "<Sign>" + signature + "</Sign>", 0},
      {"empty signature", text + "<Sign></Sign>", 0},
      {"close before open", text + "</Sign><Sign>" + signature, 0},
      {"not Base64", text + "<Sign>" + signature.substr(0, 10) + "*" + signature.substr(11) + "</Sign>", 0},
      {"signature of other data", "<QVCreatorData/>\r\n<Sign>" + signature + "</Sign>", 0},
  };
  for (const auto& c : cases) {
    WriteBytes(folder_ / "case.xml", c.bytes);
    EXPECT_EQ(VerifySettingsFile(PathOf("case.xml")), c.verified) << c.label;
  }
  // Signing again appends a second element and leaves the first in charge.
  EXPECT_EQ(SignSettingsFile(PathOf("good.xml")), 1);
  // Only the beginning is compared, because the second signing makes the file longer.
  EXPECT_EQ(ReadBytes(folder_ / "good.xml").substr(0, good.size()), good);
  EXPECT_EQ(VerifySettingsFile(PathOf("good.xml")), 1);
  EXPECT_EQ(VerifySettingsFile(PathOf("missing.xml")), 0);
}

TEST_F(SignedSettingsFile, WithoutASigningKeyNothingIsAppended) {
  const std::string text = "<QVCreatorData/>\r\n";
  WriteBytes(folder_ / "profile.xml", text);
  // No file of this name exists in the test's folder. Signing must then return 0 and leave the
  // settings file byte for byte as it was.
  setenv("KTW_SIGNING_KEY_FILE", (folder_ / "no-key.bin").string().c_str(), 1);
  EXPECT_EQ(SignSettingsFile(PathOf("profile.xml")), 0);
  EXPECT_EQ(ReadBytes(folder_ / "profile.xml"), text);
}
