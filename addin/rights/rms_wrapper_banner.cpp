/*
 * Adds a notice to the first page of a PDF and saves the result as a new file. AddRmsWrapperBanner
 * parses the source, lets BuildRmsWrapperPage change the document in memory and then writes it
 * out, all while the parser is still open. Sizes and offsets scale with the page width, so the
 * notice keeps its proportions on any page. Texts and addresses are matched by position alone: a
 * change to either list has to be carried into the drawing code.
 */
#include "addin/rights/rms_wrapper_banner.h"

#include <memory>

#include "addin/command/web_links.h"
#include "addin/rights/page_builders.h"
#include "addin/rights/png_bitmap.h"
#include "core/graphics/dib.h"
#include "core/pdf/colour/color_space.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/font/font.h"
#include "core/pdf/font/font_builders.h"
#include "core/pdf/font/font_encoding.h"
#include "core/pdf/page/content_generator.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/writer/pdf_creator.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/utf16.h"
#include "services/convert/post_process.h"

namespace {

constexpr UINT kLogoResource = 640;
constexpr UINT kLockResource = 641;

// Font metrics are in thousandths of the font size: a string width of 2500 at size 8 gives 20 page
// units. The descent is subtracted because it is negative below the baseline, so 900 and -200 at
// size 8 give a height of 8.8. The struct holds a plain pointer and releases nothing.
struct BannerFont {
  RIRE_Font* font = nullptr;
  // Width of encoded text at size, in page units.
  float Width(const CQV_ByteString& codes, float size) const {
    return font->GetStringWidth(reinterpret_cast<const uint8_t*>(codes.c_str()), codes.GetLength()) /
           1000.0f * size;
  }
  float Height(float size) const { return (font->GetAscent() - font->GetDescent()) / 1000.0f * size; }
};

RIRE_SharedHandle<RIRE_TextParams> TextState(RIRE_Document* document, RIRE_Font* font, float size) {
  RIRE_SharedHandle<RIRE_TextParams> state;
  if (RIRE_TextParams* params = state.MakeWritable()) {
    // The page caches keep the font; the state holds one more reference of it.
    params->SetFont(static_cast<RIRE_Font*>(document->GetPageCaches()->AcquireFont(font->GetFontDict(), 1)),
                    document, font->GetFontDict());
    params->m_FontSize = size;
  }
  return state;
}

RIRE_SharedHandle<RIRE_ColorParams> FillColour(float r, float g, float b) {
  RIRE_SharedHandle<RIRE_ColorParams> state;
  if (RIRE_ColorParams* params = state.MakeWritable()) {
    const float rgb[3] = {r, g, b};
    params->SetFillColor(GetStockColorSpace(2), rgb, 3);
  }
  return state;
}

// A rectangle handed to the link builder: translated by the box origin, left <= right, bottom <= top.
void Link(RIRE_Document* document, RIRE_Page* page, const CQV_FloatRect& box, float x0, float y0, float x1,
          float y1, const CQV_ByteString& url) {
  const float rect[4] = {box.left + std::min(x0, x1), box.bottom + std::min(y0, y1),
                         box.left + std::max(x0, x1), box.bottom + std::max(y0, y1)};
  AddUriLinkAnnotation(document, page, rect, url);
}

}  // namespace

// The blanks at the ends of some texts are measured with them and add to the gap that
// BuildRmsWrapperPage leaves between two texts.
std::vector<CQV_WideString> RmsBannerTexts() {
  return {
      u"-  This redacted document is protected by Microsoft RMS. To view the full content, you must "
      u"download an updated application from ",
      u"here ",
      u"-",
      u"[Visit ",
      u"Varne website ",
      u"to learn more how this PDF was created]"};
}

// The order of the keys fixes the use: the first address serves the lock and the upper line, the
// second the logo and the lower line.
std::vector<CQV_ByteString> RmsBannerUrls() {
  std::vector<CQV_ByteString> urls;
  for (const char16_t* key : {u"redaction_here", u"redaction_varne"}) {
    const std::string url = KtwUtf16ToUtf8(WebsitePageUrl(key));
    urls.emplace_back(url.c_str(), static_cast<int32_t>(url.size()));
  }
  return urls;
}

void BuildRmsWrapperPage(RIRE_Document* document, const CQV_DIBitmap* logo, const CQV_DIBitmap* lock,
                         const std::vector<CQV_WideString>& texts, const std::vector<CQV_ByteString>& urls) {
  if (!document || !logo || !lock || texts.size() != 6 || urls.size() != 2) return;
  RIRE_Dictionary* pageDict = document->GetPage(0);
  if (!pageDict) return;
  // Both fonts are built from this one table, which lets codes made with one be shown in the
  // other.
  const RIRE_EncodingTable winAnsi(kEncodingWinAnsi);
  BannerFont regular{AddStandard14Font(document, "TimesNewRoman", winAnsi.GetUnicodes())};
  BannerFont bold{AddStandard14Font(document, "Times-Bold", winAnsi.GetUnicodes())};
  if (!regular.font || !bold.font) return;
  std::unique_ptr<RIRE_Page> page(new RIRE_Page);
  if (!page) return;
  // The page's existing content has to be parsed completely before anything is added, because
  // GenerateContent later writes the content from the page's objects; parts not yet read would be
  // missing from it.
  page->Load(document, pageDict, 1);
  page->ParseContent(nullptr, 0);
  if (page->GetParseState() != kParseStateParsed) return;

  const CQV_FloatRect box = page->m_BBox;
  const float W = box.right - box.left;
  const float H = box.top - box.bottom;
  // The layout is drawn up for a page 595 units wide, the width of A4 in points, where s is 1 and
  // the text size 8. There A, the side margin, is about 51.8 and B, the side of the square
  // pictures, about 31.8. At a width of 1190 all of these double.
  const float s = W / 595;
  const float f = 8 * s;
  const float A = 0.087f * W;
  const float B = 0.615f * A;

  CQV_ByteString codes[6];
  float widths[6];
  for (int i = 0; i < 6; ++i) {
    // The bold font encodes all six texts, even the three shown in the regular one. The widths do
    // depend on the font, so each text is measured with the font that draws it.
    codes[i] = bold.font->EncodeText(texts[i]);
    widths[i] = (i < 3 ? bold : regular).Width(codes[i], f);
  }
  // One gap width, taken from the regular font, serves both lines.
  const float space = regular.font->GetCharWidth(regular.font->CodeFromUnicode(u' ')) / 1000.0f * f;
  const float hb = bold.Height(f);
  const float hr = regular.Height(f);
  const RIRE_SharedHandle<RIRE_ColorParams> black = FillColour(0, 0, 0);
  const RIRE_SharedHandle<RIRE_ColorParams> blue = FillColour(0, 0, 1);
  const RIRE_SharedHandle<RIRE_TextParams> boldState = TextState(document, bold.font, f);
  const RIRE_SharedHandle<RIRE_TextParams> regularState = TextState(document, regular.font, f);

  // The lock, with a link to the reader download over it.
  const CQV_Matrix lockMatrix(B, 0, 0, B, box.left + A - B, box.bottom + H - 40 * s);
  // The matrix stretches the picture's unit square to B by B, with its right edge at A, where the
  // text band begins. At a width of 595 it reaches from 40 to about 8.2 units below the top edge.
  AddBitmapToPage(document, page.get(), lock, &lockMatrix);
  // Link adds the box origin itself, so it is given page-relative coordinates, while pictures and
  // text need the origin added by hand. Mixing the two shifts links away from what they cover when
  // the box does not start at 0, 0.
  Link(document, page.get(), box, A - B, H - 40 * s, A, H - 40 * s + B, urls[0]);

  // Each line is centred in the band from A to W - A.
  struct Line {
    int first;
    float baseline, height;
    const RIRE_SharedHandle<RIRE_TextParams>& state;
    const CQV_ByteString& url;
  } lines[2] = {{0, H - 21 * s, hb, boldState, urls[0]}, {3, H - 33 * s, hr, regularState, urls[1]}};
  for (const Line& line : lines) {
    const int t = line.first;
    // 0.826 W is the band width, W less twice 0.087 W. At W = 595 the band is about 491.5 wide;
    // texts of 300, 100 and 20 with two gaps of 2 leave 67.5, so x starts about 33.7 to the right
    // of A. Texts wider than the band stick out equally on both sides.
    float x = A + (0.826f * W - widths[t] - widths[t + 1] - widths[t + 2] - 2 * space) / 2;
    AddTextObject(document, page.get(), line.state, black, codes[t], box.left + x,
                  box.bottom + line.baseline);
    x += widths[t] + space;
    AddTextObject(document, page.get(), line.state, blue, codes[t + 1], box.left + x,
                  box.bottom + line.baseline);
    // The clickable area spans the middle text alone, without the gaps, and rises from the
    // baseline by the line's font height.
    Link(document, page.get(), box, x, line.baseline, x + widths[t + 1], line.baseline + line.height,
         line.url);
    x += widths[t + 1] + space;
    AddTextObject(document, page.get(), line.state, black, codes[t + 2], box.left + x,
                  box.bottom + line.baseline);
  }

  // The logo, with a link to the maker's page over it.
  const CQV_Matrix logoMatrix(B, 0, 0, B, box.left + W - A, box.bottom + H - 40 * s);
  AddBitmapToPage(document, page.get(), logo, &logoMatrix);
  // The logo starts where the text band ends and mirrors the lock: each keeps A - B, about 19.9
  // units at a width of 595, from its page edge.
  Link(document, page.get(), box, W - A, H - 40 * s, W - A + B, H - 40 * s + B, urls[1]);

  // This comes last because it writes out the objects the page holds at this moment; anything
  // added later would not be in the content.
  RIRE_ContentStreamWriter writer(page.get());
  writer.GenerateContent();
}

int AddRmsWrapperBanner(CQV_WideString source, CQV_WideString destination) {
  OutputDebugStringW(u"add banner to wapper...");
  if (!InitPdfEngine()) return 0;
  RIRE_Parser parser;
  if (parser.StartParse(source.c_str()) != kParseSuccess || !parser.GetDocument()) return 0;
  std::unique_ptr<CQV_DIBitmap> logo(LoadPngResourceBitmap(kLogoResource));
  std::unique_ptr<CQV_DIBitmap> lock(LoadPngResourceBitmap(kLockResource));
  // A picture that failed to load arrives as null, and the page is then left as it was.
  BuildRmsWrapperPage(parser.GetDocument(), logo.get(), lock.get(), RmsBannerTexts(), RmsBannerUrls());
  OutputDebugStringW(u"generate wapper with banner...");
  bool written = false;
  {
    // The inner scope destroys the creator before CloseParser, since it works on the parser's
    // document.
    RIRE_Creator creator(parser.GetDocument());
    // The result reflects the writing alone; whether the notice was drawn is not reported.
    written = creator.Create(destination.c_str(), 0) != 0;
  }
  parser.CloseParser();
  return written ? 1 : 0;
}
