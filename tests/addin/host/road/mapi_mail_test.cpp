// The direct mail step through Simple MAPI (the system folder's MAPI32 stand-in, which writes
// each message into an outbox folder): the PDF is attached by its ANSI path, and a path the ANSI
// code page cannot hold exactly is refused with the mail message rather than narrowed into the
// name of another file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/headless_windows.h"
#include "platform/win32/utf16.h"
#include "services/convert/delivery.h"
#include "testing/test_files.h"

namespace fs = std::filesystem;

#ifndef KTW_CONVERTER_INSTALL_DIR
#define KTW_CONVERTER_INSTALL_DIR ""
#endif

namespace {

TEST(DirectMail, MailsThePdfThroughMapiOnlyWithPathsTheCodePageHolds) {
  fs::path mapi = fs::path(KTW_CONVERTER_INSTALL_DIR) / "Plugins/Rivider/MAPI32.so";
  ASSERT_TRUE(fs::is_regular_file(mapi)) << "the MAPI stand-in is not built (target outside_mapi)";
  char pattern[] = "/tmp/ktw-direct-mail-XXXXXX";
  fs::path root = mkdtemp(pattern);
  setenv("KTW_PROFILE_ROOT", (root / "profile").c_str(), 1);
  setenv("KTW_REGISTRY_FILE", (root / "registry.txt").c_str(), 1);
  setenv("KTW_MAPI_OUTBOX", (root / "outbox").c_str(), 1);
  setenv("KTW_ACP", "1252", 1);
  fs::path system = root / "profile/Windows/System32";
  fs::create_directories(system);
  fs::create_symlink(mapi, system / "MAPI32.so");
  KtwClearMessageBoxJournal();

  fs::path plain = root / "Budget é.pdf";  // é is in code page 1252
  fs::path greek = root / "Budget Ω.pdf";  // Ω is not
  // Long enough for several body lines, with every byte value, so the attachment's encoding shows.
  std::string content = "%PDF-1.4\n";
  for (int i = 0; i < 1000; ++i) content += static_cast<char>(i * 7 % 256);
  for (const fs::path& pdf : {plain, greek}) std::ofstream(pdf, std::ios::binary) << content;
  EXPECT_EQ(SendMailWithAttachment(KtwUtf8ToUtf16(plain.string()).c_str(), false), 1);
  EXPECT_EQ(SendMailWithAttachment(KtwUtf8ToUtf16(greek.string()).c_str(), false), 1);

  std::vector<fs::path> mails;
  for (const auto& entry : fs::directory_iterator(root / "outbox")) mails.push_back(entry.path());
  ASSERT_EQ(mails.size(), 1u);
  std::ifstream in(mails[0]);
  std::string mail((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(mail.find("filename*=utf-8''Budget%20%C3%A9.pdf"), std::string::npos) << mail;
  // Python's mail parser reads the attachment back to the file's bytes.
  const std::string reread = CommandOutput(
      "/usr/bin/python3 -c \"import email,sys; m=email.message_from_binary_file(open(sys.argv[1],'rb')); "
      "p=[x for x in m.walk() if x.get_filename()][0]; sys.stdout.buffer.write(p.get_payload(decode=True))\" "
      "'" +
      mails[0].string() + "'");
  EXPECT_EQ(reread, content);
  std::vector<KtwMessageBoxRecord> shown = KtwMessageBoxJournal();
  ASSERT_EQ(shown.size(), 1u) << "the refused path is reported";
  EXPECT_EQ(shown[0].style & 0xF0, MB_ICONEXCLAMATION);
  fs::remove_all(root);
}

}  // namespace
