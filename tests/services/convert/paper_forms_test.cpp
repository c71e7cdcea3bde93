/*
 * Exercises paper form listing, form sizes, settings records and filter rules against a printer
 * that the fixture sets up with a fixed table of forms. The fixture first redirects the registry
 * and install folder to a temporary directory, then writes the install path, then installs the
 * printer, its forms and the handle, since later steps read what earlier ones stored. Tests steer
 * the code through two outside inputs, the filter file and the country value in the registry, and
 * compare the results with tables of cases. Listed forms are cached, so a changed filter file
 * shows only after a listing that asks for a reload. Form sizes go in as thousandths of a
 * millimetre and come out as tenths.
 */
#include "services/convert/paper_forms.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/runtime/wide_string.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf16.h"
#include "services/settings/data_exchange.h"
#include "services/util/product_identity.h"

namespace fs = std::filesystem;

namespace {

// Stays below the 32 characters of dmDeviceName, because the settings record test compares that
// field with the whole name.
constexpr char16_t kPrinter[] = u"Forms Test Printer";

// Sizes in thousandths of a millimetre as the spooler lists them; the ninth is A4, as in the
// Windows paper numbering.
struct FormSpec {
  const char16_t* name;
  // FORM_USER is 0, so a user form carries no kind bit that a filter could match, while
  // FORM_BUILTIN is 1 and FORM_PRINTER is 2.
  DWORD flags;
  // cx is the width and cy the length; the functions under test hand them back in the opposite
  // order, length first.
  LONG cx, cy;
};
// The order matters: a form's number is its position here counted from 1, so the case tables rely
// on A4 being 9, Printer Form being 10 and 13 lying past the twelve entries. Sizes such as 100099
// and 123456 are not multiples of 100, so they show that conversion cuts off rather than rounds.
const FormSpec kForms[] = {
    {u"Letter", FORM_BUILTIN, 215900, 279400},    {u"Letter Small", FORM_BUILTIN, 215900, 279400},
    {u"Tabloid", FORM_BUILTIN, 279400, 431800},   {u"Ledger", FORM_BUILTIN, 431800, 279400},
    {u"Legal", FORM_BUILTIN, 215900, 355600},     {u"Statement", FORM_BUILTIN, 139700, 215900},
    {u"Executive", FORM_BUILTIN, 184150, 266700}, {u"A3", FORM_BUILTIN, 297000, 420000},
    {u"A4", FORM_BUILTIN, 210000, 297000},        {u"Printer Form", FORM_PRINTER, 100099, 200099},
    {u"User Form", FORM_USER, 50000, 70000},      {u"Wide Label", FORM_USER, 123456, 65432},
};

#ifdef _WIN32
// Every case lists the forms of a printer the test sets up with forms of every kind; Wine's spooler
// takes user forms only and lists its own built-in ones beside them.
constexpr const char* kStandInForms =
    "needs the stand-in's printer table, which gives a test printer its own builtin, printer and user forms";
#endif

class PaperForms : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << kStandInForms;
#else
    // A registry and an install folder of this test's own: test programs run side by side, and
    // the filter file lives in the install folder the registry names.
    char pattern[] = "/tmp/ktw-paper-forms-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // From here on the root is known to TearDown, which deletes the whole tree.
    root_ = pattern;
    // Has to precede the first registry call, so that the keys created below land in this test's
    // own file.
    setenv("KTW_REGISTRY_FILE", (root_ / "registry.txt").c_str(), 1);
    setenv("KTW_PROFILE_ROOT", (root_ / "profile").c_str(), 1);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, GetProductMachineKey(AddinAppType).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string install = KtwUtf8ToUtf16((root_ / "install").string());
    // The registry counts bytes, not characters, and a REG_SZ value includes its terminator, hence
    // size plus one times two.
    RegSetValueExW(key, u"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()),
                   static_cast<DWORD>((install.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    ASSERT_TRUE(KtwSetPrinterInstalled(kPrinter, TRUE));
    std::vector<FORM_INFO_1W> forms;
    // FORM_INFO_1W wants a writable name pointer, so the const is cast away; the entries point
    // into kForms, which lives for the whole program. The printable area covers the full sheet.
    for (const FormSpec& f : kForms)
      forms.push_back({f.flags, const_cast<LPWSTR>(f.name), {f.cx, f.cy}, {0, 0, f.cx, f.cy}});
    ASSERT_TRUE(KtwSetPrinterForms(kPrinter, forms.data(), static_cast<DWORD>(forms.size())));
    ASSERT_TRUE(OpenPrinterW(kPrinter, &printer_, nullptr));
    // Built from GetInstallPath rather than from root_, so the tests write the file where the code
    // under test looks for it; this works only once InstallPath is stored.
    filter_ = fs::path(KtwUtf16ToUtf8(std::u16string(GetInstallPath(AddinAppType).c_str()))) / "plugins" /
              "Rivider" / "VarnePaperFilter.ini";
    fs::create_directories(filter_.parent_path());
    fs::remove(filter_);
    // Starts without a country value, which counts as metric, so tests that never set one get A4
    // defaults.
    SetCountry(nullptr);
#endif
  }
  void TearDown() override {
#ifndef _WIN32
    ClosePrinter(printer_);
    fs::remove(filter_);
    SetCountry(nullptr);
    KtwSetPrinterInstalled(kPrinter, FALSE);
    // Goes last, because SetCountry above still writes to the registry file inside this folder.
    fs::remove_all(root_);
#endif
  }

  // Replaces any earlier file. Binary mode keeps the \r\n cases byte for byte, and the stream
  // closes on return, so the text is on disk before the next listing.
  void WriteFilter(const std::string& text) {
    std::ofstream out(filter_, std::ios::binary);
    out << text;
  }

  // Null deletes the value instead of storing an empty one. ASSERT_EQ needs a void function, and a
  // failure in it leaves only this helper, not the calling test.
  static void SetCountry(const char16_t* code) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (code)
      RegSetValueExW(key, u"iCountry", 0, REG_SZ, reinterpret_cast<const BYTE*>(code),
                     static_cast<DWORD>((std::char_traits<char16_t>::length(code) + 1) * 2));
    else
      RegDeleteValueW(key, u"iCountry");
    RegCloseKey(key);
  }

  // Forces the filter file to be read again and copies the names out of the list. A null list and
  // an empty one both give an empty vector, so tests that must tell them apart call
  // GetFilteredForms themselves.
  std::vector<std::u16string> Reloaded() {
    const bool reload = true;
    const int32_t appType = AddinAppType;
    std::vector<std::u16string> names;
    if (const std::vector<FormRecord>* list = GetFilteredForms(printer_, &appType, &reload))
      for (const FormRecord& form : *list) names.push_back(form.Name);
    return names;
  }

  // Keeps the order of kForms, so comparing with it checks the order of the listing too. A hidden
  // name that matches no form is ignored without notice.
  static std::vector<std::u16string> AllBut(std::initializer_list<std::u16string> hidden) {
    std::vector<std::u16string> names;
    for (const FormSpec& f : kForms)
      if (std::find(hidden.begin(), hidden.end(), f.name) == hidden.end()) names.push_back(f.name);
    return names;
  }

  // Opened in SetUp and closed in TearDown; tests only borrow it.
  HANDLE printer_ = nullptr;
  fs::path filter_;
  fs::path root_;
};

TEST_F(PaperForms, FilterFileHidesTheFormsItsRulesName) {
  const struct {
    const char* file;  // null: no filter file
    std::vector<std::u16string> visible;
  } cases[] = {
      {nullptr, AllBut({})},
      {"any text\nSwitchX:1\nFlags6:3\n", {u"User Form", u"Wide Label"}},
      {"any text\nSwitch:1\nFlags6:3\n", AllBut({})},   // colon of line 2 is not the eighth character
      {"any text\nSwitchX:0\nFlags6:3\n", AllBut({})},  // rules switched off
      {"any text\nSwitchX:1\nFlags:3\n", AllBut({})},   // colon of line 3 is not the seventh character
      {"any text\nSwitchX:1\n", AllBut({})},            // line 3 missing
      {"any text\nSwitchX:1\nFlags6:2\n", AllBut({u"Printer Form"})},
      {"any text\nSwitchX:1\nFlags6:4\n", {}},
      {"any text\nSwitchX:1\nFlags6:8\nA3\nLegal\n", AllBut({u"A3", u"Legal"})},
      {"any text\r\nSwitchX:1\r\nFlags6:8\r\nA3\r\nLegal\r\n", AllBut({u"A3", u"Legal"})},
      {"any text\nSwitchX:1\nFlags6:8\nA3\nxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\nLegal\n", AllBut({u"A3"})},
      {"any text\nSwitchX:1\nFlags6:1\nA3\n", {u"Printer Form", u"User Form", u"Wide Label"}},
  };
  for (const auto& c : cases) {
    if (c.file)
      WriteFilter(c.file);
    else
      fs::remove(filter_);
    EXPECT_EQ(Reloaded(), c.visible) << (c.file ? c.file : "(no file)");
  }
}

// Bit 4 hides every form, and the empty result outlives the deleted file until a reload. The
// cached list is empty but not null; null is kept for a printer without forms.
TEST_F(PaperForms, SecondListingWithoutReloadKeepsTheCachedForms) {
  WriteFilter("any text\nSwitchX:1\nFlags6:4\n");
  EXPECT_TRUE(Reloaded().empty());
  fs::remove(filter_);
  const bool keep = false;
  const int32_t appType = AddinAppType;
  const std::vector<FormRecord>* list = GetFilteredForms(printer_, &appType, &keep);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->empty());
  EXPECT_EQ(Reloaded(), AllBut({}));
}

// Each answer is 4: the three forms left by the filter plus the user-defined paper, number 256.
// Forms are numbered by their place in the filtered list, so Printer Form, tenth in kForms, is 1
// here.
TEST_F(PaperForms, CapabilitiesAnswerTheRemainingFormsAndTheUserPaper) {
  WriteFilter("any text\nSwitchX:1\nFlags6:1\n");  // leaves Printer Form, User Form, Wide Label
  ASSERT_EQ(Reloaded().size(), 3u);
  const int32_t appType = AddinAppType;

  EXPECT_EQ(GetFormCapabilities(printer_, DC_PAPERS, nullptr, &appType), 4);
  // The trailing 77 is a guard: four numbers may be written, and the fifth element must survive.
  // The sizes array below ends the same way.
  WORD papers[5] = {0, 0, 0, 0, 77};
  EXPECT_EQ(GetFormCapabilities(printer_, DC_PAPERS, papers, &appType), 4);
  EXPECT_EQ(std::vector<WORD>(papers, papers + 5), (std::vector<WORD>{1, 2, 3, 256, 77}));

  // Four pairs of width and length plus the guard. Wide Label gives 123456 / 100 = 1234 and 65432
  // / 100 = 654; the user-defined paper reports 10 by 10.
  int32_t sizes[9] = {};
  sizes[8] = 77;
  EXPECT_EQ(GetFormCapabilities(printer_, DC_PAPERSIZE, sizes, &appType), 4);
  EXPECT_EQ(std::vector<int32_t>(sizes, sizes + 9),
            (std::vector<int32_t>{1000, 2000, 500, 700, 1234, 654, 10, 10, 77}));

  for (WORD code : {DC_PAPERNAMES, DC_MEDIAREADY}) {
    // Names sit 64 characters apart. Filling with '?' exposes a missing terminator, and the last
    // '?' must remain: the user-defined paper is counted in the 4 but gets no name, so there is
    // room for three only.
    std::vector<WCHAR> names(3 * 64 + 1, u'?');
    EXPECT_EQ(GetFormCapabilities(printer_, code, names.data(), &appType), 4);
    EXPECT_EQ(std::u16string(names.data()), u"Printer Form");
    EXPECT_EQ(std::u16string(names.data() + 64), u"User Form");
    EXPECT_EQ(std::u16string(names.data() + 128), u"Wide Label");
    EXPECT_EQ(names[3 * 64], u'?');
  }

  // A code outside the paper lists still returns the count but must leave the buffer alone.
  int32_t untouched = 77;
  EXPECT_EQ(GetFormCapabilities(printer_, 1, &untouched, &appType), 4);
  EXPECT_EQ(untouched, 77);

#ifndef _WIN32
  HANDLE other = nullptr;
  ASSERT_TRUE(KtwSetPrinterInstalled(u"Formless Printer", TRUE));
  ASSERT_TRUE(OpenPrinterW(u"Formless Printer", &other, nullptr));
  const bool reload = true;
  EXPECT_EQ(GetFilteredForms(other, &appType, &reload), nullptr);  // the spooler lists nothing
  EXPECT_EQ(GetFormCapabilities(other, DC_PAPERS, nullptr, &appType), -1);
  ClosePrinter(other);
  KtwSetPrinterInstalled(u"Formless Printer", FALSE);
#endif
}

// Runs each case through both lookups, by number and by name. Numbers count from 1, so 0 and 13
// both miss, and a miss leaves the -1 in the sizes while the name stays empty.
TEST_F(PaperForms, FormSizesByNumberAndByName) {
  const struct {
    int32_t number;
    const char16_t* name;
    int32_t length, width;  // -1: unchanged
    const char16_t* foundName;
    int32_t foundNumber;
  } cases[] = {
      {9, u"A4", 2970, 2100, u"A4", 9},
      {10, u"Printer Form", 2000, 1000, u"Printer Form", 10},  // 100099/100 truncates
      {0, u"a4", -1, -1, u"", -1},                             // names match exactly
      {13, u"Missing", -1, -1, u"", -1},
  };
  for (const auto& c : cases) {
    int32_t length = -1, width = -1, number = -1;
    WCHAR name[32] = {};
    GetFormSizeByIndex(printer_, c.number, &length, &width, name);
    EXPECT_EQ(length, c.length) << c.number;
    EXPECT_EQ(width, c.width) << c.number;
    EXPECT_EQ(std::u16string(name), c.foundName) << c.number;
    // Reset so that the lookup by name cannot pass on values left by the lookup by number.
    length = width = -1;
    GetFormSizeByName(printer_, c.name, &length, &width, &number);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(number, c.foundNumber);
  }
}

// Shows the order of precedence. Paper 256 uses the record's own size even without DM_PAPERSIZE
// and despite a valid form name; a listed paper number comes before the form name. With
// DM_PAPERLENGTH alone the 1111 is ignored and the country decides, so 52 yields Letter, 2794 by
// 2159.
TEST_F(PaperForms, SettingsRecordPaperSizeFollowsItsFields) {
  const struct {
    const char* what;
    DWORD fields;
    short paperSize, length, width;
    const char16_t* formName;
    const char16_t* country;
    int32_t expectLength, expectWidth;
  } cases[] = {
      {"paper number wins over the form name", DM_PAPERSIZE | DM_FORMNAME, 9, 0, 0, u"Letter", nullptr, 2970,
       2100},
      {"paper number out of range, no form name: own size", DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH,
       300, 1111, 555, u"", nullptr, 1111, 555},
      {"no size fields, metric default", 0, 0, 0, 0, u"", nullptr, 2970, 2100},
      {"no size fields, Letter in Mexico", DM_PAPERLENGTH, 0, 1111, 0, u"", u"52", 2794, 2159},
      {"user-defined paper keeps its own size", DM_FORMNAME, 256, 1234, 567, u"A4", nullptr, 1234, 567},
      {"form name found", DM_FORMNAME, 0, 0, 0, u"Legal", nullptr, 3556, 2159},
      {"form name not found: unchanged", DM_FORMNAME, 0, 0, 0, u"Nope", nullptr, -1, -1},
  };
  for (const auto& c : cases) {
    SetCountry(c.country);
    DEVMODEW record = {};
    record.dmFields = c.fields;
    record.dmPaperSize = c.paperSize;
    record.dmPaperLength = c.length;
    record.dmPaperWidth = c.width;
    // Copies no terminator; the zeroed record supplies it, provided the name is shorter than the
    // 32 characters of dmFormName.
    std::char_traits<WCHAR>::copy(record.dmFormName, c.formName, std::char_traits<WCHAR>::length(c.formName));
    int32_t length = -1, width = -1;
    GetDevModePaperSize(printer_, &record, &length, &width);
    EXPECT_EQ(length, c.expectLength) << c.what;
    EXPECT_EQ(width, c.expectWidth) << c.what;
  }
}

// Codes 1, 2, 50 to 59 and 500 to 599 mean Letter, others here and an absent value mean metric. 49
// and 60 probe both edges of the two-digit range, 600 the upper edge of the three-digit one.
TEST_F(PaperForms, CountryCodeChoosesMetricPaper) {
  const struct {
    const char16_t* code;
    bool metric;
  } cases[] = {{nullptr, true}, {u"52", false},  {u"1", false},  {u"2", false},
               {u"49", true},   {u"50", false},  {u"59", false}, {u"60", true},
               {u"500", false}, {u"599", false}, {u"600", true}, {u"44", true}};
  for (const auto& c : cases) {
    SetCountry(c.code);
    EXPECT_EQ(IsMetricCountry(), c.metric) << (c.code ? KtwUtf16ToUtf8(c.code) : "absent");
  }
}

TEST_F(PaperForms, DefaultSettingsRecordFromProfileAndCountry) {
  // A missing record or printer is refused with 0, whereas a missing profile is accepted, as the
  // Letter case below shows.
  EXPECT_EQ(BuildDefaultDevMode(nullptr, printer_, nullptr, false), 0);
  DEVMODEW record;
  EXPECT_EQ(BuildDefaultDevMode(&record, nullptr, nullptr, false), 0);

  const DWORD allFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_NUP |
                          DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX |
                          DM_YRESOLUTION | DM_TTOPTION | DM_COLLATE | DM_FORMNAME | DM_ICMMETHOD |
                          DM_ICMINTENT | DM_MEDIATYPE | DM_DITHERTYPE;
  CBL_DataExchange custom;
  custom.GetOrCreateSection("Layout");
  custom.GetOrCreateSection("General");
  custom.SetInt("Layout", "PaperSize", 256);
  custom.SetInt("Layout", "PaperLength", 1500);
  custom.SetInt("Layout", "PaperWidth", 800);
  custom.SetInt("Layout", "Orientation", 2);
  custom.SetInt("Layout", "ImageScaling", 50);
  custom.SetString("Layout", "FormName", u"Custom");
  custom.SetInt("General", "DPI", 300);
  // Has no sections at all, so every lookup falls back to the defaults, just as with a null
  // profile.
  CBL_DataExchange empty;

  // Forcing Letter overrides the paper number, size and form name of the profile and also the
  // metric country, yet orientation 2, scale 50 and 300 dpi still come from the profile.
  const struct {
    const char* what;
    const char16_t* country;
    CBL_DataExchange* profile;
    bool forceLetter;
    short paperSize, length, width, orientation, scale, dpi;
    const char16_t* formName;
  } cases[] = {
      {"metric defaults", nullptr, &empty, false, 9, 2970, 2100, 1, 100, 600, u"A4"},
      {"Letter defaults", u"1", nullptr, false, 1, 2794, 2159, 1, 100, 600, u"Letter"},
      {"forced Letter", nullptr, &custom, true, 1, 2794, 2159, 2, 50, 300, u"Letter"},
      {"user-defined paper from the profile", nullptr, &custom, false, 256, 1500, 800, 2, 50, 300, u"Custom"},
  };
  for (const auto& c : cases) {
    SetCountry(c.country);
    // Fills the record with junk, so a field the function neither sets nor clears shows up as 0xAB
    // bytes instead of a lucky zero.
    std::memset(&record, 0xAB, sizeof record);
    ASSERT_EQ(BuildDefaultDevMode(&record, printer_, c.profile, c.forceLetter), 1) << c.what;
    EXPECT_EQ(std::u16string(record.dmDeviceName), kPrinter) << c.what;
    EXPECT_EQ(record.dmSpecVersion, 0x0401);
    EXPECT_EQ(record.dmDriverVersion, 0x0401);
    EXPECT_EQ(record.dmSize, 220);
    // Counts private driver bytes that belong behind the 220 public ones. The record here has room
    // for the public part only, so the call must not write past it.
    EXPECT_EQ(record.dmDriverExtra, 1044);
    EXPECT_EQ(record.dmFields, allFields);
    EXPECT_EQ(record.dmPaperSize, c.paperSize) << c.what;
    EXPECT_EQ(record.dmPaperLength, c.length) << c.what;
    EXPECT_EQ(record.dmPaperWidth, c.width) << c.what;
    EXPECT_EQ(std::u16string(record.dmFormName), c.formName) << c.what;
    EXPECT_EQ(record.dmOrientation, c.orientation);
    EXPECT_EQ(record.dmScale, c.scale);
    EXPECT_EQ(record.dmPrintQuality, c.dpi);
    EXPECT_EQ(record.dmYResolution, c.dpi);
    EXPECT_EQ(record.dmCopies, 1);
    EXPECT_EQ(record.dmDefaultSource, 7);
    EXPECT_EQ(record.dmColor, 2);
    EXPECT_EQ(record.dmDuplex, 1);
    EXPECT_EQ(record.dmTTOption, 2);
    EXPECT_EQ(record.dmCollate, 0);
    EXPECT_EQ(record.dmNup, 2u);
    EXPECT_EQ(record.dmICMMethod, 2u);
    EXPECT_EQ(record.dmICMIntent, 1u);
    EXPECT_EQ(record.dmMediaType, 1u);
    EXPECT_EQ(record.dmDitherType, 1u);
    EXPECT_EQ(record.dmLogPixels, 0);
    EXPECT_EQ(record.dmPanningHeight, 0u);  // the whole public part was cleared
  }
}

TEST(PaperFilterRules, ReadsFlagsAndHiddenNamesFromLineThree) {
  // Names are collected only when bit 8 is set: flags 3 ignore A3, while 9 is 1 + 8 and reads a
  // name, decoded from UTF-8. The first colon must be the seventh character, so "Flag:6:3" fails
  // although it has a colon there as well. On failure the flags are 0 and the set is empty.
  const struct {
    const char* text;
    bool ok;
    uint32_t flags;
    std::set<std::u16string> names;
  } cases[] = {
      {"Flags6:3\nA3\n", true, 3, {}},
      {"Flags6:8\nA3\nLegal\n", true, 8, {u"A3", u"Legal"}},
      {"Flags6:9\n\xC3\x84rger\n", true, 9, {u"\u00C4rger"}},
      {"", false, 0, {}},
      {"Flags6=3\n", false, 0, {}},
      {"Flag:6:3\n", false, 0, {}},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    PaperFilterRules rules;
    EXPECT_EQ(ReadPaperFilterRules(in, rules), c.ok) << c.text;
    EXPECT_EQ(rules.Flags, c.flags) << c.text;
    EXPECT_EQ(rules.HiddenNames, c.names) << c.text;
  }
}

}  // namespace
