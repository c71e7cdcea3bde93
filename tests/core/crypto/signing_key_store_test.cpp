/*
 * Tests how the settings signing key is found and loaded: from the path in an environment setting,
 * or from a file beside the running program when that is unset. The build's key pair is used to
 * sign a message and verify it, and files of the wrong size must be refused. The environment is
 * shared by the process, so the fixture clears the setting after each test.
 */
#include "core/crypto/signing_key_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/crypto/rsa.h"
#include "core/runtime/base64.h"

namespace {

// The settings key pair the build made (or was given).
const std::string kSigningKeyFile = KTW_SETTINGS_SIGNING_KEY_FILE;
const std::string kVerifyKeyFile = KTW_SETTINGS_VERIFY_KEY_FILE;

// Binary mode keeps the key bytes unchanged. A file that cannot be opened gives an empty string,
// which the size checks in the callers catch.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream closes on return, so the whole file is on disk before the loader reads it.
void WriteText(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

class SigningKeyStore : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv(kSigningKeyFileSetting); }
};

// The build's private key signs, and the build's verification key (the Base64 text the settings
// store is built with) accepts the signature.
TEST_F(SigningKeyStore, BuildKeySignsWhatTheVerifyKeyAccepts) {
  setenv(kSigningKeyFileSetting, kSigningKeyFile.c_str(), 1);
  CQV_ByteString key;
  ASSERT_TRUE(LoadSettingsSigningKey(key));
  // Five integers, each with 4 length bytes and 64 bytes of data, make 340.
  EXPECT_EQ(key.GetLength(), 340);
  CQV_ByteString verifyKey;
  std::string text = ReadText(kVerifyKeyFile);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // 137 bytes need 46 Base64 groups of four characters, hence 184. Trailing line ends are removed
  // first, as they would spoil this count.
  EXPECT_EQ(text.size(), 184u);
  CQV_Base64Decoder(u'=').Decode(CQV_ByteStringView(text.data(), static_cast<int32_t>(text.size())),
                                 verifyKey);
  ASSERT_EQ(verifyKey.GetLength(), 137);
  const CQV_ByteStringView message("<Profile name=\"Default\"/>");
  CQV_ByteString signature;
  ASSERT_TRUE(RSASign(message, key, signature));
  EXPECT_TRUE(RSAVerify(message, signature, verifyKey));
}

TEST_F(SigningKeyStore, MissingShortOrPaddedFilesAreRefused) {
  const std::string original = ReadText(kSigningKeyFile);
  ASSERT_EQ(original.size(), 340u);
  // mkdtemp replaces the X characters in place, so this must be a writable array.
  char folder[] = "/tmp/ktw_key_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/key.bin";
  // Their sizes are 339, 3, 341 and 0, so one byte too many is refused just like one too few.
  const std::string cases[] = {original.substr(0, 339), original.substr(0, 3),
                               original + std::string(1, '\0'), ""};
  for (const std::string& bytes : cases) {
    WriteText(path, bytes);
    setenv(kSigningKeyFileSetting, path.c_str(), 1);
    // The stale text shows that a failed load empties the key.
    CQV_ByteString key("stale");
    EXPECT_FALSE(LoadSettingsSigningKey(key)) << bytes.size();
    EXPECT_TRUE(key.IsEmpty());
  }
  // With the file gone the same path serves as the missing-file case. It also leaves the folder
  // empty, which rmdir requires.
  unlink(path.c_str());
  setenv(kSigningKeyFileSetting, path.c_str(), 1);
  CQV_ByteString key;
  EXPECT_FALSE(LoadSettingsSigningKey(key));
  rmdir(folder);
}

// Without the setting the key is read beside the running program.
TEST_F(SigningKeyStore, WithoutTheSettingTheFileBesideTheModuleIsRead) {
  unsetenv(kSigningKeyFileSetting);
  char program[4096];
  // readlink does not write a terminating zero, so the string below is built from the returned
  // length.
  const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
  ASSERT_GT(length, 0);
  std::string besides(program, static_cast<size_t>(length));
  besides = besides.substr(0, besides.find_last_of("/\\") + 1) + "settings_signing_key.bin";
  const CQV_WideString path = SigningKeyFilePath();
  EXPECT_EQ(path.UTF8Encode(), CQV_ByteStringView(besides.c_str()));
  // A key file that was already there is neither overwritten nor deleted. The checks before the
  // cleanup are EXPECTs, so a file made here is removed even if loading fails.
  const bool existed = access(besides.c_str(), F_OK) == 0;
  if (!existed) WriteText(besides, ReadText(kSigningKeyFile));
  CQV_ByteString key;
  EXPECT_TRUE(LoadSettingsSigningKey(key));
  EXPECT_EQ(key.GetLength(), 340);
  if (!existed) unlink(besides.c_str());
}

}  // namespace
