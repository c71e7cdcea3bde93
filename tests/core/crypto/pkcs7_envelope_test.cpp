/*
 * Checks decryption of PKCS#7 envelopes through the CryptoHookTable entries, using identities and
 * envelopes made with OpenSSL. A typical test makes an identity, installs its certificate with or
 * without the key, wraps the seed in an envelope for it and compares what Decrypt returns. The
 * platform route needs three crypto modules in the system folder, which the fixture links there
 * before each test. VendorLibraryFolder is global state that can divert decryption to vendor
 * libraries, so it is emptied before and after each test.
 */
#include "core/crypto/pkcs7_envelope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/runtime/memory_stream.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/utf16.h"
#include "tests/platform/crypto/openssl_fixture.h"

// Both folders come from tests/core/crypto/CMakeLists.txt; a build that does not set them still
// compiles every test, and the tests that need them fail saying so.
#ifndef KTW_CRYPT_MODULE_DIR
#define KTW_CRYPT_MODULE_DIR ""
#endif
#ifndef KTW_FAKE_VENDOR_DIR
// An empty default reaches MissingFrom, which reports it as not configured, so the build still
// works and the test explains itself.
#define KTW_FAKE_VENDOR_DIR ""
#endif

namespace {

// Empty when every named file is in folder, else what is missing.
std::string MissingFrom(const std::string& folder, std::initializer_list<const char*> names) {
  // Without this check an empty folder would turn each name into a path at the root, such as
  // "/crypt32.so", and the message would mislead.
  if (folder.empty()) return "the folder is not configured";
  std::string missing;
  for (const char* name : names)
    if (!std::filesystem::is_regular_file(folder + "/" + name)) missing += folder + "/" + name + " ";
  return missing;
}

// The content size the public-key handler asks for: a 20-byte seed and 4 permission bytes.
constexpr uint32_t kSeedSize = 24;
// Twenty characters plus four bytes make exactly kSeedSize. None of them is zero, so building the
// string from a literal keeps all 24.
const std::string kSeed = "0123456789abcdefghij\xFF\xFF\xFC\xFF";

// Prepares the system folder and the vendor setting for each test and holds the identities. A
// fatal failure or a skip in SetUp keeps the test body from running, so the bodies can rely on the
// modules being linked.
class Pkcs7EnvelopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "decrypts through the Linux stand-in's system modules (OpenSSL behind crypt32.so), which "
                    "Windows' own crypt32.dll is not";
#endif
    if (!OpenSSLFixture::Available()) GTEST_FAIL() << OpenSSLFixture::kMissing;
    // A symbolic link to a missing target is created without error, so the sources have to be
    // checked before linking. Otherwise the fault would only show later as a failed decryption.
    const std::string missing = MissingFrom(KTW_CRYPT_MODULE_DIR, {"crypt32.so", "advapi32.so", "ncrypt.so"});
    if (!missing.empty())
      GTEST_FAIL() << "system crypto modules (target ktw_crypt_modules, KTW_CRYPT_MODULE_DIR): " << missing;
    VendorLibraryFolder.Empty();
    InstallSystemModules(KTW_CRYPT_MODULE_DIR);
  }
  void TearDown() override {
    VendorLibraryFolder.Empty();
  }

  // Links the crypt32/advapi32/ncrypt modules into the stand-in's system folder.
  void InstallSystemModules(const std::string& from) {
    WCHAR folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // Zero means the call failed and folder was not filled, so it must not be converted.
    ASSERT_GT(length, 0u);
    systemFolder_ = KtwNativePath(folder);
    // An already existing folder is not an error here.
    std::filesystem::create_directories(systemFolder_);
    for (const char* name : {"crypt32.so", "advapi32.so", "ncrypt.so"}) {
      // The error_code overload reports a failure as a test failure naming the module instead of
      // throwing. A name already present in the folder counts as an error too, so the links must
      // not exist beforehand.
      std::error_code error;
      std::filesystem::create_symlink(from + "/" + name, systemFolder_ + "/" + name, error);
      ASSERT_FALSE(error) << name << ": " << error.message();
    }
  }

  // The seed decrypted from envelope, or "<failed>"; the buffer must stay untouched on failure.
  static std::string Decrypt(const std::vector<uint8_t>& envelope, uint32_t capacity = kSeedSize) {
    // The 0xAA fill makes even a partial write visible when a failed call is checked below.
    std::vector<uint8_t> out(capacity, 0xAA);
    // Carries the capacity in and the decrypted length out.
    uint32_t outLength = capacity;
    if (!CryptoHookTable.systemStore(envelope.data(), static_cast<uint32_t>(envelope.size()), out.data(),
                                     outLength)) {
      EXPECT_EQ(outLength, capacity);
      EXPECT_EQ(out, std::vector<uint8_t>(capacity, 0xAA));
      return "<failed>";
    }
    // Only the reported length is returned, so a 32-byte buffer holding 24 bytes still compares
    // equal to kSeed without its 0xAA tail.
    return std::string(out.begin(), out.begin() + outLength);
  }

  OpenSSLFixture fixture_;
  // Kept so that a test can take a module away again after SetUp.
  std::string systemFolder_;
};

}  // namespace

TEST_F(Pkcs7EnvelopeTest, DecryptsWithTheKeyInTheCertificateFolder) {
  ASSERT_TRUE(fixture_.MakeIdentity("owner"));
  ASSERT_TRUE(fixture_.Install("owner", true));
  std::vector<uint8_t> envelope;
  ASSERT_TRUE(fixture_.Envelope(kSeed, {"owner"}, envelope));
  EXPECT_EQ(Decrypt(envelope), kSeed);
  // The entry is the store decryption itself.
  EXPECT_EQ(CryptoHookTable.systemStore, &DecryptEnvelopeWithSystemStore);
}

// The same envelope meets an empty store, then a certificate alone, then certificate and key. The
// damage cases come last, when the key is present, so that only the damage can explain a failure.
TEST_F(Pkcs7EnvelopeTest, FailsCleanlyWithoutTheKeyOrWithDamagedData) {
  ASSERT_TRUE(fixture_.MakeIdentity("owner"));
  std::vector<uint8_t> envelope;
  ASSERT_TRUE(fixture_.Envelope(kSeed, {"owner"}, envelope));
  EXPECT_EQ(Decrypt(envelope), "<failed>");  // empty store
  ASSERT_TRUE(fixture_.Install("owner", false));
  EXPECT_EQ(Decrypt(envelope), "<failed>");  // certificate without its key
  ASSERT_TRUE(fixture_.Install("owner", true));
  // The cuts run from no data at all to a single missing final byte.
  for (size_t keep : {size_t{0}, size_t{2}, size_t{40}, envelope.size() - 20, envelope.size() - 1}) {
    std::vector<uint8_t> cut(envelope.begin(), envelope.begin() + static_cast<long>(keep));
    EXPECT_EQ(Decrypt(cut), "<failed>") << keep;
  }
  std::vector<uint8_t> flipped = envelope;
  flipped[flipped.size() - 5] ^= 0x40;  // inside the encrypted content
  EXPECT_EQ(Decrypt(flipped), "<failed>");
  // The intact envelope still opens, so the refusals above came from the data and left the store
  // usable.
  EXPECT_EQ(Decrypt(envelope), kSeed);
}

// The first recipient has a certificate but no key and the third is not installed, so decryption
// has to get past an unusable match to reach the second.
TEST_F(Pkcs7EnvelopeTest, UsesTheOneRecipientWhoseKeyIsHeld) {
  for (const char* name : {"first", "second", "third"}) ASSERT_TRUE(fixture_.MakeIdentity(name));
  ASSERT_TRUE(fixture_.Install("first", false));
  ASSERT_TRUE(fixture_.Install("second", true));
  std::vector<uint8_t> envelope;
  ASSERT_TRUE(fixture_.Envelope(kSeed, {"first", "second", "third"}, envelope));
  EXPECT_EQ(Decrypt(envelope), kSeed);
}

TEST_F(Pkcs7EnvelopeTest, ContentLargerThanTheBufferFails) {
  ASSERT_TRUE(fixture_.MakeIdentity("owner"));
  ASSERT_TRUE(fixture_.Install("owner", true));
  std::vector<uint8_t> envelope;
  // One extra character makes 25 bytes of content for a 24-byte buffer.
  ASSERT_TRUE(fixture_.Envelope(kSeed + "!", {"owner"}, envelope));
  EXPECT_EQ(Decrypt(envelope), "<failed>");
  // A smaller buffer is never overrun either.
  ASSERT_TRUE(fixture_.Envelope(kSeed, {"owner"}, envelope));
  // Decrypt also verifies that the 16 bytes and the length were left alone.
  EXPECT_EQ(Decrypt(envelope, 16), "<failed>");
  EXPECT_EQ(Decrypt(envelope, 32), kSeed);
}

// Nothing is installed in the certificate store, so the key can come only from the PKCS#12 data.
TEST_F(Pkcs7EnvelopeTest, DecryptsWithAPkcs12CertificateFile) {
  ASSERT_TRUE(fixture_.MakeIdentity("holder"));
  std::string p12;
  ASSERT_TRUE(fixture_.Pkcs12("holder", "open sesame", p12));
  std::vector<uint8_t> envelope;
  ASSERT_TRUE(fixture_.Envelope(kSeed, {"holder"}, envelope));
  CQV_MemoryStream* file =
      CQV_MemoryStream::Create(reinterpret_cast<uint8_t*>(p12.data()), p12.size(), false, nullptr);
  ASSERT_NE(file, nullptr);
  struct Case {
    const char* password;
    bool ok;
  };
  for (const Case& c : {Case{"open sesame", true}, Case{"open sesame!", false}, Case{nullptr, false}}) {
    uint8_t out[kSeedSize] = {};
    // Set again for each case, because the call overwrites it with the decrypted length.
    uint32_t outLength = kSeedSize;
    const bool ok = CryptoHookTable.certificateFile(file, c.password, envelope.data(),
                                                    static_cast<uint32_t>(envelope.size()), out, outLength);
    EXPECT_EQ(ok, c.ok) << (c.password ? c.password : "(null)");
    if (ok) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), outLength), kSeed);
    }
  }
  file->Release();
}

TEST_F(Pkcs7EnvelopeTest, FailsWhenTheSystemModulesAreMissing) {
  ASSERT_TRUE(fixture_.MakeIdentity("owner"));
  ASSERT_TRUE(fixture_.Install("owner", true));
  std::vector<uint8_t> envelope;
  ASSERT_TRUE(fixture_.Envelope(kSeed, {"owner"}, envelope));
  // This removes the link only; the built module it points to stays for the other tests. With the
  // key installed, the missing module is the one reason left for failure.
  std::filesystem::remove(systemFolder_ + "/ncrypt.so");
  EXPECT_EQ(Decrypt(envelope), "<failed>");
}

TEST_F(Pkcs7EnvelopeTest, VendorFolderMustBeAbsoluteAndBelowARoot) {
  struct Case {
    const char16_t* folder;
    bool usable;
  };
  // Refused are the empty string, relative paths, the drive-relative "C:vendor", and bare roots,
  // with a network share counting as a root. A trailing slash on a deeper folder does no harm.
  for (const Case& c :
       {Case{u"", false}, Case{u"vendor", false}, Case{u".\\vendor", false}, Case{u"C:vendor", false},
        Case{u"C:\\", false}, Case{u"/", false}, Case{u"\\\\server\\share", false},
        Case{u"C:\\Program Files\\Vendor", true}, Case{u"/opt/vendor", true}, Case{u"/opt/vendor/", true}}) {
    EXPECT_EQ(IsUsableVendorFolder(CQV_WideStringView(c.folder)), c.usable) << KtwNativePath(c.folder);
  }
  // A folder without both vendor libraries leaves the platform path to do the work.
  ASSERT_TRUE(fixture_.MakeIdentity("owner"));
  ASSERT_TRUE(fixture_.Install("owner", true));
  std::vector<uint8_t> envelope;
  ASSERT_TRUE(fixture_.Envelope(kSeed, {"owner"}, envelope));
  // This path has an acceptable form but does not exist, while "vendor" below already fails the
  // form check. Both must end in platform decryption.
  VendorLibraryFolder = reinterpret_cast<const WCHAR*>(u"/nonexistent/vendor");
  EXPECT_EQ(Decrypt(envelope), kSeed);
  VendorLibraryFolder = reinterpret_cast<const WCHAR*>(u"vendor");
  EXPECT_EQ(Decrypt(envelope), kSeed);
}

TEST_F(Pkcs7EnvelopeTest, VendorLibrariesDecideWhenBothLoad) {
  const std::string missing = MissingFrom(KTW_FAKE_VENDOR_DIR, {"jrsysCryptoDll.so", "jrsysMSCryptoDll.so"});
  ASSERT_TRUE(missing.empty()) << "fake vendor libraries (tests/platform/crypto, KTW_FAKE_VENDOR_DIR): "
                               << missing;
  ASSERT_TRUE(fixture_.MakeIdentity("owner"));
  ASSERT_TRUE(fixture_.Install("owner", true));
  std::vector<uint8_t> envelope;
  ASSERT_TRUE(fixture_.Envelope(kSeed, {"owner"}, envelope));
  const std::u16string folder = KtwUtf8ToUtf16(KTW_FAKE_VENDOR_DIR);
  VendorLibraryFolder = reinterpret_cast<const WCHAR*>(folder.c_str());
  struct Case {
    const char* mode;
    std::string expected;
  };
  // The vendor seed is also 24 bytes long but differs from kSeed, so a result from the platform
  // route could not pass for it.
  for (const Case& c :
       {Case{"ok", "vendor-seed-0123456789ab"}, Case{"fail", "<failed>"}, Case{"long", "<failed>"}}) {
    setenv("KTW_FAKE_VENDOR", c.mode, 1);
    // A failed vendor call is final even though the platform could decrypt.
    EXPECT_EQ(Decrypt(envelope), c.expected) << c.mode;
  }
  // The environment belongs to the whole process. The loop uses EXPECT, so this line is reached
  // even after a mismatch.
  unsetenv("KTW_FAKE_VENDOR");
}
