// The usage report of a create click, on the road a person takes: excel-host presses "Create PDF"
// on a machine with the Chinese package, and the statistics request reaches a loopback https
// server.
#include <json/json.h>

#include "platform/win32/registry.h"
#include "tests/addin/host/road/road_test_support.h"
#include "tests/support/local_http_server.h"

namespace {

using road::RunShell;
using UsageStatisticsRoad = road::RoadTest;

// Creates or opens the key and stores one REG_SZ value. The byte count includes the terminating
// null, so "zh-CN" is written as (5 + 1) * 2 = 12 bytes. A failed ASSERT returns from this helper
// only: the test is marked failed, but its body goes on.
void WriteString(HKEY root, const WCHAR* key, const WCHAR* name, const std::u16string& value) {
  HKEY opened = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))),
            ERROR_SUCCESS);
  RegCloseKey(opened);
}

TEST_F(UsageStatisticsRoad, CreateClickWritesThePdfAndReportsTheClick) {
  CLocalHttpServer server(CLocalHttpServer::kTls, root_ / "www", root_ / "server");
  ASSERT_TRUE(server.ok()) << server.error();
  // The variable is set just for the two writes made in this process and removed before the shell
  // command runs, so the host does not inherit it from here.
  setenv("KTW_REGISTRY_FILE", (root_ / "registry.txt").c_str(), 1);
  WriteString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varne Software\\Varne Reader", u"packagelang", u"zh-CN");
  // The address ends in "?", so the query is appended directly, which is why the path checked
  // below starts with "e.php?id=".
  WriteString(HKEY_CURRENT_USER, u"Software\\Varne Software\\Varne PDF Rivider\\Web", u"StatisticsUrl",
              KtwUtf8ToUtf16(server.Base("https") + "/index.php/addin/a/e.php?"));
  unsetenv("KTW_REGISTRY_FILE");
  fs::path book = Workbook("books/sample.xlsx");
  int status = 0;
  std::string out = RunShell(Press(book, "VarneCreateButton"), &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(fs::is_regular_file(root_ / "books/sample.pdf"));
  auto requests = server.Requests();
  // No report and a doubled report both fail here, and the test stops before requests[0] is read.
  ASSERT_EQ(requests.size(), 1u) << out;
  std::string path = requests[0]["path"].asString();
  EXPECT_EQ(path.rfind("/index.php/addin/a/e.php?id=", 0), 0u) << path;
  EXPECT_NE(path.find("&product=excel&version=2016&os=Windows%2010&platform=x64&button=create-pdf&t="),
            std::string::npos)
      << path;
  // The token differs from run to run, so only its presence is checked.
  EXPECT_NE(path.find("&token="), std::string::npos) << path;
}

}  // namespace
