// The wrapper PDF's notice held against poppler and qpdf: the texts of page 1 (pdftotext), the
// two 64x64 pictures (pdfimages -list) and the four links at their rectangles (qpdf --json);
// then the stand-in rights library protects the complete PDF inside it, and rms-open gets that
// PDF back byte for byte.
#include "addin/rights/rms_wrapper_banner.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "addin/command/addin_utilities.h"
#include "addin/rights/page_builders.h"
#include "platform/outside/rms_encryption_interface.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/module_resources.h"
#include "tests/addin/rights/rms_test_support.h"

#ifndef KTW_RIBBON_IMAGE_DIR
#define KTW_RIBBON_IMAGE_DIR ""
#endif

namespace {

// The command that starts rms-open from the host's shell. Under Wine it is a Windows program,
// started by Wine's loader with the dependency DLLs (beside the test program) on its search path,
// which is a Windows path ("Z:" quoted apart, so that it stays one).
std::string RmsOpen() {
#ifdef _WIN32
  return "WINEPATH=Z:'" KTW_DEPENDENCY_DLL_DIR "' '" KTW_WINE_LOADER "' '" KTW_RMS_LIBRARY_DIR
         "/rms-open.exe'";
#else
  return "'" KTW_RMS_LIBRARY_DIR "/rms-open'";
#endif
}

// A one-page PDF with a line of text, its page box given; pageEntries go into the page.
std::string OnePagePdf(const std::string& box, const std::string& pageEntries = "") {
  const std::string content = "BT /F1 12 Tf 150 400 Td (Quarterly figures) Tj ET";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R " + pageEntries + " /MediaBox [" + box +
          "] /Contents 4 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
          ">> >> >> "
          ">>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  std::string pdf = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// The four numbers at the start of a link line are those expected, to within float rounding.
void ExpectRect(const std::string& line, const std::vector<double>& expected) {
  std::istringstream in(line);
  for (double value : expected) {
    double read = 0;
    ASSERT_TRUE(in >> read) << line;
    EXPECT_NEAR(read, value, 0.011) << line;
  }
}

class RmsWrapperBanner : public RmsMachine {
 protected:
  void SetUp() override {
    RmsMachine::SetUp();
#ifndef _WIN32  // Windows finds them in the program's resources (windows/banner_images.rc)
    for (UINT id : {640u, 641u}) {
      static std::vector<std::string> images;  // the registered bytes must outlive the test
      images.push_back(ReadText(fs::path(KTW_RIBBON_IMAGE_DIR) / (std::to_string(id) + ".png")));
      ASSERT_FALSE(images.back().empty()) << "the ribbon images are not drawn (target KTW_ExcelAddin_x64)";
      KtwRegisterResource(AddinModule(), u"PNG", id, images.back().data(),
                          static_cast<DWORD>(images.back().size()));
    }
#endif
  }
  std::string Run(const std::string& command) {
    int status = 0;
    std::string out = RunTool(command, &status);
    EXPECT_EQ(status, 0) << command << ":\n" << out;
    return out;
  }
  std::string Wrap(const std::string& box, const std::string& pageEntries = "") {
    const fs::path source = root_ / "redacted.pdf";
    std::ofstream(source, std::ios::binary) << OnePagePdf(box, pageEntries);
    const fs::path wrapper = root_ / "wrapper.pdf";
    EXPECT_EQ(AddRmsWrapperBanner(KtwUtf8ToUtf16(source.string()).c_str(),
                                  KtwUtf8ToUtf16(wrapper.string()).c_str()),
              1);
    return wrapper.string();
  }
  // Rect of each link annotation with its URI, from qpdf's JSON, rounded to two decimals.
  std::vector<std::string> Links(const std::string& pdf) {
    const std::string script =
        "import json,sys\n"
        "d=json.load(sys.stdin)['qpdf'][1]\n"
        "page=[v['value'] for k,v in d.items() if isinstance(v,dict) and "
        "v.get('value',{}).get('/Type')=='/Page'][0]\n"
        "r=lambda x: d['obj:'+x]['value'] if isinstance(x,str) and x.endswith(' R') else x\n"
        "for a in r(page['/Annots']):\n"
        "  o=r(a)\n"
        "  u=r(o['/A'])['/URI']\n"
        "  assert o['/Subtype']=='/Link' and o['/F']==4 and o['/BS']['/W']==0\n"
        "  print(' '.join('%.2f'%x for x in o['/Rect']), u[2:] if u.startswith('u:') else u)\n";
    std::ofstream(root_ / "links.py") << script;
    std::string out = Run("qpdf --json=2 --json-key=qpdf '" + pdf + "' | /usr/bin/python3 '" +
                          (root_ / "links.py").string() + "'");
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(RmsWrapperBanner, NoticeTextsPicturesAndLinksOnAnA4Page) {
  const std::string wrapper = Wrap("0 0 595 842");
  Run("qpdf --check '" + wrapper + "'");
  const std::string text = Run("pdftotext -f 1 -l 1 -layout '" + wrapper + "' -");
  for (const char* part :
       {"This redacted document is protected by Microsoft RMS. To view the full content, you must", "here",
        "[Visit", "Varne website", "to learn more how this PDF was created]", "Quarterly figures"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " is missing from\n" << text;
  const std::string images = Run("pdfimages -list '" + wrapper + "'");
  int pictures = 0;
  std::istringstream rows(images);
  for (std::string row; std::getline(rows, row);) {
    std::istringstream fields(row);
    std::string page, num, type, width, height;
    if (fields >> page >> num >> type >> width >> height && type == "image") {
      ++pictures;
      EXPECT_EQ(width + "x" + height, "64x64") << row;
    }
  }
  EXPECT_EQ(pictures, 2) << images;
  // The lock square at (A - B, H - 40) with side B, the logo at (W - A, H - 40); A = 0.087 W,
  // B = 0.615 A. The two text links sit on the baselines 821 and 809.
  const std::vector<std::string> links = Links(wrapper);
  ASSERT_EQ(links.size(), 4u) << images;
  const std::string here = RmsBannerUrls()[0].c_str();
  const std::string varne = RmsBannerUrls()[1].c_str();
  ExpectRect(links[0], {19.93, 802, 51.765, 833.835});
  EXPECT_EQ(links[0].substr(links[0].size() - here.size()), here);
  EXPECT_EQ(links[1].substr(links[1].size() - here.size()), here);
  EXPECT_EQ(links[1].find(" 821.00 "), links[1].find(' ')) << links[1];
  EXPECT_EQ(links[2].substr(links[2].size() - varne.size()), varne);
  EXPECT_EQ(links[2].find(" 809.00 "), links[2].find(' ')) << links[2];
  ExpectRect(links[3], {543.235, 802, 575.07, 833.835});
  EXPECT_EQ(links[3].substr(links[3].size() - varne.size()), varne);
}

TEST_F(RmsWrapperBanner, APageBoxAwayFromTheOriginShiftsEveryObjectAndLink) {
  const std::vector<std::string> links = Links(Wrap("100 50 695 892"));
  ASSERT_EQ(links.size(), 4u);
  ExpectRect(links[0], {119.93, 852, 151.765, 883.835});
  ExpectRect(links[3], {643.235, 852, 675.07, 883.835});
}

// A page's own links stay first; the notice's follow them in the same array.
TEST_F(RmsWrapperBanner, LinksJoinThePagesOwnAnnotations) {
  const std::vector<std::string> links = Links(Wrap(
      "0 0 595 842",
      "/Annots [<< /Type /Annot /Subtype /Link /F 4 /BS << /W 0 >> /Rect [10 10 20 20] /A << /S /URI /URI "
      "(https://example.com/own) >> >>]"));
  ASSERT_EQ(links.size(), 5u);
  EXPECT_EQ(links[0], "10.00 10.00 20.00 20.00 https://example.com/own");
  ExpectRect(links[1], {19.93, 802, 51.765, 833.835});
}

TEST_F(RmsWrapperBanner, AnUnreadableSourceWritesNothing) {
  std::ofstream(root_ / "broken.pdf") << "not a PDF";
  EXPECT_EQ(AddRmsWrapperBanner(KtwUtf8ToUtf16((root_ / "broken.pdf").string()).c_str(),
                                KtwUtf8ToUtf16((root_ / "out.pdf").string()).c_str()),
            0);
  EXPECT_FALSE(fs::exists(root_ / "out.pdf"));
}

TEST_F(RmsWrapperBanner, AWrapperThatCannotBeWrittenAnswersZero) {
  std::ofstream(root_ / "redacted.pdf", std::ios::binary) << OnePagePdf("0 0 595 842", "");
  EXPECT_EQ(AddRmsWrapperBanner(KtwUtf8ToUtf16((root_ / "redacted.pdf").string()).c_str(),
                                KtwUtf8ToUtf16((root_ / "no such folder/out.pdf").string()).c_str()),
            0);
}

TEST_F(RmsWrapperBanner, TextBuilderWithoutAPageReleasesWhatItWasGiven) {
  RIRE_SharedHandle<RIRE_ColorParams> colour;
  colour.MakeWritable();
  RIRE_SharedHandle<RIRE_TextParams> state;
  state.MakeWritable();
  AddTextObject(nullptr, nullptr, state, colour, CQV_ByteString("x"), 0, 0);
  EXPECT_EQ(colour.ShareCount(), 1);
  EXPECT_EQ(state.ShareCount(), 1);
  const float rect[4] = {0, 0, 1, 1};
  EXPECT_FALSE(AddUriLinkAnnotation(nullptr, nullptr, rect, CQV_ByteString("https://x")));
}

// The stand-in library protects the complete PDF inside the wrapper; rms-open gives it back.
TEST_F(RmsWrapperBanner, ProtectedFileCarriesTheCompletePdfThatRmsOpenGivesBack) {
  const std::string wrapper = Wrap("0 0 595 842");
  const fs::path complete = root_ / "complete.pdf";
  std::ofstream(complete, std::ios::binary) << OnePagePdf("0 0 595 842");
  const std::string original = ReadText(complete);
  HMODULE library = LoadLibraryW(
      KtwUtf8ToUtf16((root_ / "install/Plugins/Rivider/x64/RMSEncryption.dll").string()).c_str());
  ASSERT_NE(library, nullptr);
  auto mode = reinterpret_cast<PFN_SetProtectionMode>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, "SetProtectionMode")));
  auto wrap = reinterpret_cast<PFN_SetWrapperPath>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, "SetWrapperPath")));
  auto encrypt =
      reinterpret_cast<PFN_RMSEncrypt>(reinterpret_cast<void (*)()>(GetProcAddress(library, "RMSEncrypt")));
  ASSERT_TRUE(mode && wrap && encrypt);
  WCHAR output[kRmsOutputPathLength] = {};
  const std::u16string path = KtwUtf8ToUtf16(complete.string());
  std::char_traits<WCHAR>::copy(output, path.c_str(), path.size() + 1);
  // Before the wrapper is named nothing is protected, and the file stays.
  mode(1);
  EXPECT_EQ(encrypt(u"Contoso", 0, u"Confidential", 3, 0, output, nullptr), 0);
  EXPECT_EQ(ReadText(complete), original);
  wrap(KtwUtf8ToUtf16(wrapper).c_str());
  // Without a key file of its script the library has no key to protect with: it keeps none of its own.
  EXPECT_EQ(encrypt(u"Contoso", 0, u"Confidential", 3, 0, output, nullptr), 0);
  EXPECT_EQ(ReadText(complete), original);
  std::ofstream(root_ / "key") << "stand-in key material of this test";
  Script("{\"keyFile\": \"" + (root_ / "key").generic_string() + "\"}");  // no backslash to escape
  ASSERT_EQ(encrypt(u"Contoso", 0, u"Confidential", 3, 0, output, nullptr), 1);
  FreeLibrary(library);

  Run("qpdf --check '" + complete.string() + "'");
  const std::string shown = Run("pdftotext -f 1 -l 1 '" + complete.string() + "' -");
  EXPECT_NE(shown.find("protected by Microsoft RMS"), std::string::npos) << shown;
  EXPECT_EQ(ReadText(complete).find("Quarterly figures"), std::string::npos) << "the content is in the clear";
  std::string opened =
      Run(RmsOpen() + " '" + complete.string() + "' '" + (root_ / "back.pdf").string() + "'");
  opened.erase(std::remove(opened.begin(), opened.end(), '\r'), opened.end());  // a Windows program's lines
  EXPECT_EQ(opened, "issuer=Contoso template=Confidential\n");
  EXPECT_EQ(ReadText(root_ / "back.pdf"), original);
  // Another key, or a changed payload, does not open it.
  std::ofstream(root_ / "key") << "another key";
  int status = 0;
  RunTool(RmsOpen() + " '" + complete.string() + "' '" + (root_ / "no.pdf").string() + "'", &status);
  EXPECT_NE(status, 0);
}

}  // namespace
