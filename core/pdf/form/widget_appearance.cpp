/*
 * Draws a form widget as PDF content operators and stores them as its normal appearance stream.
 * The field type leads to GenerateFieldAppearance, which resolves the default appearance to a
 * font, size and colour, works out an upright box plus a rotation matrix, and appends background,
 * border and text to one buffer in painting order. The target stream's dictionary is filled before
 * the text is laid out, because the font map works on its Resources, and again after the data is
 * stored. Keys missing in the widget are looked up along the Parent chain.
 */
#include "core/pdf/form/widget_appearance.h"

#include <cmath>

#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/syntax_utilities.h"
#include "core/pdf/document/word_scanner.h"
#include "core/pdf/font/font.h"
#include "core/pdf/form/appearance_colors.h"
#include "core/pdf/form/appearance_font_map.h"
#include "core/pdf/form/appearance_text.h"
#include "core/pdf/form/form_fonts.h"
#include "core/pdf/text/variable_text.h"
#include "core/runtime/binary_buffer.h"
#include "core/runtime/lock.h"
#include "core/runtime/text_number.h"

namespace {

// Field flags are bits of Ff, which the PDF format counts from 1: 0x1000 is bit 13, 0x20000 is bit
// 18 and 0x1000000 is bit 25.
constexpr int32_t kFieldMultiLine = 0x1000;
constexpr int32_t kFieldPassword = 0x2000;
constexpr int32_t kFieldPushButton = 0x10000;
constexpr int32_t kFieldCombo = 0x20000;
constexpr int32_t kFieldComb = 0x1000000;
// Counts the widget itself plus 32 ancestors. The limit also ends the walk when damaged Parent
// links form a loop.
constexpr int32_t kMaxParentDepth = 33;

// Takes the null of a failed attribute lookup, so a missing key reads as empty text and callers
// need one test for both cases.
CQV_ByteString ObjectText(RIRE_Object* object) {
  return object ? object->GetString() : CQV_ByteString();
}

// A missing key reads as 0, which means no flags set for Ff, left alignment for Q and the first
// item for TI.
int32_t ObjectInteger(RIRE_Object* object) {
  return object ? object->GetInteger() : 0;
}

RIRE_Array* ObjectArray(RIRE_Object* object) {
  return object ? object->AsArray() : nullptr;
}

CQV_WideString DecodeText(RIRE_Object* object) {
  return object ? object->GetWideText() : CQV_WideString();
}

// Writes x, y, width and height, the operand order of the re operator. Left 2, right 100, bottom 2
// and top 20 give "2 2 98 18"; op has to bring its own leading space.
void AppendRect(CQV_ByteTextBuffer& out, const CQV_FloatRect& rect, const char* op) {
  const CQV_ByteStringView space(" ");
  out << rect.left << space << rect.bottom << space << (rect.right - rect.left) << space
      << (rect.top - rect.bottom) << CQV_ByteStringView(op);
}

void AppendText(CQV_ByteTextBuffer& out, const CQV_ByteString& text) {
  out << text.AsView();
}

// Holds an existing numbered stream's lock until the call ends, on every path.
class StreamLockScope {
 public:
  StreamLockScope() = default;
  ~StreamLockScope() { CQV_Lock::Unlock(m_pLock); }
  StreamLockScope(const StreamLockScope&) = delete;
  StreamLockScope& operator=(const StreamLockScope&) = delete;
  // Good for one call per scope: a second Enter would overwrite the pointer, and the first lock
  // would stay held.
  void Enter(CQV_Lock* lock) {
    m_pLock = lock;
    CQV_Lock::Lock(m_pLock);
  }

 private:
  CQV_Lock* m_pLock = nullptr;
};

// What the stream dictionary needs from the widget, gathered once because UpdateStreamDict runs
// twice. The form and fontDict pointers must not be null, as they are used without a test.
struct AppearanceSetup {
  RIRE_Document* document;
  RIRE_Dictionary* form;
  RIRE_Dictionary* fontDict;  // the default font's dictionary (D)
  CQV_ByteString fontName;
  CQV_FloatRect bbox;
  CQV_Matrix matrix;
};

// BBox, Matrix and the Resources the stream's content names; false when a Font dictionary
// cannot be made.
bool UpdateStreamDict(RIRE_Dictionary* dict, const AppearanceSetup& setup) {
  // Repeating the call does no harm: Matrix and BBox are set to the same values, and the font is
  // added just when its name is absent.
  dict->SetMatrix("Matrix", setup.matrix);
  dict->SetRect("BBox", setup.bbox);
  RIRE_Dictionary* resources = dict->GetDict("Resources");
  // Without Resources the form's DR is cloned whole, so later additions to the stream's fonts
  // leave the form's own dictionary alone. The font name is not checked on this path; the next
  // call finds the clone and adds the name if it is missing.
  if (!resources) {
    RIRE_Dictionary* formResources = setup.form->GetDict("DR");
    if (formResources) dict->SetAt("Resources", formResources->Clone());
    return true;
  }
  RIRE_Dictionary* fonts = resources->GetDict("Font");
  if (!fonts) {
    fonts = RIRE_Dictionary::Create();
    if (!fonts) return false;
    resources->SetAt("Font", fonts);
  }
  // An entry that already has this name is kept, whatever font it refers to. A font dictionary
  // written directly inside another object has number 0 and cannot be referenced, so it is
  // skipped.
  if (!fonts->HasKey(setup.fontName.AsView()) && setup.fontDict->GetObjNum())
    fonts->SetReference(setup.fontName.AsView(), setup.document, setup.fontDict->GetObjNum());
  return true;
}

// Lays a text out in a fresh engine over the provider.
void LayOut(RIRE_VariableText& vt, CPVT_Provider& provider, const CQV_FloatRect& rect, float fontSize) {
  // Makes settings only; SetAndArrange does the layout. Callers can therefore set multi-line,
  // alignment and limits between the two calls.
  vt.SetProvider(&provider);
  vt.SetLayoutRect(rect);
  // A size of 0 in the default appearance asks for automatic sizing: "/Helv 0 Tf" lets the engine
  // choose, "/Helv 12 Tf" fixes 12.
  if (std::fabs(fontSize) < 0.0001f)
    vt.SetAutoFontSize(true);
  else
    vt.SetFontSize(fontSize);
}

// Has to come after all settings, since RearrangeAll lays the text out with them. The content
// rectangle and the iterator are read after this call.
void SetAndArrange(RIRE_VariableText& vt, const CQV_WideString& text) {
  vt.Initialize();
  vt.SetText(text.c_str(), 1, nullptr, nullptr);
  vt.RearrangeAll();
}

// The /Tx BMC and EMC pair marks the variable text of a field, the part a viewer replaces when the
// value is edited. With a clip, "re W n" sets the clipping path without painting it, and q and Q
// keep clip and colour from leaking out.
void AppendTextBlock(CQV_ByteTextBuffer& out, const CQV_FloatRect* clip, const CQV_ByteString& color,
                     const CQV_ByteString& text) {
  out << CQV_ByteStringView("/Tx BMC\nq\n");
  if (clip) AppendRect(out, *clip, " re\nW\nn\n");
  out << CQV_ByteStringView("BT\n");
  AppendText(out, color);
  AppendText(out, text);
  out << CQV_ByteStringView("ET\nQ\nEMC\n");
}

// Finds the text to show, not the exported value. With Opt holding the pair (us)(United States)
// and V being (us), the result is "United States". A V that matches no pair is returned as it
// stands, which covers plain string options and typed-in text.
CQV_WideString ComboValue(RIRE_Dictionary* widget) {
  RIRE_Array* options = ObjectArray(FindFieldAttribute(widget, "Opt", 0));
  RIRE_Object* selected = FindFieldAttribute(widget, "I", 0);
  if (!selected) {
    CQV_WideString value = DecodeText(FindFieldAttribute(widget, "V", 0));
    for (int32_t i = 0; options && i < options->GetCount(); ++i) {
      RIRE_Array* pair = options->GetArray(i);
      if (pair && pair->GetCount() > 1 && DecodeText(pair->GetResolvedItem(0)) == value)
        return DecodeText(pair->GetResolvedItem(1));
    }
    return value;
  }
  RIRE_Array* indices = selected->AsArray();
  if (!indices || indices->GetCount() == 0 || !options) return CQV_WideString();
  RIRE_Object* option = options->GetResolvedItem(indices->GetInteger(0));
  if (!option) return CQV_WideString();
  if (option->GetType() == kPDFObjString) return DecodeText(option);
  RIRE_Array* pair = option->AsArray();
  if (pair && pair->GetCount() > 1) return DecodeText(pair->GetResolvedItem(1));
  return CQV_WideString();
}

// An option is either a string or a pair of export value and display text, of which the second is
// shown. The option must not be null; anything of another type gives empty text.
CQV_WideString ListItemText(RIRE_Object* option) {
  if (option->GetType() == kPDFObjString) return DecodeText(option);
  RIRE_Array* pair = option->AsArray();
  if (pair && option->GetResolvedType() == kPDFObjArray) return DecodeText(pair->GetResolvedItem(1));
  return CQV_WideString();
}

}  // namespace

RIRE_Object* FindFieldAttribute(RIRE_Dictionary* dict, const char* key, int32_t depth) {
  for (; dict && depth < kMaxParentDepth; ++depth) {
    // The nearest dictionary wins, so a widget's own key overrides the one of its field.
    if (RIRE_Object* value = dict->GetResolvedItem(key)) return value;
    dict = dict->GetDict("Parent");
  }
  return nullptr;
}

// Looks one level up and no further. If the parent has V (A) and the widget V (B), the result is
// A; this keeps the widgets of one field showing the field's value.
RIRE_Object* FindParentFirstAttribute(RIRE_Dictionary* dict, const char* key) {
  if (!dict) return nullptr;
  RIRE_Dictionary* parent = dict->GetDict("Parent");
  if (parent)
    if (RIRE_Object* value = parent->GetResolvedItem(key)) return value;
  return dict->GetResolvedItem(key);
}

int32_t GenerateWidgetAppearance(RIRE_Document* document, RIRE_Dictionary* widget) {
  if (!document || !widget || widget->GetString("Subtype") != "Widget") return 0;
  const CQV_ByteString type = ObjectText(FindFieldAttribute(widget, "FT", 0));
  if (type.IsEmpty()) return 0;
  const int32_t flags = ObjectInteger(FindFieldAttribute(widget, "Ff", 0));
  if (type == "Tx") return GenerateTextFieldAppearance(document, widget);
  // List boxes and combo boxes share the type Ch; the combo bit of the inherited flags tells them
  // apart.
  if (type == "Ch")
    return (flags & kFieldCombo) ? GenerateComboBoxAppearance(document, widget)
                                 : GenerateListBoxAppearance(document, widget);
  if (type == "Btn") {
    RIRE_Dictionary* parent = widget->GetDict("Parent");
    // Nothing is to be done for a push button, for a widget with its own state, or when the parent
    // has no state to pass on; all of these count as handled.
    if ((flags & kFieldPushButton) || widget->HasKey("AS") || !parent || !parent->HasKey("AS")) return 1;
    widget->SetName("AS", parent->GetString("AS").AsView());
  }
  // Field types without a branch above, such as signatures, also end here and get no appearance.
  return 1;
}

int32_t GenerateTextFieldAppearance(RIRE_Document* document, RIRE_Dictionary* widget) {
  return GenerateFieldAppearance(document, widget, kWidgetKindText);
}

int32_t GenerateComboBoxAppearance(RIRE_Document* document, RIRE_Dictionary* widget) {
  return GenerateFieldAppearance(document, widget, kWidgetKindComboBox);
}

int32_t GenerateListBoxAppearance(RIRE_Document* document, RIRE_Dictionary* widget) {
  return GenerateFieldAppearance(document, widget, kWidgetKindListBox);
}

// A result of 0 does not mean an untouched document: DR, Font, a stand-by font, AP and N are added
// as they are needed, before later steps can fail.
int32_t GenerateFieldAppearance(RIRE_Document* document, RIRE_Dictionary* widget, int32_t kind) {
  if (!document || !widget) return 0;
  RIRE_Dictionary* catalog = document->GetCatalog();
  RIRE_Dictionary* form = catalog ? catalog->GetDict("AcroForm") : nullptr;
  if (!form) return 0;

  CQV_ByteString da = ObjectText(FindFieldAttribute(widget, "DA", 0));
  // The form's default appearance serves when the field chain has none or an empty one. Without
  // either there is no font to draw with.
  if (da.IsEmpty()) da = form->GetString("DA");
  if (da.IsEmpty()) return 0;
  RIRE_WordScanner scanner(da.AsView());
  // Stops at the two operands in front of Tf, so the next two words are the font name and the
  // size. "0 g /Helv 12 Tf" yields "/Helv" and then "12".
  if (!scanner.SeekToOperands("Tf", 2)) return 0;
  const CQV_ByteString fontWord(scanner.ReadWord());
  if (fontWord.IsEmpty() || fontWord[0] != '/') return 0;
  // Drops the slash and decodes the escapes, since dictionary keys are compared in decoded form:
  // "/My#20Font" becomes "My Font".
  const CQV_ByteString fontName = DecodeNameEscapes(fontWord.Mid(1));
  if (fontName.IsEmpty()) return 0;
  const float fontSize = TextToFloat(scanner.ReadWord());
  const CPVT_ColorValue textColor = ParseColorFromDA(da);

  // The widget's own DR counts only if it holds a Font dictionary; otherwise the form's DR is used
  // and created when absent.
  RIRE_Dictionary* ownResources = widget->GetDict("DR");
  RIRE_Dictionary* resources = ownResources && ownResources->GetDict("Font") ? ownResources : nullptr;
  if (!resources) {
    resources = form->GetDict("DR");
    if (!resources) {
      resources = RIRE_Dictionary::Create();
      if (!resources) return 0;
      form->SetAt("DR", resources);
    }
  }
  RIRE_Dictionary* fonts = resources->GetDict("Font");
  if (!fonts) {
    fonts = RIRE_Dictionary::Create();
    if (!fonts) return 0;
    resources->SetAt("Font", fonts);
  }
  RIRE_Dictionary* fontDict = fonts->GetDict(fontName.AsView());
  // An unknown font name gets a Helvetica font under that same name, so the name in the default
  // appearance resolves. It becomes a numbered object because UpdateStreamDict can add it by
  // reference only.
  if (!fontDict) {
    fontDict = RIRE_Dictionary::Create();
    if (!fontDict) return 0;
    fontDict->SetName("Type", "Font");
    fontDict->SetName("Subtype", "Type1");
    fontDict->SetName("BaseFont", "Helvetica");
    fontDict->SetName("Encoding", "WinAnsiEncoding");
    fonts->SetReference(fontName.AsView(), document, document->AddNumberedObject(fontDict));
  }
  RIRE_Font* defaultFont = LoadDocumentFont(document, fontDict);
  if (!defaultFont) return 0;

  CQV_FloatRect rect;
  if (RIRE_Array* rectArray = widget->GetArray("Rect")) {
    bool numbers = rectArray->GetCount() == 4;
    for (int32_t i = 0; numbers && i < 4; ++i) {
      RIRE_Object* item = rectArray->GetResolvedItem(i);
      numbers = item && item->GetType() == kPDFObjNumber;
    }
    if (numbers)
      rect = CQV_FloatRect(rectArray->GetNumber(0), rectArray->GetNumber(2), rectArray->GetNumber(1),
                           rectArray->GetNumber(3));
  }
  const float w = rect.right - rect.left;
  const float h = rect.top - rect.bottom;
  RIRE_Dictionary* mk = widget->GetDict("MK");
  // Full turns drop out, so 450 becomes 90. An angle like 45 reaches the default case and gets an
  // empty box.
  const int32_t rotation = (mk ? mk->GetInteger("R") : 0) % 360;
  AppearanceSetup setup{
      document, form, fontDict, fontName, CQV_FloatRect(0, w, 0, h), CQV_Matrix(1, 0, 0, 1, 0, 0)};
  switch (rotation) {
    case 0:
      break;
    case 90:
      // For quarter turns the box swaps its sides, so that text is laid out upright along the long
      // side, and the matrix turns it back onto the widget. With w = 200 and h = 20 the box is 20
      // wide and 200 high, and its corner (20, 200) maps to (0, 20).
      setup.bbox = CQV_FloatRect(0, h, 0, w);
      setup.matrix = CQV_Matrix(0, 1, -1, 0, w, 0);
      break;
    case 180:
      setup.matrix = CQV_Matrix(-1, 0, 0, -1, w, h);
      break;
    case 270:
      setup.bbox = CQV_FloatRect(0, h, 0, w);
      setup.matrix = CQV_Matrix(0, -1, 1, 0, 0, h);
      break;
    default:
      setup.bbox = CQV_FloatRect(0, 0, 0, 0);
      break;
  }
  const CQV_FloatRect& bbox = setup.bbox;

  float borderWidth = 1;
  int32_t style = kBorderSolid;
  CPVT_DashPattern dash;
  CPVT_ColorValue leftTop;
  CPVT_ColorValue rightBottom;
  if (RIRE_Dictionary* bs = widget->GetDict("BS")) {
    if (bs->HasKey("W")) borderWidth = bs->GetNumber("W");
    if (RIRE_Array* dashArray = bs->GetArray("D"))
      dash = CPVT_DashPattern{dashArray->GetInteger(0), dashArray->GetInteger(1), dashArray->GetInteger(2)};
    const CQV_ByteString styleName = bs->GetString("S");
    // The first letter of S decides the style; an empty or unknown name keeps the solid border.
    const char first = styleName.IsEmpty() ? 0 : static_cast<char>(styleName[0]);
    if (first == 'B' || first == 'I') {
      // Bevelled and inset borders draw two shaded halves, each as wide as the stated width.
      const bool beveled = first == 'B';
      style = beveled ? kBorderBeveled : kBorderInset;
      borderWidth *= 2;
      // A white upper-left and a mid-grey lower-right edge look raised; the darker upper-left edge
      // of the inset style looks sunken.
      leftTop = CPVT_ColorValue{kPVTColorGray, beveled ? 1.0f : 0.5f, 0, 0, 0};
      rightBottom = CPVT_ColorValue{kPVTColorGray, beveled ? 0.5f : 0.75f, 0, 0, 0};
    } else if (first == 'D') {
      style = kBorderDashed;
    } else if (first == 'U') {
      style = kBorderUnderline;
    }
  }
  const CPVT_ColorValue borderColor = ColorFromArray(mk ? mk->GetArray("BC") : nullptr);
  const CPVT_ColorValue background = ColorFromArray(mk ? mk->GetArray("BG") : nullptr);

  CQV_ByteTextBuffer out;
  const CQV_ByteString backgroundOp = BuildColorOperator(background, true);
  // An empty operator means there is no background colour, so no rectangle is filled. The border
  // is appended afterwards and so paints over the fill.
  if (!backgroundOp.IsEmpty()) {
    out << CQV_ByteStringView("q\n") << backgroundOp.AsView();
    AppendRect(out, bbox, " re f\n");
    out << CQV_ByteStringView("Q\n");
  }
  const CQV_ByteString border =
      BuildBorder(bbox, borderWidth, borderColor, leftTop, rightBottom, style, dash);
  if (!border.IsEmpty()) out << CQV_ByteStringView("q\n") << border.AsView() << CQV_ByteStringView("Q\n");
  // The area inside the border. A bevelled border of stated width 2 takes 4 units from every side
  // because of the doubling above. In a box too small for that the edges cross, and Normalize puts
  // them back in order.
  CQV_FloatRect body(bbox.left + borderWidth, bbox.right - borderWidth, bbox.bottom + borderWidth,
                     bbox.top - borderWidth);
  body.Normalize();

  RIRE_Dictionary* ap = widget->GetDict("AP");
  if (!ap) {
    ap = RIRE_Dictionary::Create();
    if (!ap) return 0;
    widget->SetAt("AP", ap);
  }
  RIRE_Stream* stream = ap->GetStream("N");
  StreamLockScope lock;
  if (!stream) {
    stream = RIRE_Stream::Create(nullptr, 0, nullptr);
    if (!stream) return 0;
    ap->SetReference("N", document, document->AddNumberedObject(stream));
  } else if (stream->GetObjNum()) {
    RIRE_PageCaches* caches = document->GetPageCaches();
    // An existing numbered stream may be in use elsewhere, so its lock is held from here to the
    // return, across the dictionary updates and the data change. A stream just created needs none.
    if (caches) lock.Enter(caches->GetObjectLock(stream));
  }
  RIRE_Dictionary* streamDict = stream->GetDict();
  // A stream that has no dictionary yet is let through here; after the data is stored a missing
  // dictionary is a failure.
  if (streamDict && !UpdateStreamDict(streamDict, setup)) return 0;
  RIRE_Dictionary* streamResources = streamDict ? streamDict->GetDict("Resources") : nullptr;

  CPVT_FontMap fontMap(document, streamResources, defaultFont, fontName);
  CPVT_Provider provider(&fontMap);
  const CQV_ByteString colorOp = BuildColorOperator(textColor, true);
  if (kind == kWidgetKindText) {
    CQV_WideString value;
    if (RIRE_Object* v = FindParentFirstAttribute(widget, "V")) {
      // Bytes of a value shown in Symbol are codes of that font, so the font decodes them instead
      // of the usual text-string rules.
      if (defaultFont->GetBaseFont() == "Symbol")
        value = defaultFont->DecodeText(v->GetString());
      else
        value = DecodeText(v);
    }
    const int32_t alignment = ObjectInteger(FindFieldAttribute(widget, "Q", 0));
    const int32_t flags = ObjectInteger(FindFieldAttribute(widget, "Ff", 0));
    const int32_t maxLen = ObjectInteger(FindFieldAttribute(widget, "MaxLen", 0));
    RIRE_VariableText vt;
    LayOut(vt, provider, body, fontSize);
    if (flags & kFieldMultiLine) {
      vt.SetMultiLine(true);
      vt.SetAutoWrap(true);
    }
    const uint16_t password = (flags & kFieldPassword) ? '*' : 0;
    if (password) vt.SetPasswordChar(password);
    // In a comb field MaxLen is the number of cells the width is divided into; in other fields it
    // limits the characters.
    if (flags & kFieldComb)
      vt.SetCombCells(maxLen);
    else
      vt.SetCharLimit(maxLen);
    vt.SetAlignment(alignment);
    SetAndArrange(vt, value);
    const CQV_FloatRect content = vt.GetContentRect();
    CQV_FloatPoint offset(0, 0);
    // Centres a single line by half the spare height: content 12 high in a body 20 high gives (12
    // - 20) * 0.5 = -4, a shift down from the top. Multi-line text stays at the top.
    if (!(flags & kFieldMultiLine))
      offset.y = ((content.top - content.bottom) - (body.top - body.bottom)) * 0.5f;
    const CQV_ByteString text =
        BuildEditContent(&fontMap, vt.GetIterator(), offset, !(flags & kFieldComb), password, nullptr);
    if (!text.IsEmpty()) {
      // Clipping is written just when the content is wider or higher than the body.
      const bool clip = (body.right - body.left) < (content.right - content.left) ||
                        (body.top - body.bottom) < (content.top - content.bottom);
      AppendTextBlock(out, clip ? &body : nullptr, colorOp, text);
    }
  } else if (kind == kWidgetKindComboBox) {
    const CQV_WideString value = ComboValue(widget);
    // The right-hand 9 units are kept clear of text and the left edge gets a margin of 1. A body
    // from 2 to 98 leaves the edit area 3 to 89.
    CQV_FloatRect button(body.right - 9, body.right, body.bottom, body.top);
    button.Normalize();
    CQV_FloatRect edit(body.left + 1, button.left, body.bottom, body.top);
    edit.Normalize();
    RIRE_VariableText vt;
    LayOut(vt, provider, edit, fontSize);
    SetAndArrange(vt, value);
    const CQV_FloatRect content = vt.GetContentRect();
    const CQV_FloatPoint offset(0, ((content.top - content.bottom) - (edit.top - edit.bottom)) * 0.5f);
    const CQV_ByteString text = BuildEditContent(&fontMap, vt.GetIterator(), offset, true, 0, nullptr);
    if (!text.IsEmpty()) AppendTextBlock(out, &edit, colorOp, text);
  } else {
    RIRE_Array* options = ObjectArray(FindFieldAttribute(widget, "Opt", 0));
    RIRE_Array* selected = ObjectArray(FindFieldAttribute(widget, "I", 0));
    const int32_t topIndex = ObjectInteger(FindFieldAttribute(widget, "TI", 0));
    CQV_ByteTextBuffer items;
    // The top edge of the next item, moving down by each item's height.
    float y = body.top;
    for (int32_t i = topIndex < 0 ? 0 : topIndex; options && i < options->GetCount(); ++i) {
      // Items 8 high in a body from 20 down to 0 start at 20, 12 and 4; the loop ends at -4. The
      // third one hangs over the bottom edge and is cut by the clip below.
      if (y < body.bottom && std::fabs(y - body.bottom) >= 0.0001f) break;
      RIRE_Object* option = options->GetResolvedItem(i);
      if (!option) continue;
      const CQV_WideString itemText = ListItemText(option);
      bool isSelected = false;
      for (int32_t s = 0; selected && s < selected->GetCount() && !isSelected; ++s) {
        RIRE_Object* index = selected->GetResolvedItem(s);
        isSelected = index && index->GetType() == kPDFObjNumber && index->GetInteger() == i;
      }
      RIRE_VariableText vt;
      vt.SetProvider(&provider);
      // The rectangle has no height and its top is 0, so the item's height comes from the layout
      // and the offset y alone places it.
      vt.SetLayoutRect(CQV_FloatRect(body.left, body.right, 0, 0));
      // Automatic sizing needs a height to fill, which a list item lacks; size 0 becomes 12.
      vt.SetFontSize(std::fabs(fontSize) < 0.0001f ? 12 : fontSize);
      SetAndArrange(vt, itemText);
      const CQV_FloatRect content = vt.GetContentRect();
      const float itemHeight = content.top - content.bottom;
      const CQV_ByteString text =
          BuildEditContent(&fontMap, vt.GetIterator(), CQV_FloatPoint(0, y), true, 0, nullptr);
      // A selected item gets a dark blue bar, closed by its own Q, and then white text instead of
      // the field's text colour.
      if (isSelected) {
        items << CQV_ByteStringView("q\n")
              << BuildColorOperator(CPVT_ColorValue{kPVTColorRGB, 0, 51.0f / 255, 113.0f / 255, 0}, true)
                     .AsView();
        AppendRect(items, CQV_FloatRect(body.left, body.right, y - itemHeight, y), " re f\n");
        items << CQV_ByteStringView("Q\nBT\n")
              << BuildColorOperator(CPVT_ColorValue{kPVTColorGray, 1, 0, 0, 0}, true).AsView();
      } else {
        items << CQV_ByteStringView("BT\n") << colorOp.AsView();
      }
      items << text.AsView() << CQV_ByteStringView("ET\n");
      y -= itemHeight;
    }
    // With no items drawn, the stream holds just background and border.
    if (items.GetSize() > 0) {
      out << CQV_ByteStringView("/Tx BMC\nq\n");
      AppendRect(out, body, " re\nW\nn\n");
      out << items << CQV_ByteStringView("Q\nEMC\n");
    }
  }

  const CQV_ByteStringView content = out.GetByteView();
  if (!stream->SetMemoryData(const_cast<uint8_t*>(content.GetPtr()),
                             static_cast<uint64_t>(content.GetLength()), 0, 0))
    return 0;
  // Fetched again because storing the data can give a stream its dictionary; BBox, Matrix and the
  // font are then put in place for good.
  streamDict = stream->GetDict();
  if (!streamDict || !UpdateStreamDict(streamDict, setup)) return 0;
  return 1;
}
