#include "cloud/device_info.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "cloud_test_support.h"
#include "platform/win32/system_info.h"

using namespace OstrelPDF;
using cloud_test::RunCommand;
using cloud_test::RunPython;
using cloud_test::Utf8;

namespace {

std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += kHex[c >> 4];
    text += kHex[c & 15];
  }
  return text;
}

std::string Std(const CQV_ByteString& text) {
  return std::string(text.c_str(), static_cast<size_t>(text.GetLength()));
}

bool HaveOpenssl() {
  return RunCommand("command -v openssl").find("openssl") != std::string::npos;
}

}  // namespace

TEST(DeviceInfo, WindowsVersionNameFollowsVersionTable) {
  struct Case {
    DWORD platform, major, minor;
    BYTE product;
    int r2;
    const char* name;
  } cases[] = {
      {VER_PLATFORM_WIN32_NT, 10, 0, VER_NT_WORKSTATION, 0, "Windows 10"},
      {VER_PLATFORM_WIN32_NT, 6, 3, VER_NT_WORKSTATION, 0, "Windows 8.1"},
      {VER_PLATFORM_WIN32_NT, 6, 3, VER_NT_SERVER, 0, ""},
      {VER_PLATFORM_WIN32_NT, 6, 2, VER_NT_SERVER, 0, "Windows Server 2012"},
      {VER_PLATFORM_WIN32_NT, 6, 1, VER_NT_WORKSTATION, 0, "Windows 7"},
      {VER_PLATFORM_WIN32_NT, 6, 1, VER_NT_DOMAIN_CONTROLLER, 0, "Windows Server 2008 R2"},
      {VER_PLATFORM_WIN32_NT, 6, 0, VER_NT_SERVER, 0, "Windows Server 2008"},
      {VER_PLATFORM_WIN32_NT, 5, 2, VER_NT_SERVER, 1, "Windows Server 2003 R2"},
      {VER_PLATFORM_WIN32_NT, 5, 2, VER_NT_SERVER, 0, "Windows Server 2003"},
      {VER_PLATFORM_WIN32_NT, 5, 1, VER_NT_WORKSTATION, 0, "Windows XP"},
      {VER_PLATFORM_WIN32_NT, 4, 0, VER_NT_WORKSTATION, 0, "WindowNT"},
      {VER_PLATFORM_WIN32_NT, 11, 0, VER_NT_WORKSTATION, 0, ""},
      {1, 10, 0, VER_NT_WORKSTATION, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8(WindowsVersionNameFor(c.platform, c.major, c.minor, c.product, c.r2)), c.name)
        << c.major << "." << c.minor << " product " << int(c.product);
#ifdef _WIN32
  GTEST_SKIP() << "the machine's own version is Windows' (KTW_WINDOWS_VERSION describes the stand-in's)";
#endif
  setenv("KTW_WINDOWS_VERSION", "6.3.3", 1);
  EXPECT_EQ(Utf8(WindowsVersionName()), "");
  unsetenv("KTW_WINDOWS_VERSION");
  EXPECT_EQ(Utf8(WindowsVersionName()), "Windows 10");
}

TEST(DeviceInfo, BiosManufacturerIsFirstNonEmptyRecord) {
#ifdef _WIN32
  GTEST_SKIP() << "the firmware records are WMI's (KTW_BIOS_MAKERS describes the stand-in's)";
#endif
  setenv("KTW_BIOS_MAKERS", "|Second Maker|Third", 1);
  EXPECT_EQ(Utf8(BiosManufacturer()), "Second Maker");
  setenv("KTW_BIOS_MAKERS", "", 1);
  EXPECT_EQ(Utf8(BiosManufacturer()), "");
  unsetenv("KTW_BIOS_MAKERS");
}

TEST(DeviceInfo, DeviceTextNamesComputerModelAdaptersAndSystem) {
#ifdef _WIN32
  GTEST_SKIP()
      << "the machine is Windows' own (KTW_COMPUTER_NAME and KTW_BIOS_MAKERS describe the stand-in's)";
#endif
  setenv("KTW_COMPUTER_NAME", "DESK7", 1);
  setenv("KTW_BIOS_MAKERS", "Acme Firmware", 1);
  const std::string text = Std(DeviceInfoText());
  unsetenv("KTW_COMPUTER_NAME");
  unsetenv("KTW_BIOS_MAKERS");
  const std::string head = "deviceName:DESK7 - PC;deviceModel:Acme Firmware;mac:";
  const std::string tail = ";os:Windows 10;";
  ASSERT_EQ(text.rfind(head, 0), 0u) << text;
  ASSERT_GE(text.size(), head.size() + tail.size());
  ASSERT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  // Adapters: "XX-XX-XX-XX-XX-XX" joined by "|".
  const std::string mac = text.substr(head.size(), text.size() - head.size() - tail.size());
  for (size_t i = 0; i < mac.size(); ++i) {
    const size_t at = i % 18;
    if (at == 17)
      EXPECT_EQ(mac[i], '|') << mac;
    else if (at % 3 == 2)
      EXPECT_EQ(mac[i], '-') << mac;
    else
      EXPECT_TRUE(isdigit(static_cast<unsigned char>(mac[i])) || (mac[i] >= 'A' && mac[i] <= 'F')) << mac;
  }
  EXPECT_TRUE(mac.empty() || mac.size() % 18 == 17) << mac;
}

TEST(DeviceInfo, DeviceCipherMatchesOpensslAndRoundTrips) {
  if (!HaveOpenssl()) FAIL() << "openssl is missing: install openssl";
  const std::string key = "deviceName:DESK7 - PC;deviceModel:Acme;mac:;os:Windows 10;";
  // The vector comes from the setting; absent or empty gives the default.
  for (const char* setting : {static_cast<const char*>(nullptr), "", "0123456789abcdef"}) {
    cloud_test::SetCloudSetting(u"DeviceCipherIV", setting);
    const std::string iv = setting && *setting ? setting : kDefaultDeviceCipherIV;
    for (const std::string& data : {std::string(32, 'A'), std::string("{\"appId\":\"x\"}"), std::string()}) {
      const std::string cipher = Std(EncryptForDevice(CQV_ByteStringView(data.data(), int32_t(data.size())),
                                                      CQV_ByteStringView(key.c_str())));
      // The data filled with zeros up to the next multiple of 16 above its length.
      std::string padded = data;
      padded.append(16 - data.size() % 16, '\0');
      cloud_test::WriteFile(cloud_test::TestRoot() + "/plain.bin", padded);
      const std::string expected =
          RunCommand("openssl enc -aes-256-cbc -nopad -base64 -A -K " + Hex(key.substr(0, 32)) + " -iv " +
                     Hex(iv) + " -in " + cloud_test::TestRoot() + "/plain.bin");
      EXPECT_EQ(cipher, expected) << iv;
      const std::string plain =
          Std(DecryptForDevice(CQV_ByteStringView(cipher.c_str()), CQV_ByteStringView(key.c_str())));
      EXPECT_EQ(plain, padded) << iv;
    }
  }
  cloud_test::SetCloudSetting(u"DeviceCipherIV", nullptr);
  // 32 bytes of data become three blocks, the last one all zero fill.
  const std::string data(32, 'A');
  const CQV_ByteString cipher =
      EncryptForDevice(CQV_ByteStringView(data.c_str()), CQV_ByteStringView(key.c_str()));
  EXPECT_EQ(Base64Decode(cipher.AsView()).GetLength(), 48);
}

TEST(DeviceInfo, MalformedCipherVectorSettingMakesTheCipherFail) {
  const CQV_ByteStringView key("deviceName:x;deviceModel:;mac:;os:;0123456789");
  const CQV_ByteString cipher = EncryptForDevice(CQV_ByteStringView("data"), key);
  ASSERT_FALSE(cipher.IsEmpty());
  for (const char* setting : {"short", "0123456789abcdef0", "0123456789abcd\xc3\xa9"}) {
    cloud_test::SetCloudSetting(u"DeviceCipherIV", setting);
    EXPECT_TRUE(EncryptForDevice(CQV_ByteStringView("data"), key).IsEmpty()) << setting;
    EXPECT_TRUE(DecryptForDevice(cipher.AsView(), key).IsEmpty()) << setting;
  }
  cloud_test::SetCloudSetting(u"DeviceCipherIV", nullptr);
}

TEST(DeviceInfo, DamagedCipherTextGivesEmptyResult) {
  const CQV_ByteStringView key("deviceName:x;deviceModel:;mac:;os:;0123456789");
  for (const char* text : {"", "not base64 at all!", "QUJD", "AAAA====", "%%%%"})
    EXPECT_TRUE(DecryptForDevice(CQV_ByteStringView(text), key).IsEmpty()) << text;
}

TEST(DeviceInfo, ServiceSignatureCheckAgreesWithPythonRsa) {
  // A 1024-bit key from openssl; python3 signs SHA-1 of the message as the service does (the
  // digest raised to d) and writes the public key in the length-prefixed form.
  if (!HaveOpenssl()) FAIL() << "openssl is missing: install openssl";
  const std::string keyFile = cloud_test::TestRoot() + "/service_key.pem";
  RunCommand("openssl genrsa -out " + keyFile + " 1024 2>/dev/null");
  const std::string out = RunPython(R"(
import base64, hashlib, re, subprocess
text = subprocess.run(['openssl', 'rsa', '-in', ')" +
                                    keyFile +
                                    R"(', '-noout', '-text'], capture_output=True, text=True).stdout
def field(name):
    m = re.search(name + r':\s*\n((?:\s+[0-9a-f:]+\n)+)', text)
    return int(m.group(1).replace(':', '').replace(' ', '').replace('\n', ''), 16)
n = field('modulus'); d = field('privateExponent'); e = 65537
def blob(x):
    b = x.to_bytes((x.bit_length() + 7) // 8, 'big')
    return len(b).to_bytes(4, 'big') + b
sig = pow(int.from_bytes(hashlib.sha1(b'app-7f3a').digest(), 'big'), d, n)
print(base64.b64encode(blob(n) + blob(e)).decode())
print(base64.b64encode(sig.to_bytes((sig.bit_length() + 7) // 8, 'big')).decode())
)");
  const size_t newline = out.find('\n');
  ASSERT_NE(newline, std::string::npos) << out;
  const std::string publicKey = out.substr(0, newline);
  const std::string signature = out.substr(newline + 1, out.find('\n', newline + 1) - newline - 1);
  // The key comes from the setting; without it the default key does not know this signer.
  cloud_test::SetCloudSetting(u"ServicePublicKey", publicKey.c_str());
  EXPECT_TRUE(VerifyServiceSignature(CQV_ByteStringView("app-7f3a"), CQV_ByteStringView(signature.c_str())));
  EXPECT_FALSE(VerifyServiceSignature(CQV_ByteStringView("app-7f3b"), CQV_ByteStringView(signature.c_str())));
  EXPECT_FALSE(VerifyServiceSignature(CQV_ByteStringView("app-7f3a"), CQV_ByteStringView("!!")));
  cloud_test::SetCloudSetting(u"ServicePublicKey", nullptr);
  EXPECT_FALSE(VerifyServiceSignature(CQV_ByteStringView("app-7f3a"), CQV_ByteStringView(signature.c_str())));
}

TEST(DeviceInfo, FoldersAreFoundWithTrailingSeparatorAndMadeAsChain) {
  const std::string base = cloud_test::TestRoot() + "/chain";
  const CQV_WideString deep = CQV_WideString::FromUTF8((base + "\\one/two\\three").c_str());
  EXPECT_FALSE(FolderExists(deep));
  EXPECT_TRUE(CreateFolderChain(deep));
  EXPECT_TRUE(FolderExists(CQV_WideString::FromUTF8((base + "/one/two/three\\").c_str())));
  EXPECT_TRUE(PathExists(CQV_WideString::FromUTF8((base + "/one").c_str())));
  const std::string longPath = base + "/" + std::string(300, 'x');
  EXPECT_FALSE(CreateFolderChain(CQV_WideString::FromUTF8(longPath.c_str())));
  const CQV_WideString file =
      ServiceFolderFile(CQV_WideString(u"Varne CorvanePDF"), CQV_WideString(u"cDocID.host"));
  EXPECT_NE(Utf8(file).find("Varne Software\\Varne CorvanePDF\\OstrelPDF\\cDocID.host"), std::string::npos);
  EXPECT_TRUE(FolderExists(file.Left(file.GetLength() - 12)));
}

TEST(DeviceInfo, SeededKeyPairAndValueWrappersRoundTrip) {
  CQV_ByteString publicKey, privateKey;
  ASSERT_TRUE(GenerateDeviceKeyPair(CQV_ByteStringView("00-11-22-33-44-55"), publicKey, privateKey));
  const CQV_ByteString sealed = EncryptWithPublicKey(CQV_ByteStringView("secret text"), publicKey.AsView());
  EXPECT_EQ(Std(DecryptWithPrivateKey(sealed.AsView(), privateKey.AsView())), "secret text");
  EXPECT_TRUE(
      EncryptWithPublicKey(CQV_ByteStringView(std::string(200, 'x').c_str()), publicKey.AsView()).IsEmpty());
  uint8_t value[32], back[32] = {};
  for (int i = 0; i < 32; ++i) value[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(DecodeValue32(EncodeValue32(value).AsView(), back));
  EXPECT_EQ(0, memcmp(value, back, 32));
  EXPECT_FALSE(DecodeValue32(CQV_ByteStringView("QUJD"), back));
  EXPECT_EQ(Std(JoinWithAt(CQV_ByteStringView("a"), CQV_ByteStringView("b"))), "a@b");
}
