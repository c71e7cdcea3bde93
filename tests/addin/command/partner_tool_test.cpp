// The PDF-to-Word partner tool: fetched over https from a loopback server, unpacked without
// leaving its folder, and started only when its signature (made with `openssl cms -sign`) names
// the configured publisher.
#include "addin/command/addin_utilities.h"
#include "addin/command/web_links.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "addin/command/web_requests.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/utf16.h"
#include "services/util/registry_access.h"
#include "tests/support/local_http_server.h"

namespace {

namespace fs = std::filesystem;

// Used as the common name of the test certificate. The launching case holds only while it equals
// the publisher name the tool is configured to accept.
const char kPublisher[] = "Varne Software Co., Ltd.";

#ifdef _WIN32
constexpr const char* kStandInTrust =
    "signs the package for the stand-in's signature check and reads its journal of shell requests: Windows "
    "checks an Authenticode signature and would start the program for real";
#endif

// Works in a private folder with its own registry file and profile root, so the tool finds only
// what a test put there. Skipping in SetUp keeps the bodies from running on Windows, where they
// are also compiled out.
class PartnerTool : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << kStandInTrust;
#else
    // The process id and the test name together give each test its own folder, even when several
    // test programs run at once.
    m_work = fs::temp_directory_path() / ("ktw_partner_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_work);
    fs::create_directories(m_work / "www");
    setenv("KTW_REGISTRY_FILE", (m_work / "registry.txt").string().c_str(), 1);
    setenv("KTW_PROFILE_ROOT", (m_work / "profile").string().c_str(), 1);
    // Must match the folder OpenPdfToWord() uses under the profile root, because the tests place
    // packages there and look for the unpacked files there.
    m_partner = m_work / "profile" / "ProgramData" / "Varne ContentPlatform" / "Partner";
    // The add-on report goes to a closed loopback port: it fails at once.
    SetUserValue(u"AddonActionUrl", "http://127.0.0.1:1/addon/addonActionid?version=");
    KtwClearShellRequests();
    KtwClearMessageBoxJournal();
#endif
  }
  void TearDown() override {
    unsetenv("KTW_TRUST_CA_FILE");
    // GoogleTest calls TearDown even after SetUp has skipped; m_work is then still empty and there
    // is nothing to remove.
    if (!m_work.empty()) fs::remove_all(m_work);
  }
  // Call it only after KTW_REGISTRY_FILE is set, or the value goes to another registry. A failed
  // ASSERT here leaves this helper but not the calling test.
  void SetUserValue(const WCHAR* name, const std::string& value) {
    std::u16string wide = KtwUtf8ToUtf16(value);
    ASSERT_TRUE(RegWriteValue(HKEY_CURRENT_USER, kWebSettingsKey, name, wide.c_str(), REG_SZ));
  }
  // Returns the status from system(), where 0 means the command succeeded. Its output is
  // discarded, so callers have to check the result.
  static int Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
  }
  // A self-signed signer certificate; the trusted one is the stand-in's root.
  void MakeSigner(const std::string& name, const std::string& commonName, bool trusted) {
    const fs::path key = m_work / (name + ".key"), cert = m_work / (name + ".pem");
    // -nodes leaves the key without a passphrase, so later signing needs no input. commonName
    // stands inside single quotes after "/CN=", so it must contain neither a quote nor a slash.
    ASSERT_EQ(Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=" + commonName +
                  "' -keyout '" + key.string() + "' -out '" + cert.string() + "'"),
              0)
        << "openssl is needed";
    // The variable holds one file, so a later trusted signer replaces an earlier one.
    if (trusted) setenv("KTW_TRUST_CA_FILE", cert.string().c_str(), 1);
  }
  // The package: the program, its detached signature (unless signer is empty) and an entry that
  // tries to climb out of the folder.
  fs::path MakePackage(const std::string& signer) {
    const fs::path stage = m_work / "stage";
    // Emptying the folder keeps the signature of an earlier case out of the unsigned package.
    fs::remove_all(stage);
    fs::create_directories(stage);
    std::ofstream(stage / "PDF2Word.exe") << "partner program";
    if (!signer.empty()) {
      // -binary signs the bytes as they are, without converting line ends, and the program itself
      // stays outside the signature file. EXPECT is used because ASSERT cannot leave a function
      // that returns a value.
      EXPECT_EQ(
          Run("openssl cms -sign -binary -nosmimecap -outform DER -in '" + (stage / "PDF2Word.exe").string() +
              "' -signer '" + (m_work / (signer + ".pem")).string() + "' -inkey '" +
              (m_work / (signer + ".key")).string() + "' -out '" + (stage / "PDF2Word.exe.sig").string() +
              "'"),
          0);
    }
    std::ofstream(stage / "evil.txt") << "evil";
    const fs::path zip = m_work / "PDF2Word.zip";
    fs::remove(zip);
    // evil.txt is left out of the general listing and added separately under the name
    // "../../evil.txt", so the archive holds it only under the climbing name.
    EXPECT_EQ(Run("cd '" + stage.string() +
                  "' && /usr/bin/python3 -c \"import zipfile,os,sys; z=zipfile.ZipFile('" + zip.string() +
                  "','w'); [z.write(n) for n in os.listdir('.') if n!='evil.txt']; "
                  "z.write('evil.txt','../../evil.txt'); z.close()\""),
              0);
    return zip;
  }
  fs::path Program() const {
    return m_partner / "PDF2Word" / "PDF2Word.exe";
  }
#ifndef _WIN32
  // Looks for the program name anywhere in the requested file, so the folder in front of it does
  // not matter.
  bool Launched() const {
    for (const KtwShellRequest& request : KtwShellRequests())
      if (KtwUtf16ToUtf8(request.file).find("PDF2Word.exe") != std::string::npos) return true;
    return false;
  }
#endif

  fs::path m_work, m_partner;
};

TEST_F(PartnerTool, PackageIsStartedOnlyWhenItsSignatureNamesThePublisher) {
#ifndef _WIN32  // skipped in SetUp
  MakeSigner("publisher", kPublisher, true);
  // "other" fails on trust alone and "lookalike" on the name alone, which shows that the tool
  // checks both.
  MakeSigner("other", "Somebody Else", false);
  MakeSigner("lookalike", "Somebody Else", true);
  const struct {
    const char* name;
    std::string signer;
    bool launch;
  } cases[] = {
      {"signed by the publisher", "publisher", true},
      {"unsigned", "", false},
      {"signed by an untrusted key", "other", false},
      {"trusted chain, other publisher", "lookalike", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last trusted root stays trusted; the publisher's own root is added back each time.
    setenv("KTW_TRUST_CA_FILE",
           (m_work / (c.signer == "lookalike" ? "lookalike.pem" : "publisher.pem")).string().c_str(), 1);
    // Removes the program unpacked in the previous round, so each case is decided by its own
    // package.
    fs::remove_all(m_partner);
    fs::create_directories(m_partner);
    // The package is put where a download would land, so this test needs no server.
    fs::copy_file(MakePackage(c.signer), m_partner / "PDF2Word.zip");
    KtwClearShellRequests();
    KtwClearMessageBoxJournal();
    OpenPdfToWord();
    EXPECT_EQ(Launched(), c.launch);
    EXPECT_EQ(fs::exists(m_partner / "PDF2Word.zip"), c.launch) << "a package that fails is deleted";
    // A refusal shows exactly one message, and a launch shows none.
    EXPECT_EQ(KtwMessageBoxJournal().size(), c.launch ? 0u : 1u);
    // The climbing entry stays inside the folder, where unzip puts it too.
    EXPECT_TRUE(fs::exists(m_partner / "PDF2Word" / "evil.txt"));
    // The two checks cover both places the entry could climb to. From Partner/PDF2Word,
    // "../../evil.txt" would land beside Partner; from Partner itself, one folder higher.
    EXPECT_FALSE(fs::exists(m_partner.parent_path() / "evil.txt"));
    EXPECT_FALSE(fs::exists(m_partner.parent_path().parent_path() / "evil.txt"));
  }
  // A program already in place is started again without a package.
  KtwClearShellRequests();
  // With the lookalike's root in place the certificate chain is accepted, so a refusal comes down
  // to the publisher name.
  setenv("KTW_TRUST_CA_FILE", (m_work / "lookalike.pem").string().c_str(), 1);
  OpenPdfToWord();
  EXPECT_FALSE(Launched()) << "the last program was signed by somebody else";
#endif
}

TEST_F(PartnerTool, PackageIsDownloadedOverHttpsAndAFailedDownloadIsReported) {
#ifndef _WIN32  // skipped in SetUp
  MakeSigner("publisher", kPublisher, true);
  // The folders below www repeat the path of the package address, since the server serves files
  // from there.
  const fs::path served = m_work / "www" / "pdf2doc" / "update" / "MSoffice";
  fs::create_directories(served);
  fs::copy_file(MakePackage("publisher"), served / "PDF2Word.zip");
  CLocalHttpServer server(CLocalHttpServer::kTls, m_work / "www", m_work / "server");
  ASSERT_TRUE(server.ok()) << server.error();
  const struct {
    const char* name;
    std::string url;
    bool launch;
  } cases[] = {
      {"https", server.Base("https") + "/pdf2doc/update/MSoffice/PDF2Word.zip", true},
      {"plain http is refused", server.Base("http") + "/pdf2doc/update/MSoffice/PDF2Word.zip", false},
      {"missing package", server.Base("https") + "/nothing.zip", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Here the folder is not created again, so the tool has to fetch the package and make the
    // folder itself.
    fs::remove_all(m_partner);
    SetUserValue(kPartnerPackageUrlSetting, c.url);
    KtwClearShellRequests();
    KtwClearMessageBoxJournal();
    OpenPdfToWord();
    EXPECT_EQ(Launched(), c.launch);
    // ASSERT, not EXPECT, because the first journal entry is read next and would not exist if no
    // message had been shown.
    ASSERT_EQ(KtwMessageBoxJournal().size(), c.launch ? 0u : 1u);
    if (!c.launch) {
      EXPECT_NE(KtwUtf16ToUtf8(KtwMessageBoxJournal()[0].text).find("网络异常"), std::string::npos);
    }
  }
#endif
}

TEST_F(PartnerTool, NoAddressWithAnAccessTokenReachesTheShell) {
#ifndef _WIN32  // skipped in SetUp
  // The token appears once after another parameter and once as the only one, so removing it must
  // work in both positions.
  for (const char16_t* url : {u"https://docs.example/home?doc=1&access-token=tok-secret",
                              u"https://docs.example/messages?access-token=tok-secret"}) {
    OpenUrl(nullptr, url, 1, 0);
  }
  OpenTranslate();
  OpenWebsiteLink(u"PurchaseNow");
  auto requests = KtwShellRequests();
  // Two calls of OpenUrl plus one each for the translation page and the purchase link make four,
  // in call order; the last check relies on index 3 being the purchase link.
  ASSERT_EQ(requests.size(), 4u);
  for (const KtwShellRequest& request : requests) {
    // File and parameters are joined because an address could reach the shell in either of them.
    EXPECT_EQ(KtwUtf16ToUtf8(request.file + request.parameters).find("tok-secret"), std::string::npos);
  }
  EXPECT_NE(KtwUtf16ToUtf8(requests[3].file).find("title=store&product="), std::string::npos)
      << KtwUtf16ToUtf8(requests[3].file);
#endif
}

}  // namespace
