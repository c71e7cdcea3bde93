// The code-signature check and URLMon's downloads of the Windows side, against Wine's wintrust
// and urlmon, in a folder of the temporary folder. Signed files are made by outside tools on the
// Linux host (openssl, osslsigncode).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win32/file_api.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/path_api.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/trust_verify.h"
#include "platform/win32/utf16.h"
#include "platform/win32/wininet.h"

namespace {

const char16_t kPublisher[] = u"Ktw Test Publisher";

std::string Narrow(const std::u16string& text) {
  return KtwUtf16ToUtf8(std::u16string_view(text));
}

std::string ReadAll(const std::u16string& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::u16string& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool Exists(const std::u16string& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// "Z:\a\b c" as a file: address.
std::u16string FileUrl(const std::u16string& path) {
  std::u16string url = u"file:///";
  for (char16_t c : path)
    url += c == u'\\' ? std::u16string(u"/") : c == u' ' ? u"%20" : std::u16string(1, c);
  return url;
}

class WindowsTrustAndDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    char16_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    root_ = std::u16string(temp) + u"ktw-trust-" +
            std::u16string(1, static_cast<char16_t>(u'a' + GetCurrentProcessId() % 26));
    RemoveTree();
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, root_.c_str(), nullptr), ERROR_SUCCESS);
  }
  void TearDown() override { RemoveTree(); }
  void RemoveTree() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(root_), ignored);
  }

  // A small PE file of the build (zlib's DLL beside this program), copied into the folder.
  std::u16string UnsignedProgram() {
    char16_t self[MAX_PATH] = {};
    EXPECT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::u16string folder(self);
    folder.resize(folder.find_last_of(u'\\'));
    const std::u16string copy = root_ + u"\\plain.dll";
    WriteAll(copy, ReadAll(folder + u"\\zlib1.dll"));
    EXPECT_GT(ReadAll(copy).size(), 4096u);
    return copy;
  }

  // The program signed by a self-made certificate of kPublisher, which no store trusts.
  std::u16string SignedProgram() {
    const std::u16string plain = UnsignedProgram();
    const std::u16string signedCopy = root_ + u"\\signed.dll";
    const std::string folder = Narrow(root_);
    const std::string command =
        "command -v osslsigncode >/dev/null && cd '" + folder +
        "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem "
        "-days 2 -subj '/CN=" +
        Narrow(kPublisher) +
        "' >/dev/null 2>&1 && osslsigncode sign -certs cert.pem -key key.pem -h sha256 "
        "-in plain.dll -out signed.dll >/dev/null";
    if (std::system(command.c_str()) != 0 || !Exists(signedCopy))
      ADD_FAILURE()
          << "signing a test file needs openssl and osslsigncode: apt-get install openssl osslsigncode";
    return signedCopy;
  }

  std::u16string root_;
};

TEST_F(WindowsTrustAndDownload, FilesWithoutSignatureHaveNoTrustAndNoSigner) {
  WriteAll(root_ + u"\\note.txt", "plain text");
  const std::u16string cases[] = {root_ + u"\\missing.exe", root_ + u"\\note.txt", UnsignedProgram(), u""};
  for (const std::u16string& path : cases) {
    std::u16string signer = u"stale";
    EXPECT_EQ(KtwVerifyPublisherTrust(path.c_str(), kPublisher, &signer), TRUST_E_NOSIGNATURE)
        << Narrow(path);
    EXPECT_TRUE(signer.empty()) << Narrow(path);
  }
  EXPECT_EQ(KtwVerifyPublisherTrust(nullptr, kPublisher, nullptr), TRUST_E_NOSIGNATURE);
}

TEST_F(WindowsTrustAndDownload, SignatureOfAnUntrustedRootIsRefusedButNamesItsSigner) {
  const std::u16string program = SignedProgram();
  std::u16string signer;
  EXPECT_EQ(KtwVerifyPublisherTrust(program.c_str(), kPublisher, &signer), CERT_E_UNTRUSTEDROOT);
  EXPECT_EQ(signer, kPublisher);
  // No publisher expected: still refused.
  EXPECT_NE(KtwVerifyPublisherTrust(program.c_str(), u"", nullptr), 0);
}

TEST_F(WindowsTrustAndDownload, SignedFileChangedAfterSigningIsRefused) {
  const std::u16string program = SignedProgram();
  std::string bytes = ReadAll(program);
  ASSERT_GT(bytes.size(), 4096u);
  bytes[bytes.size() / 3] = static_cast<char>(bytes[bytes.size() / 3] ^ 0x5A);
  WriteAll(program, bytes);
  std::u16string signer;
  EXPECT_EQ(KtwVerifyPublisherTrust(program.c_str(), kPublisher, &signer), TRUST_E_BAD_DIGEST);
}

TEST_F(WindowsTrustAndDownload, DownloadReplacesTheFileOnlyWhenTheTransferIsWhole) {
  const std::u16string source = root_ + u"\\source file.bin";
  std::string bytes(70000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  WriteAll(source, bytes);
  const std::u16string target = root_ + u"\\target.bin";
  WriteAll(target, "old");

  EXPECT_EQ(URLDownloadToFileW(nullptr, FileUrl(source).c_str(), target.c_str(), 0, nullptr), S_OK);
  EXPECT_EQ(ReadAll(target), bytes);
  EXPECT_FALSE(Exists(target + u".part"));

  // A failed transfer leaves the earlier file as it was and nothing beside it.
  WriteAll(target, "old");
  EXPECT_EQ(
      URLDownloadToFileW(nullptr, FileUrl(root_ + u"\\missing.bin").c_str(), target.c_str(), 0, nullptr),
      E_FAIL);
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_FALSE(Exists(target + u".part"));
  const std::u16string fresh = root_ + u"\\fresh.bin";
  EXPECT_EQ(URLDownloadToFileW(nullptr, u"http://127.0.0.1:1/none", fresh.c_str(), 0, nullptr), E_FAIL);
  EXPECT_FALSE(Exists(fresh));
  EXPECT_FALSE(Exists(fresh + u".part"));

  EXPECT_EQ(URLDownloadToFileW(nullptr, nullptr, target.c_str(), 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(URLDownloadToFileW(nullptr, FileUrl(source).c_str(), nullptr, 0, nullptr), E_INVALIDARG);
}

TEST_F(WindowsTrustAndDownload, DownloadOfAnErrorStatusLeavesNoFile) {
  const std::u16string portFile = root_ + u"\\port";
  const std::string command = "/usr/bin/python3 '" KTW_SOURCE_DIR
                              "/tests/platform/win32/windows/status_server.py' '" +
                              Narrow(portFile) + "' 60 >/dev/null 2>&1 &";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string port;
  for (int i = 0; i < 200 && port.empty(); ++i) {
    port = ReadAll(portFile);
    if (port.empty()) Sleep(50);
  }
  ASSERT_FALSE(port.empty()) << "the test server did not start (python3)";
  const std::u16string base = u"http://127.0.0.1:" + KtwUtf8ToUtf16(port);
  const std::u16string target = root_ + u"\\page.html";

  EXPECT_EQ(URLDownloadToFileW(nullptr, (base + u"/missing").c_str(), target.c_str(), 0, nullptr), E_FAIL);
  EXPECT_FALSE(Exists(target));
  EXPECT_FALSE(Exists(target + u".part"));
  EXPECT_EQ(URLDownloadToFileW(nullptr, (base + u"/ok").c_str(), target.c_str(), 0, nullptr), S_OK);
  EXPECT_EQ(ReadAll(target).size(), 8000u);
}

}  // namespace
