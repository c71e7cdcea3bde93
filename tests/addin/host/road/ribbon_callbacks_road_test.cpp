// The ribbon's image and state callbacks asked through excel-host as Excel asks them.
#include <array>
#include <cstdlib>
#include <functional>

#include "tests/addin/host/road/road_test_support.h"
#include "tests/support/local_http_server.h"

#ifndef KTW_RIBBON_IMAGE_DIR
// Used when the build passes no folder, so the file still compiles; the image test reads its
// reference PNGs from this folder.
#define KTW_RIBBON_IMAGE_DIR ""
#endif

namespace {

using road::Quote;
using road::ReadFile;
using road::RunShell;

// Samples are interleaved with no row padding, depth per pixel: one byte each, or two with the
// high byte first when maxval is above 255.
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
    // Header fields may come in any order, and reading stops at ENDHDR or when the input runs out.
    while (in >> key && key != "ENDHDR") {
      if (key == "WIDTH") in >> image.width;
      if (key == "HEIGHT") in >> image.height;
      if (key == "DEPTH") in >> image.depth;
      if (key == "MAXVAL") in >> image.maxval;
      // The tuple type's value is read over the key and dropped, so that "RGB_ALPHA" is not left
      // to be taken for a field name.
      if (key == "TUPLTYPE") in >> key;
    }
  } else {
    image.depth = magic == "P6" ? 3 : 1;
    in >> image.width >> image.height;
    // P4 headers carry no maxval; 255 fits because the bits become bytes of 0 or 255 below.
    image.maxval = 255;
    if (magic != "P4") in >> image.maxval;
  }
  // Exactly one byte separates header and samples. Skipping whitespace instead could swallow first
  // samples that happen to equal a space or newline. The header must be complete: after a failed
  // read tellg gives -1 and substr throws.
  in.get();
  image.data = bytes.substr(static_cast<size_t>(in.tellg()));
  if (magic == "P4") {  // pngtopnm's alpha when it is only 0 or 255: set bits are black
    std::string samples;
    // P4 rows are padded to whole bytes, with the leftmost pixel in the highest bit. At width 10 a
    // row takes 2 bytes, and pixel x=9 is byte 1 shifted right by 6.
    const size_t rowBytes = (size_t(image.width) + 7) / 8;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        samples += ((static_cast<unsigned char>(image.data[y * rowBytes + x / 8]) >> (7 - x % 8)) & 1)
                       ? '\0'
                       : '\xff';
    image.data = samples;
  }
  return image;
}

// Sample k of pixel p scaled to 8 bits as the picture holds it (16-bit samples lose their low byte).
int Sample(const Pnm& image, size_t p, int k) {
  if (image.maxval > 255) {
    // Two bytes per sample, high byte first: pixel 2, sample 1 at depth 3 is sample 7, so its high
    // byte is at offset 14.
    size_t at = 2 * (p * image.depth + k);
    return static_cast<unsigned char>(image.data[at]);
  }
  // The cast matters where char is signed: a sample of 200 would otherwise come back negative.
  return static_cast<unsigned char>(image.data[p * image.depth + k]);
}

// The picture's pixels against the peer decoder's colour and alpha planes, colours times alpha.
void ExpectPremultiplied(const Pnm& got, const Pnm& colour, const Pnm& alpha) {
  // A failed ASSERT leaves only this function; the calling test carries on with its next picture.
  ASSERT_EQ(got.width, colour.width);
  ASSERT_EQ(got.height, colour.height);
  ASSERT_EQ(got.depth, 4);
  // Guards the indexing below, which reads four bytes for each pixel.
  ASSERT_EQ(got.data.size(), size_t(got.width) * got.height * 4);
  // Differences are counted and reported once instead of once per sample.
  size_t mismatches = 0;
  for (size_t p = 0; p < size_t(got.width) * got.height; ++p) {
    const int a = Sample(alpha, p, 0);
    // A grey reference has one sample, which stands for red, green and blue alike. The product is
    // taken before the division, which truncates: colour 200 at alpha 128 gives 25600 / 255 = 100.
    // Dividing first would give 0.
    for (int k = 0; k < 3; ++k)
      if (Sample(got, p, k) != Sample(colour, p, colour.depth == 3 ? k : 0) * a / 255) ++mismatches;
    if (Sample(got, p, 3) != a) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0u);
}

// An RGBA picture as PNG, written by netpbm's pamtopng from the pixels the function gives.
void WritePng(const fs::path& png, int width, int height,
              const std::function<std::array<int, 4>(int, int)>& pixel) {
  fs::path pam = png.string() + ".pam";
  {
    // The inner block closes the stream, so the whole file is on disk before pamtopng reads it.
    std::ofstream out(pam, std::ios::binary);
    out << "P7\nWIDTH " << width << "\nHEIGHT " << height
        << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int v : pixel(x, y)) out.put(static_cast<char>(v));
  }
  int status = 0;
  std::string out = RunShell("pamtopng " + Quote(pam.string()) + " > " + Quote(png.string()), &status);
  ASSERT_EQ(status, 0) << out;
  fs::remove(pam);
}

class RibbonCallbacksRoad : public road::RoadTest {
 protected:
  // Only builds the command line; RunShell runs it. The actions are appended as shell words
  // without quoting, so callers must quote whatever needs it. Environment() ends in a space, which
  // is why the program path follows directly.
  std::string Host(const fs::path& book, const std::string& actions,
                   const std::string& version = "16.0") const {
    return "env " + Environment() + Quote(KTW_EXCEL_HOST) + " --install " + Quote(KTW_CONVERTER_INSTALL_DIR) +
           " --register --version " + version + " --workbook " + Quote(book.string()) + " " + actions;
  }
};

TEST_F(RibbonCallbacksRoad, ImagesAreThePngPixelsWithPremultipliedAlpha) {
  ASSERT_TRUE(road::Tool("pngtopnm")) << "pngtopnm is missing: apt-get install netpbm";
  fs::path book = Workbook("books/sample.xlsx");
  std::string actions;
  const char* ids[] = {"636", "637"};  // the images of the controls this machine's ribbon shows
  // Each id adds an option such as "--image 636=<root>/636.pam", so a single host run writes all
  // the pictures.
  for (const char* id : ids) actions += std::string(" --image ") + id + "=" + (root_ / id).string() + ".pam";
  actions += " --image 999=" + (root_ / "999.pam").string();
  int status = 0;
  std::string out = RunShell(Host(book, actions), &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("image 999: no picture"), std::string::npos) << "an id no control used: " << out;
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    std::string png = Quote((fs::path(KTW_RIBBON_IMAGE_DIR) / (std::string(id) + ".png")).string());
    // pngtopnm gives either the colours or the alpha plane, so each picture is decoded twice.
    Pnm colour = ParsePnm(RunShell("pngtopnm " + png + " 2>/dev/null"));
    Pnm alpha = ParsePnm(RunShell("pngtopnm -alpha " + png + " 2>/dev/null"));
    Pnm got = ParsePnm(ReadFile(root_ / (std::string(id) + ".pam")));
    ExpectPremultiplied(got, colour, alpha);
  }
}

TEST_F(RibbonCallbacksRoad, ControlStatesFollowSettingsProtectedViewAndHostVersion) {
  fs::path book = Workbook("books/sample.xlsx");
  struct Case {
    const char* version;
    // Wider than the 32-bit settings word, so that -1 cannot collide with a real value.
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
    // Settings written for one case would otherwise be read by the next: the -1 cases after the
    // 0x22 one would not start from a fresh profile.
    fs::remove_all(root_ / "profile");
    if (c.settings >= 0) WriteSettings(static_cast<uint32_t>(c.settings));
    int status = 0;
    std::string out = RunShell(
        Host(book, std::string(c.protectedView ? "--protected-view on " : "") + "--state " + c.control,
             c.version),
        &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find(std::string("excel-host: state ") + c.control + " " + c.expected), std::string::npos)
        << out;
  }
}

TEST_F(RibbonCallbacksRoad, OptionBoxesChangeTheSettingsWordAndPersist) {
  fs::path book = Workbook("books/sample.xlsx");
  int status = 0;
  // PDF/A on, view-result off; the create press saves the settings before it converts.
  std::string out = RunShell(
      Host(book,
           "--press VarnePDFA_1b --press VarneViewResult --state VarnePDFA_1b --press VarneCreateButton"),
      &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("ribbon: Invalidate"), std::string::npos)
      << "the PDF/A box invalidates the ribbon: " << out;
  EXPECT_NE(out.find("state VarnePDFA_1b enabled=1 visible=- pressed=1"), std::string::npos) << out;
  // The same path as the one WriteSettings in the fixture writes to; the two must stay in step.
  fs::path file = root_ /
                  "profile/AppData/Roaming/Varne Software/Varne PDF Rivider/Varne Reader PDF Printer" /
                  "VarneAddinSetting.xml";
  ASSERT_TRUE(fs::is_regular_file(file)) << out;
  // Environment() sets this variable for the host command only. Here the test process loads the
  // file itself, so it needs the same key file before Load.
  setenv("KTW_SIGNING_KEY_FILE", KTW_SETTINGS_SIGNING_KEY_FILE, 1);
  CBL_DataExchange settings;
  settings.Load(KtwUtf8ToUtf16(file.string()).c_str());
  // The default of 0 differs from the expected word, so a missing entry fails the comparison.
  const uint32_t word = static_cast<uint32_t>(settings.GetInt("Excel", "Settings", 0));
  // Starting from the fresh settings, the PDF/A press sets 0x10 (0x2000003E) and the view-result
  // press clears 0x8, leaving 0x20000036.
  EXPECT_EQ(word, (0x2000002Eu | 0x10u) & ~0x8u);
  // A new session reads the saved word.
  out = RunShell(Host(book, "--state VarnePDFA_1b --state VarneViewResult"), &status);
  EXPECT_NE(out.find("state VarnePDFA_1b enabled=1 visible=- pressed=1"), std::string::npos) << out;
  EXPECT_NE(out.find("state VarneViewResult enabled=1 visible=- pressed=0"), std::string::npos) << out;
}

// Signed in against the loopback server: the gallery's label is the user's name (the e-mail
// address without one) and its picture is what the server served, decoded by pngtopnm, colours
// times alpha, drawn into 32 by 32 (pamscale for a larger picture: its quadrants of one colour
// each make any area filter agree); a file that is no PNG gives no picture but keeps the name.
TEST_F(RibbonCallbacksRoad, SignedInGalleryShowsTheServedPictureAndTheUsersName) {
  for (const char* tool : {"pngtopnm", "pamtopng", "pamscale"})
    ASSERT_TRUE(road::Tool(tool)) << tool << " is missing: apt-get install netpbm";
  const fs::path install = CloudInstall();
  // CloudInstall reports an incomplete folder with EXPECT, which does not stop the test, so it is
  // stopped here.
  ASSERT_FALSE(HasFailure());

  const fs::path www = root_ / "www";
  fs::create_directories(www);
  WritePng(www / "ann.png", 32, 32, [](int x, int y) {
    // The alphas include both ends and their neighbours, where rounding errors show. Moving on by
    // three per row pairs them with different colours: pixel (5, 2) takes index 11 % 8 = 3, alpha
    // 128, so its red of 40 must arrive as 20.
    const int alphas[] = {0, 1, 64, 128, 200, 254, 255, 255};
    return std::array<int, 4>{x * 8, y * 8, (x * y) & 255, alphas[(x + 3 * y) % 8]};
  });
  WritePng(www / "wide.png", 64, 48, [](int x, int y) {
    // Scaled from 64x48 to 32x32, the borders at x=32 and y=24 land exactly on column 16 and row
    // 16, so no output pixel mixes two quadrants. The last quadrant is bright but fully
    // transparent, so its colours must come out as 0.
    const std::array<int, 4> quadrants[] = {
        {200, 40, 10, 255}, {10, 200, 40, 128}, {30, 60, 220, 255}, {250, 250, 0, 0}};
    return quadrants[(x >= 32 ? 1 : 0) + (y >= 24 ? 2 : 0)];
  });
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // server starts.
  std::ofstream(www / "broken.png", std::ios::binary) << "not a picture";
  CLocalHttpServer server(CLocalHttpServer::kPlain, www, root_ / "server");
  ASSERT_TRUE(server.ok()) << server.error();

  fs::path book = Workbook("books/sample.xlsx");
  struct Case {
    const char* file;
    const char* name;
    const char* email;
    const char* label;
    bool picture;
  } cases[] = {
      {"ann.png", "Ann Lee", "ann@example.com", "Ann Lee", true},
      {"wide.png", "", "bo@example.com", "bo@example.com", true},
      {"broken.png", "Cy", "cy@example.com", "Cy", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Json::Value script;
    script["user"]["id"] = "u-1";
    script["user"]["token"] = "t-1";
    script["user"]["email"] = c.email;
    script["user"]["name"] = c.name;
    script["user"]["avatar"] = server.Base() + "/" + c.file;
    const fs::path scriptFile = root_ / "cloud.json";
    std::ofstream(scriptFile) << script;
    // Named per case, so a picture left by an earlier case cannot pass for this one.
    const fs::path picture = root_ / (std::string(c.file) + ".got.pam");
    int status = 0;
    // The host waits for the sign-in button to be enabled before it asks for the gallery's label
    // and picture.
    std::string out = RunShell("env " + Environment("KTW_CLOUD_SCRIPT=" + Quote(scriptFile.string())) +
                                   Quote(KTW_EXCEL_HOST) + " --install " + Quote(install.string()) +
                                   " --register --workbook " + Quote(book.string()) +
                                   " --wait-enabled VarneSignInButton --state VarneSignInGallery --image "
                                   "VarneSignInGallery=" +
                                   Quote(picture.string()),
                               &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_NE(out.find("VarneSignInButton is enabled"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("label=\"") + c.label + "\""), std::string::npos) << out;
    // The label has been checked by now; without a picture there is no file to compare.
    if (!c.picture) {
      EXPECT_NE(out.find("image VarneSignInGallery: no picture"), std::string::npos) << out;
      continue;
    }
    ASSERT_NE(out.find("image VarneSignInGallery: 32x32 picture written"), std::string::npos) << out;
    const std::string png = Quote((www / c.file).string());
    // Both planes go through the same scaling, so colour and alpha stay aligned. Giving width and
    // height stretches the picture to fill the square instead of keeping its proportions.
    const std::string fit = " | pamscale -width 32 -height 32";
    Pnm colour = ParsePnm(RunShell("pngtopnm " + png + fit + " 2>/dev/null"));
    Pnm alpha = ParsePnm(RunShell("pngtopnm -alpha " + png + fit + " 2>/dev/null"));
    ExpectPremultiplied(ParsePnm(ReadFile(picture)), colour, alpha);
  }
}

}  // namespace
