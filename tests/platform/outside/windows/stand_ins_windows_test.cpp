// The outside stand-ins as the Windows DLLs the add-in loads: each is loaded by its file name
// through the platform layer and answers through its exports by name, as it does on Linux.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/outside/converter_interface.h"
#include "platform/outside/printer/printer_setup.h"
#include "platform/outside/printer_plugin_interface.h"
#include "platform/outside/rms/protected_document.h"
#include "platform/outside/rms_encryption_interface.h"
#include "platform/outside/service_exports.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/printers.h"
#include "platform/win32/simple_mapi.h"
#include "platform/win32/utf16.h"

namespace {

namespace fs = std::filesystem;

// A path of the Linux build folder as Windows programs under Wine know it (drive Z: is the
// Unix root).
std::u16string WindowsPath(const std::string& unixPath) {
  std::u16string path = u"Z:" + KtwUtf8ToUtf16(unixPath);
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  return path;
}

std::string Narrow(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder of the test's own under the temporary folder.
fs::path Folder(const char* name) {
  const fs::path folder = fs::temp_directory_path() / "ktw-stand-ins" / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// A small PDF that qpdf writes.
fs::path SmallPdf(const fs::path& folder) {
  const fs::path pdf = folder / "small.pdf";
  if (std::system(("qpdf --empty '" + Narrow(pdf) + "'").c_str()) != 0)
    ADD_FAILURE() << "qpdf is missing: apt-get install -y qpdf";
  return pdf;
}

class Library {
 public:
  explicit Library(const std::string& unixPath) : m_Module(LoadLibraryW(WindowsPath(unixPath).c_str())) {}
  ~Library() {
    if (m_Module) FreeLibrary(m_Module);
  }
  bool Loaded() const { return m_Module != nullptr; }
  template <typename Function>
  Function Find(const char* name) const {
    return reinterpret_cast<Function>(GetProcAddress(m_Module, name));
  }

 private:
  HMODULE m_Module;
};

TEST(StandInsWindows, MapiStandInPutsTheSentMailIntoTheOutbox) {
  const fs::path outbox = Folder("outbox");
  ASSERT_EQ(_putenv_s("KTW_MAPI_OUTBOX", Narrow(outbox).c_str()), 0);
  const fs::path attachment = Folder("mail") / "book.pdf";
  std::ofstream(attachment, std::ios::binary) << "%PDF-1.7 attachment";
  Library mapi(KTW_MAPI_LIBRARY);
  ASSERT_TRUE(mapi.Loaded()) << KtwLastLoadError();
  auto send = mapi.Find<LPMAPISENDMAIL>("MAPISendMail");
  ASSERT_NE(send, nullptr);

  std::string path = Narrow(attachment), address = "reader@example.com";
  std::string subject = "Quarterly book", note = "See the attachment.", name = "book.pdf";
  MapiRecipDesc recipient = {};
  recipient.lpszAddress = address.data();
  MapiFileDesc file = {};
  file.lpszPathName = path.data();
  file.lpszFileName = name.data();
  MapiMessage message = {};
  message.lpszSubject = subject.data();
  message.lpszNoteText = note.data();
  message.nRecipCount = 1;
  message.lpRecips = &recipient;
  message.nFileCount = 1;
  message.lpFiles = &file;
  ASSERT_EQ(send(0, 0, &message, 0, 0), SUCCESS_SUCCESS);

  std::string mail;
  for (const fs::directory_entry& entry : fs::directory_iterator(outbox)) {
    EXPECT_EQ(entry.path().extension(), ".eml");
    mail = ReadAll(entry.path());
  }
  EXPECT_NE(mail.find("Subject: Quarterly book\r\n"), std::string::npos) << mail;
  EXPECT_NE(mail.find("To: reader@example.com\r\n"), std::string::npos);
  EXPECT_NE(mail.find("filename=\"book.pdf\""), std::string::npos);
  // "%PDF-1.7 attachment" in base64
  EXPECT_NE(mail.find("JVBERi0xLjcgYXR0YWNobWVudA=="), std::string::npos);

  file.lpszPathName = address.data();  // no such file
  EXPECT_EQ(send(0, 0, &message, 0, 0), MAPI_E_ATTACHMENT_NOT_FOUND);
  _putenv_s("KTW_MAPI_OUTBOX", "");
}

TEST(StandInsWindows, RmsStandInProtectsAndTheContentReadsBack) {
  const fs::path folder = Folder("rms");
  const fs::path pdf = SmallPdf(folder);
  const fs::path wrapper = folder / "wrapper.pdf";
  fs::copy_file(pdf, wrapper);
  const std::string original = ReadAll(pdf);
  std::ofstream(folder / "key", std::ios::binary) << "stand-in key material";
  const fs::path script = folder / "script.json";
  std::string keyFile = Narrow(folder / "key");
  for (char& c : keyFile)
    if (c == '\\') c = '/';
  std::ofstream(script) << R"({"issuers": [{"name": "Contoso", "templates": ["Confidential"]}], "keyFile": ")"
                        << keyFile << "\"}";
  ASSERT_EQ(_putenv_s("KTW_RMS_SCRIPT", Narrow(script).c_str()), 0);

  Library rms(KTW_RMS_LIBRARY);
  ASSERT_TRUE(rms.Loaded()) << KtwLastLoadError();
  auto available = rms.Find<PFN_CheckRMSIsAvailable>("CheckRMSIsAvailable");
  auto issuers = rms.Find<PFN_GetIssuerCount>("GetIssuerCount");
  auto issuer = rms.Find<PFN_GetIssuer>("GetIssuer");
  auto mode = rms.Find<PFN_SetProtectionMode>("SetProtectionMode");
  auto setWrapper = rms.Find<PFN_SetWrapperPath>("SetWrapperPath");
  auto encrypt = rms.Find<PFN_RMSEncrypt>("RMSEncrypt");
  ASSERT_TRUE(available && issuers && issuer && mode && setWrapper && encrypt);
  EXPECT_EQ(available(u"C:\\VPDFRMS.dll", 1, nullptr, 1) & 0xFF, 1);
  int32_t count = 0;
  ASSERT_EQ(issuers(1, nullptr, &count), 1);
  ASSERT_EQ(count, 1);
  const WCHAR* issuerName = nullptr;
  ASSERT_EQ(issuer(0, nullptr, &issuerName), 1);
  EXPECT_EQ(std::u16string(issuerName), u"Contoso");

  mode(1);
  setWrapper(KtwUtf8ToUtf16(Narrow(wrapper)).c_str());
  WCHAR output[kRmsOutputPathLength] = {};
  KtwCopyWide(output, kRmsOutputPathLength, KtwUtf8ToUtf16(Narrow(pdf)));
  ASSERT_EQ(encrypt(u"Contoso", 0, u"Confidential", 0, 0, output, nullptr), 1);
  EXPECT_EQ(std::system(("qpdf --check '" + Narrow(pdf) + "' > /dev/null").c_str()), 0);

  std::string content, why;
  RmsSeal seal;
  ASSERT_TRUE(OpenProtectedDocument(Narrow(pdf), keyFile, content, seal, why)) << why;
  EXPECT_EQ(content, original);
  EXPECT_EQ(seal.issuer, "Contoso");
  EXPECT_EQ(seal.templateName, "Confidential");
  _putenv_s("KTW_RMS_SCRIPT", "");
}

std::atomic<int> g_SignedIn{0};
std::u16string g_SignedInUser;

void OnFinish(const LoginUserInfo* user, const char*, intptr_t, intptr_t) {
  if (user) g_SignedInUser = user->wsUserid;
  g_SignedIn = user ? 1 : -1;
}

TEST(StandInsWindows, LoginStandInReportsTheScriptedUserFromItsThread) {
  const fs::path script = Folder("login") / "script.json";
  std::ofstream(script) << R"({"user": {"id": "u-17", "token": "t", "email": "a@example.com"}})";
  ASSERT_EQ(_putenv_s("KTW_CLOUD_SCRIPT", Narrow(script).c_str()), 0);
  Library login(KTW_LOGIN_LIBRARY);
  ASSERT_TRUE(login.Loaded()) << KtwLastLoadError();
  auto init = login.Find<QNR_InitLoginDLL_Func>("QNR_InitLoginDLL");
  auto autoLogin = login.Find<QNR_AutoLoginAsync_Func>("QNR_AutoLoginAsync");
  auto release = login.Find<QNR_ReleaseLoginDLL_Func>("QNR_ReleaseLoginDLL");
  ASSERT_TRUE(init && autoLogin && release);
  QNR_LoginEnv env;
  env.wsProductName = u"Stand-in test";
  EXPECT_EQ(init(&env), 1);
  ASSERT_EQ(autoLogin(&OnFinish, nullptr), 0);
  for (int waited = 0; waited < 10000 && g_SignedIn == 0; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(g_SignedIn, 1);
  EXPECT_EQ(g_SignedInUser, u"u-17");
  release();
  _putenv_s("KTW_CLOUD_SCRIPT", "");
}

// What the command prints, or empty when it fails.
std::string Output(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  if (pclose(pipe) != 0) output.clear();
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

// The appCheck member of the service's JSON answer.
std::string AppCheck(const std::string& answer) {
  const std::string key = "\"appCheck\":\"";
  const size_t at = answer.find(key);
  if (at == std::string::npos) return std::string();
  const size_t start = at + key.size();
  return answer.substr(start, answer.find('"', start) - start);
}

TEST(StandInsWindows, CloudStandInSignsTheApplicationIdAsOpenSslDoes) {
  const fs::path folder = Folder("cloud");
  const fs::path script = folder / "script.json";
  ASSERT_EQ(_putenv_s("KTW_CLOUD_SCRIPT", Narrow(script).c_str()), 0);
  Library cloud(KTW_CLOUD_LIBRARY);
  ASSERT_TRUE(cloud.Loaded()) << KtwLastLoadError();
  auto loadAppId = cloud.Find<QNR_LoadcAppID_Func>("QNR_LoadcAppID");
  auto release = cloud.Find<QNR_ReleaseBuffer_Func>("QNR_ReleaseBuffer");
  ASSERT_TRUE(loadAppId && release);
  auto answer = [&] {
    QNR_AppIDRequest request = {};
    char* text = nullptr;
    EXPECT_EQ(loadAppId(request, &text), 0);
    std::string copy = text ? text : "";
    release(text);
    return copy;
  };
  std::ofstream(script) << R"({"appId": "app-0042"})";
  const std::string own = AppCheck(answer());
  // The raw private operation (a decryption without padding) on the zero-filled SHA-1 digest,
  // by OpenSSL with the same key.
  const std::string block = Narrow(folder / "block.bin");
  const std::string expected = Output(
      "{ head -c 108 /dev/zero; printf app-0042 | openssl dgst -sha1 -binary; } > '" + block +
      "' && openssl pkeyutl -decrypt -pkeyopt rsa_padding_mode:none -inkey '" KTW_SERVICE_SIGNING_KEY_FILE
      "' -in '" +
      block +
      "' | /usr/bin/python3 -c 'import base64,sys; "
      "print(base64.b64encode(sys.stdin.buffer.read().lstrip(b\"\\0\")).decode())'");
  ASSERT_FALSE(expected.empty()) << "openssl and python3 are needed: apt-get install -y openssl python3";
  EXPECT_EQ(own, expected);

  std::ofstream(script, std::ios::trunc) << R"({"appId": "app-0042", "foreignSigner": true})";
  const std::string foreign = AppCheck(answer());
  EXPECT_FALSE(foreign.empty());
  EXPECT_NE(foreign, own);
  _putenv_s("KTW_CLOUD_SCRIPT", "");
}

TEST(StandInsWindows, PrinterPluginProtectsTheFileWhenItsSettingIsOn) {
  const fs::path folder = Folder("plugin");
  fs::copy_file(fs::path(WindowsPath(KTW_PRINTER_PLUGIN)), folder / "VarnePrinterPlugin_x64.dll");
  std::ofstream(folder / "VarnePrinterPlugin.ini") << "Protect=1\r\n";
  const fs::path pdf = folder / "book.pdf";
  std::ofstream(pdf, std::ios::binary) << "%PDF-1.7 body";
  Library plugin(Narrow(folder / "VarnePrinterPlugin_x64.dll").substr(2));
  ASSERT_TRUE(plugin.Loaded()) << KtwLastLoadError();
  auto create = plugin.Find<CreatePluginMgrFn>("CreatePluginMgr");
  auto destroy = plugin.Find<DestoryPluginMgrFn>("DestoryPluginMgr");
  ASSERT_TRUE(create && destroy);
  IPrinterPluginManager* manager = create(0);
  ASSERT_NE(manager, nullptr);
  manager->Initialize(nullptr, nullptr, nullptr, 0);
  manager->Prepare();
  int32_t mode = 2, result = 0;
  manager->ProcessFile(KtwUtf8ToUtf16(Narrow(pdf)).c_str(), &mode, &result);
  destroy(manager);
  EXPECT_EQ(result & 1, 1);
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_EQ(ReadAll(folder / "book.ppdf"), "%VarnePPDF mode=2\n%PDF-1.7 body");
}

TEST(StandInsWindows, PrinterDriverAnswersTheSpoolersRequestForDefaultSettings) {
  // A printer the spooler has never seen: adding it makes the spooler ask the driver for the
  // printer's default settings (Wine's spooler called a missing export once and crashed).
  const std::u16string printer =
      u"Stand-in test printer " + KtwUtf8ToUtf16(std::to_string(GetCurrentProcessId()));
  std::string why;
  ASSERT_TRUE(KtwInstallStandInPrinter(printer, WindowsPath(KTW_PRINTER_DRIVER_FILE), why)) << why;
  EXPECT_TRUE(KtwRemoveStandInPrinter(printer));

  // The request as the driver kit lays it out, asked of the driver directly.
  struct Header {
    uint16_t cbSize, reserved;
    void* printer;
    const char16_t* printerName;
    const DEVMODEW* in;
    DEVMODEW* out;
    uint32_t cbOut, mode;
  };
  constexpr uint32_t kOutBuffer = 2, kInBuffer = 8;  // DM_OUT_BUFFER, DM_IN_BUFFER
  constexpr short kLandscape = 2;                    // DMORIENT_LANDSCAPE
  Library driver(KTW_PRINTER_DRIVER_FILE);
  ASSERT_TRUE(driver.Loaded()) << KtwLastLoadError();
  using Sheets = int32_t (*)(void*, Header*);  // one calling convention on x64
  auto sheets = driver.Find<Sheets>("DrvDocumentPropertySheets");
  ASSERT_NE(sheets, nullptr);
  Header header = {sizeof(Header), 0, nullptr, u"Varne Reader PDF Printer", nullptr, nullptr, 0, 0};
  EXPECT_EQ(sheets(nullptr, &header), int32_t{sizeof(DEVMODEW)});
  EXPECT_EQ(header.cbOut, sizeof(DEVMODEW));
  DEVMODEW in = {}, out = {};
  in.dmSize = sizeof in;
  in.dmFields = DM_ORIENTATION;
  in.dmOrientation = kLandscape;
  header = {sizeof(Header),        0, nullptr, u"Varne Reader PDF Printer", &in, &out, sizeof out,
            kInBuffer | kOutBuffer};
  EXPECT_GT(sheets(nullptr, &header), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.dmDeviceName)), u"Varne Reader PDF Printer");
  EXPECT_EQ(out.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(out.dmOrientation, kLandscape);
  // Settings pages are not shown, and a short buffer is refused.
  int page = 0;
  EXPECT_LT(sheets(&page, &header), 0);
  header.cbOut = 10;
  EXPECT_LT(sheets(nullptr, &header), 0);
}

TEST(StandInsWindows, ConverterTurnsAWorkbookIntoAPdfThroughLibreOffice) {
  ASSERT_TRUE(fs::exists("Z:\\usr\\bin\\soffice"))
      << "LibreOffice is missing: apt-get install -y libreoffice-calc-nogui";
  const char16_t printer[] = u"Varne Reader PDF Printer";
  std::string why;
  ASSERT_TRUE(KtwInstallStandInPrinter(printer, WindowsPath(KTW_PRINTER_DRIVER_FILE), why)) << why;

  Library converter(KTW_CONVERTER_LIBRARY);
  ASSERT_TRUE(converter.Loaded()) << KtwLastLoadError();
  auto create = converter.Find<PFN_CreateQVPDFConvertor>(kCreateQVPDFConvertorName);
  auto destroy = converter.Find<PFN_DestorQVPDFConvertor>(kDestorQVPDFConvertorName);
  ASSERT_TRUE(create && destroy);
  IQVPDFConvertor* convertor = create();
  ASSERT_NE(convertor, nullptr);
  EXPECT_EQ(convertor->SetPrinter(u"No Such Printer"), -1);
  ASSERT_EQ(convertor->SetPrinter(printer), 0);

  const fs::path folder = Folder("convert");
  auto settings = std::make_unique<ConvertSettings>();
  KtwCopyWide(settings->szSourcePath, 260,
              WindowsPath(KTW_SOURCE_DIR "/fuzz/corpus/fuzz_workbook_file/sample.xlsx"));
  KtwCopyWide(settings->szOutputPath, 260, KtwUtf8ToUtf16(Narrow(folder / "book.pdf")));
  KtwCopyWide(settings->docInfo.szTitle, 200, u"Stand-in title");
  const int32_t converted = convertor->Convert(settings.get(), nullptr, 0);
  destroy(convertor);
  ASSERT_EQ(converted, 0);
  const std::string pdf = Narrow(folder / "book.pdf");
  EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' > /dev/null").c_str()), 0);
  std::string info;
  FILE* pipe = popen(("pdfinfo '" + pdf + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr) << "pdfinfo is missing: apt-get install -y poppler-utils";
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) info.append(buffer, got);
  pclose(pipe);
  EXPECT_NE(info.find("Stand-in title"), std::string::npos) << info;
}

}  // namespace
