// The ribbon's image and state callbacks asked through excel-host as Excel asks them.
#include <cstdlib>

#include "tests/addin/host/road/road_test_support.h"

#ifndef KTW_RIBBON_IMAGE_DIR
#define KTW_RIBBON_IMAGE_DIR ""
#endif

namespace {

using road::Quote;
using road::ReadFile;
using road::RunShell;

struct Pnm {
  int width = 0, height = 0, depth = 0, maxval = 0;
  std::string data;
};

// P4, P5, P6 (pngtopnm) and P7 (excel-host) files.
Pnm ParsePnm(const std::string& bytes) {
  Pnm image;
  std::istringstream in(bytes);
  std::string magic;
  in >> magic;
  if (magic == "P7") {
    std::string key;
    while (in >> key && key != "ENDHDR") {
      if (key == "WIDTH") in >> image.width;
      if (key == "HEIGHT") in >> image.height;
      if (key == "DEPTH") in >> image.depth;
      if (key == "MAXVAL") in >> image.maxval;
      if (key == "TUPLTYPE") in >> key;
    }
  } else {
    image.depth = magic == "P6" ? 3 : 1;
    in >> image.width >> image.height;
    image.maxval = 255;
    if (magic != "P4") in >> image.maxval;
  }
  in.get();
  image.data = bytes.substr(static_cast<size_t>(in.tellg()));
  if (magic == "P4") {  // pngtopnm's alpha when it is only 0 or 255: set bits are black
    std::string samples;
    const size_t rowBytes = (size_t(image.width) + 7) / 8;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        samples += ((static_cast<unsigned char>(image.data[y * rowBytes + x / 8]) >> (7 - x % 8)) & 1) ? '\0' : '\xff';
    image.data = samples;
  }
  return image;
}

// Sample k of pixel p scaled to 8 bits as the picture holds it (16-bit samples lose their low byte).
int Sample(const Pnm& image, size_t p, int k) {
  if (image.maxval > 255) {
    size_t at = 2 * (p * image.depth + k);
    return static_cast<unsigned char>(image.data[at]);
  }
  return static_cast<unsigned char>(image.data[p * image.depth + k]);
}

class RibbonCallbacksRoad : public road::RoadTest {
 protected:
  std::string Host(const fs::path& book, const std::string& actions, const std::string& version = "16.0") const {
    return "env " + Environment() + Quote(KTW_EXCEL_HOST) + " --install " + Quote(KTW_CONVERTER_INSTALL_DIR) +
           " --register --version " + version + " --workbook " + Quote(book.string()) + " " + actions;
  }
};

TEST_F(RibbonCallbacksRoad, ImagesAreThePngPixelsWithPremultipliedAlpha) {
  ASSERT_TRUE(road::Tool("pngtopnm")) << "pngtopnm is missing: apt-get install netpbm";
  fs::path book = Workbook("books/sample.xlsx");
  std::string actions;
  const char* ids[] = {"636", "637"};  // the images of the controls this machine's ribbon shows
  for (const char* id : ids) actions += std::string(" --image ") + id + "=" + (root_ / id).string() + ".pam";
  actions += " --image 999=" + (root_ / "999.pam").string();
  int status = 0;
  std::string out = RunShell(Host(book, actions), &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("image 999: no picture"), std::string::npos) << "an id no control used: " << out;
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    std::string png = Quote((fs::path(KTW_RIBBON_IMAGE_DIR) / (std::string(id) + ".png")).string());
    Pnm colour = ParsePnm(RunShell("pngtopnm " + png + " 2>/dev/null"));
    Pnm alpha = ParsePnm(RunShell("pngtopnm -alpha " + png + " 2>/dev/null"));
    Pnm got = ParsePnm(ReadFile(root_ / (std::string(id) + ".pam")));
    ASSERT_EQ(got.width, colour.width);
    ASSERT_EQ(got.height, colour.height);
    ASSERT_EQ(got.depth, 4);
    ASSERT_EQ(got.data.size(), size_t(got.width) * got.height * 4);
    size_t mismatches = 0;
    for (size_t p = 0; p < size_t(got.width) * got.height; ++p) {
      const int a = Sample(alpha, p, 0);
      for (int k = 0; k < 3; ++k)
        if (Sample(got, p, k) != Sample(colour, p, colour.depth == 3 ? k : 0) * a / 255) ++mismatches;
      if (Sample(got, p, 3) != a) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

TEST_F(RibbonCallbacksRoad, ControlStatesFollowSettingsProtectedViewAndHostVersion) {
  fs::path book = Workbook("books/sample.xlsx");
  struct Case {
    const char* version;
    int64_t settings;  // -1: a fresh profile (bits 1, 2, 3, 5, 29)
    bool protectedView;
    const char* control;
    const char* expected;
  } cases[] = {
      {"16.0", -1, false, "VarneCreateButton", "enabled=1 visible=- pressed=-"},
      {"16.0", -1, false, "VarneViewResult", "enabled=1 visible=- pressed=1"},
      {"16.0", -1, false, "VarnePDFA_1b", "enabled=1 visible=- pressed=0"},
      {"16.0", 0x10, false, "VarnePDFA_1b", "enabled=1 visible=- pressed=1"},
      {"16.0", 0x10, false, "VarneDocInfo", "enabled=1 visible=- pressed=0"},
      {"16.0", 0x22, false, "VarnePromptName", "enabled=1 visible=- pressed=1"},
      {"16.0", -1, true, "VarneCreateButton", "enabled=0 visible=- pressed=-"},
      {"16.0", -1, true, "VarneViewResult", "enabled=0 visible=- pressed=1"},
      {"15.0", -1, true, "VarneEmailButton", "enabled=0 visible=- pressed=-"},
      {"12.0", -1, true, "VarneCreateButton", "enabled=1 visible=- pressed=-"},
      {"12.0", -1, true, "VarnePDFA_1b", "enabled=1 visible=- pressed=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.control);
    fs::remove_all(root_ / "profile");
    if (c.settings >= 0) WriteSettings(static_cast<uint32_t>(c.settings));
    int status = 0;
    std::string out = RunShell(
        Host(book, std::string(c.protectedView ? "--protected-view on " : "") + "--state " + c.control, c.version),
        &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find(std::string("excel-host: state ") + c.control + " " + c.expected), std::string::npos) << out;
  }
}

TEST_F(RibbonCallbacksRoad, OptionBoxesChangeTheSettingsWordAndPersist) {
  fs::path book = Workbook("books/sample.xlsx");
  int status = 0;
  // PDF/A on, view-result off; the create press saves the settings before it converts.
  std::string out = RunShell(
      Host(book, "--press VarnePDFA_1b --press VarneViewResult --state VarnePDFA_1b --press VarneCreateButton"),
      &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("ribbon: Invalidate"), std::string::npos) << "the PDF/A box invalidates the ribbon: " << out;
  EXPECT_NE(out.find("state VarnePDFA_1b enabled=1 visible=- pressed=1"), std::string::npos) << out;
  fs::path file = root_ / "profile/AppData/Roaming/Varne Software/Varne PDF Rivider/Varne Reader PDF Printer" /
                  "VarneAddinSetting.xml";
  ASSERT_TRUE(fs::is_regular_file(file)) << out;
  setenv("KTW_SIGNING_KEY_FILE", KTW_SOURCE_DIR "/core/crypto/keys/settings_signing_key.bin", 1);
  CBL_DataExchange settings;
  settings.Load(KtwUtf8ToUtf16(file.string()).c_str());
  const uint32_t word = static_cast<uint32_t>(settings.GetInt("Excel", "Settings", 0));
  EXPECT_EQ(word, (0x2000002Eu | 0x10u) & ~0x8u);
  // A new session reads the saved word.
  out = RunShell(Host(book, "--state VarnePDFA_1b --state VarneViewResult"), &status);
  EXPECT_NE(out.find("state VarnePDFA_1b enabled=1 visible=- pressed=1"), std::string::npos) << out;
  EXPECT_NE(out.find("state VarneViewResult enabled=1 visible=- pressed=0"), std::string::npos) << out;
}

}  // namespace
