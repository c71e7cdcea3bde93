// The create-and-e-mail button: the PDF is made as by "Create PDF", then handed to the local
// proxy server, which the add-in starts on demand and which gives it to the mail client (the MAPI
// stand-in's outbox). A proxy that takes the file but answers anything but "handed over", or
// nothing, makes the add-in say that the mail client could not be started.
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/win32/synchronization.h"
#include "tests/addin/host/road/road_test_support.h"

namespace {

using road::Quote;
using road::ReadFile;
using road::RunShell;

constexpr char kMailFailed[] = "\"text\":\"Sorry, failed to launch your default email client software.\"";

class EmailRoad : public road::RoadTest {
 protected:
  void TearDown() override {
    if (fakePid_ > 0) ::kill(fakePid_, SIGKILL);
    if (running_) CloseHandle(running_);
    // The stand-in server ends itself once idle; the next test that needs the port waits for it.
    RunShell("/usr/bin/python3 -c " +
             Quote("import socket,time\n"
                   "for i in range(250):\n"
                   "  s=socket.socket(); s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
                   "  try: s.bind(('127.0.0.1',5288)); s.close(); break\n"
                   "  except OSError: s.close(); time.sleep(0.02)\n"));
    road::RoadTest::TearDown();
  }

  // An install folder whose proxy server program is a copy of python3 running the recording
  // server of tests/services/proxy (so it passes the add-in's check of its peer); the test holds
  // the server's mutex, as a running server does.
  std::string StartFakeServer(const std::string& mode) {
    fs::path install = root_ / "fake-install";
    fs::create_directories(install / "Plugins/Rivider");
    fs::create_directory_symlink(fs::path(KTW_CONVERTER_INSTALL_DIR) / "Plugins/Rivider/x64",
                                 install / "Plugins/Rivider/x64");
    fs::path server = install / "Plugins/Rivider/VarneProxyServer_Socket_ZK";
    fs::copy_file(fs::canonical("/usr/bin/python3"), server);
    setenv("KTW_NAMED_OBJECTS_DIR", (root_ / "objects").c_str(), 1);
    running_ = CreateMutexW(nullptr, FALSE, u"IsRuning_ZK");
    fs::path ready = root_ / "ready.txt";
    capture_ = root_ / "capture.jsonl";
    std::string command = Quote(server.string()) + " -c " +
                          Quote(
                              "import os,runpy,sys; print(os.getpid(), flush=True); sys.argv=sys.argv[1:]; "
                              "runpy.run_path(sys.argv[0], run_name='__main__')") +
                          " " + Quote(KTW_SOURCE_DIR "/tests/services/proxy/fake_proxy_server.py") + " " +
                          mode + " " + Quote(capture_.string()) + " > " + Quote(ready.string()) + " 2>&1 &";
    EXPECT_EQ(std::system(command.c_str()), 0);
    for (int i = 0; i < 250; ++i) {
      std::ifstream in(ready);
      std::string pid, word;
      if (in >> pid >> word && word == "listening") {
        fakePid_ = std::stoi(pid);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(fakePid_, 0) << ReadFile(ready);
    return install.string();
  }

  HANDLE running_ = nullptr;
  int fakePid_ = 0;
  fs::path capture_;
};

TEST_F(EmailRoad, EmailButtonPutsTheMessageWithThePdfIntoTheOutbox) {
  fs::path book = Workbook("books/sample.xlsx");
  fs::path outbox = root_ / "outbox";
  int status = 0;
  std::string out = RunShell(Press(book, "VarneEmailButton",
                                   "KTW_MAPI_OUTBOX=" + Quote(outbox.string()) + " KTW_PROXY_IDLE_MS=1000"),
                             &status);
  ASSERT_EQ(status, 0) << out;
  fs::path pdf = root_ / "books/sample.pdf";
  ExpectValidPdf(pdf);
  std::vector<fs::path> messages;
  for (int i = 0; i < 250 && messages.empty(); ++i) {
    if (fs::is_directory(outbox))
      for (const auto& entry : fs::directory_iterator(outbox)) messages.push_back(entry.path());
    if (messages.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(messages.size(), 1u) << out;
  // The message read back by python3's email parser: its one attachment is the PDF, byte for byte.
  std::string check =
      RunShell("/usr/bin/python3 -c " +
               Quote("import email,sys\n"
                     "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
                     "parts=[p for p in m.walk() if p.get_content_disposition()=='attachment']\n"
                     "print(len(parts), parts[0].get_filename(), "
                     "parts[0].get_payload(decode=True)==open(sys.argv[2],'rb').read())") +
               " " + Quote(messages[0].string()) + " " + Quote(pdf.string()));
  EXPECT_EQ(check, "1 sample.pdf True\n") << ReadFile(messages[0]).substr(0, 2000);
  EXPECT_EQ(ReadFile(journal_).find("MessageBoxW"), std::string::npos) << ReadFile(journal_);
}

TEST_F(EmailRoad, ProxyThatAnswersZeroOrNothingIsReportedToTheUser) {
  for (const char* mode : {"0", "none"}) {
    SCOPED_TRACE(mode);
    fs::remove_all(root_ / "fake-install");
    fs::remove(journal_);
    std::string install = StartFakeServer(mode);
    fs::path book = Workbook(std::string("books-") + mode + "/sample.xlsx");
    int status = 0;
    std::string out = RunShell(Press(book, "VarneEmailButton", "", install), &status);
    EXPECT_EQ(status, 0) << out;
    ExpectValidPdf(root_ / ("books-" + std::string(mode)) / "sample.pdf");
    std::string capture = ReadFile(capture_);
    EXPECT_NE(capture.find("\"name\": \"proxySendFileAsEmailAttachment\""), std::string::npos)
        << capture << out;
    EXPECT_NE(capture.find("\"bytes\": 644"), std::string::npos) << capture;
    EXPECT_NE(ReadFile(journal_).find(kMailFailed), std::string::npos) << ReadFile(journal_);
    ::kill(fakePid_, SIGKILL);
    fakePid_ = 0;
    CloseHandle(running_);
    running_ = nullptr;
  }
}

TEST_F(EmailRoad, ProxyThatCannotBeReachedIsReportedToTheUser) {
  // The install folder has the converter but no proxy server program to start.
  fs::path install = root_ / "no-proxy";
  fs::create_directories(install / "Plugins/Rivider");
  fs::create_directory_symlink(fs::path(KTW_CONVERTER_INSTALL_DIR) / "Plugins/Rivider/x64",
                               install / "Plugins/Rivider/x64");
  fs::path book = Workbook("books/sample.xlsx");
  int status = 0;
  std::string out = RunShell(Press(book, "VarneEmailButton", "", install.string()), &status);
  EXPECT_EQ(status, 0) << out;
  ExpectValidPdf(root_ / "books/sample.pdf");
  EXPECT_NE(ReadFile(journal_).find(kMailFailed), std::string::npos) << ReadFile(journal_);
}

}  // namespace
