/*
 * Turns the shape anchors of a spreadsheet drawing into CXlsxShape values and writes such values
 * back as XML. Reading takes position and size from the anchor, the look from spPr, and keeps the
 * shape's own XML in sourceXml. Writing parses that text again and puts in only what the model
 * holds, so details the model has no field for survive a round trip. Sizes in the model are points
 * and those in the XML are EMU; cell markers are converted with the default column width and row
 * height in both directions. Anchors without a direct sp child pass through untouched.
 */
#include "platform/office/xlsx_drawing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/office/excel_range.h"
#include "platform/office/office_xml.h"

namespace {

constexpr const char* kNsDrawing = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr const char* kNsMain = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr double kEmuPerPoint = 12700.0;
constexpr double kRotationUnit = 60000.0;  // a:xfrm rot counts 1/60000 degree
constexpr long kNotPrimitive = 138;        // msoShapeNotPrimitive

// Office's auto-shape numbers and the preset geometries that draw them.
struct ShapePreset {
  long type;
  const char* preset;
};
constexpr ShapePreset kPresets[] = {{1, "rect"},     {2, "parallelogram"}, {3, "trapezoid"},
                                    {4, "diamond"},  {5, "roundRect"},     {6, "octagon"},
                                    {7, "triangle"}, {8, "rtTriangle"},    {9, "ellipse"}};

// A type outside the table is drawn as a rectangle. TypeOf goes the other way and answers
// kNotPrimitive for an unlisted preset, so the two are inverses only for the table's own rows.
const char* PresetOf(long type) {
  for (const auto& p : kPresets)
    if (p.type == type) return p.preset;
  return "rect";
}

long TypeOf(const std::string& preset) {
  for (const auto& p : kPresets)
    if (preset == p.preset) return p.type;
  return kNotPrimitive;
}

// The fill kinds exclude one another within a parent element. SetFill and SetLine use this test to
// clear old ones before they insert another, so a kind left out here would end up beside the new
// fill.
bool IsFill(std::string_view local) {
  return local == "noFill" || local == "solidFill" || local == "gradFill" || local == "blipFill" ||
         local == "pattFill" || local == "grpFill";
}

// A null element, a missing attribute and text that is no number all give 0, which lets callers
// pass the result of a failed Child lookup straight in.
double Number(const COfficeXmlElement* e, const char* attribute) {
  const std::string* text = e ? e->Attribute(attribute) : nullptr;
  return text ? std::strtod(text->c_str(), nullptr) : 0.0;
}

// Matches without the prefix, since a file may bind its namespaces to other prefixes. The pointer
// stays good when siblings are inserted or erased, because the vector holds the elements through
// unique_ptr; it dies with the element itself.
COfficeXmlElement* MutableChild(COfficeXmlElement& e, std::string_view local) {
  for (auto& c : e.children)
    if (c->LocalName() == local) return c.get();
  return nullptr;
}

// Replaces the value in place, so the attribute keeps its position and never appears twice, which
// would make the XML ill-formed.
void SetAttribute(COfficeXmlElement& e, const std::string& name, const std::string& value) {
  for (auto& a : e.attributes) {
    if (a.first == name) {
      a.second = value;
      return;
    }
  }
  e.attributes.emplace_back(name, value);
}

std::unique_ptr<COfficeXmlElement> Make(const std::string& name,
                                        std::vector<std::pair<std::string, std::string>> attributes = {}) {
  auto e = std::make_unique<COfficeXmlElement>();
  e->name = name;
  e->attributes = std::move(attributes);
  return e;
}

// Negative lengths become 0, and the result is a whole number: 1.5 points gives 19050.
std::string Emu(double points) {
  return std::to_string(std::llround(std::max(0.0, points) * kEmuPerPoint));
}

// Office keeps colours as red + green * 256 + blue * 65536; DrawingML writes them RRGGBB.
std::string HexColour(long rgb) {
  // Six digits and the terminator fit in the eight bytes because each part is masked to one byte.
  // Red, kept as 255, gives FF0000.
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", static_cast<unsigned>(rgb & 0xFF),
                static_cast<unsigned>((rgb >> 8) & 0xFF), static_cast<unsigned>((rgb >> 16) & 0xFF));
  return text;
}

long ColourOf(const std::string& hex) {
  // Swaps the outer bytes and leaves green in the middle: 336699 is read as 0x336699 and returned
  // as 0x996633. Text that isn't hexadecimal gives 0, black.
  unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
  return static_cast<long>(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16));
}

std::unique_ptr<COfficeXmlElement> FillElement(const CXlsxShape& s) {
  if (!s.fillVisible) return Make("a:noFill");
  auto fill = Make("a:solidFill");
  auto colour = Make("a:srgbClr", {{"val", HexColour(s.fillRgb)}});
  // The file stores opacity in 1/100000, the model transparency from 0 to 1: 0.25 is written as
  // 75000. An opaque fill needs no alpha element.
  if (s.transparency > 0.0f)
    colour->children.push_back(
        Make("a:alpha", {{"val", std::to_string(std::lround((1.0 - s.transparency) * 100000.0))}}));
  fill->children.push_back(std::move(colour));
  return fill;
}

// Index just after the last child whose local name is one of `after` (0 when none).
size_t PlaceAfter(const COfficeXmlElement& e, std::initializer_list<std::string_view> after) {
  size_t at = 0;
  // The children of spPr have a fixed order in the schema, so new ones can't simply be appended.
  // With xfrm, prstGeom and ln present, asking for the place after the geometry gives 2, which
  // puts a fill before ln.
  for (size_t i = 0; i < e.children.size(); ++i)
    for (std::string_view name : after)
      if (e.children[i]->LocalName() == name) at = i + 1;
  return at;
}

void SetFill(COfficeXmlElement& spPr, const CXlsxShape& s) {
  auto& kids = spPr.children;
  // The index moves on only when nothing was erased, as the next child slides into the freed
  // place. The insertion point is worked out after this loop, since erasing shifts the positions.
  for (size_t i = 0; i < kids.size();) {
    if (IsFill(kids[i]->LocalName()))
      kids.erase(kids.begin() + static_cast<long>(i));
    else
      ++i;
  }
  kids.insert(kids.begin() + static_cast<long>(PlaceAfter(spPr, {"xfrm", "custGeom", "prstGeom"})),
              FillElement(s));
}

// Edits an existing ln rather than replacing it, so its width, dashes and arrowheads stay. fresh
// says that the element was just built and has no style to take a line from.
void SetLine(COfficeXmlElement& spPr, const CXlsxShape& s, bool fresh) {
  COfficeXmlElement* ln = MutableChild(spPr, "ln");
  if (!ln) {
    if (s.lineVisible && !fresh) return;  // the line of the shape's style stays
    auto made = Make("a:ln");
    // Taken before the move below; the element keeps its address when the vector becomes its
    // owner.
    ln = made.get();
    // ln comes after the fill, so the fill kinds are listed too. ShapeElement calls SetFill first,
    // and the new fill is already in place here.
    size_t at = PlaceAfter(spPr, {"xfrm", "custGeom", "prstGeom", "noFill", "solidFill", "gradFill",
                                  "blipFill", "pattFill", "grpFill"});
    spPr.children.insert(spPr.children.begin() + static_cast<long>(at), std::move(made));
  }
  auto& kids = ln->children;
  bool filled = false;
  for (size_t i = 0; i < kids.size();) {
    std::string_view local = kids[i]->LocalName();
    // A noFill goes in either case: a visible line must lose it, and a hidden one gets a new one
    // below. Other fills go only when the line is hidden, so a visible line keeps its colour.
    if (local == "noFill" || (!s.lineVisible && IsFill(local))) {
      kids.erase(kids.begin() + static_cast<long>(i));
    } else {
      filled = filled || IsFill(local);
      ++i;
    }
  }
  if (!s.lineVisible) {
    // Put first because the schema wants the line's fill ahead of its dash and join elements.
    kids.insert(kids.begin(), Make("a:noFill"));
  } else if (!filled) {
    // A visible line needs a colour of its own when no style gives one: Office's thin black.
    auto solid = Make("a:solidFill");
    solid->children.push_back(Make("a:srgbClr", {{"val", "000000"}}));
    kids.insert(kids.begin(), std::move(solid));
  }
}

void SetTransform(COfficeXmlElement& spPr, const CXlsxShape& s) {
  COfficeXmlElement* xfrm = MutableChild(spPr, "xfrm");
  if (!xfrm) {
    spPr.children.insert(spPr.children.begin(), Make("a:xfrm"));
    xfrm = spPr.children.front().get();
  }
  auto& attrs = xfrm->attributes;
  // The old angle is removed first, so a shape turned back to 0 is left with no rot at all. Other
  // attributes, such as flips, stay. 45 degrees is written as 2700000.
  for (size_t i = 0; i < attrs.size();) {
    if (attrs[i].first == "rot")
      attrs.erase(attrs.begin() + static_cast<long>(i));
    else
      ++i;
  }
  long rot = std::lround(s.rotation * kRotationUnit);
  if (rot != 0) attrs.emplace_back("rot", std::to_string(rot));
  // off and ext are rebuilt from the model, in the order the schema asks for.
  xfrm->children.clear();
  xfrm->children.push_back(Make("a:off", {{"x", Emu(s.left)}, {"y", Emu(s.top)}}));
  xfrm->children.push_back(Make("a:ext", {{"cx", Emu(s.width)}, {"cy", Emu(s.height)}}));
}

// The shape's element: the one it was read from with the model's values put in, or a new one.
std::unique_ptr<COfficeXmlElement> ShapeElement(const CXlsxShape& s) {
  std::unique_ptr<COfficeXmlElement> sp;
  // Source text that can't be parsed leaves sp null, and the shape is then built anew just like
  // one without a source.
  if (!s.sourceXml.empty()) sp = ParseOfficeXml(s.sourceXml);
  bool fresh = !sp;
  if (fresh) {
    sp = Make("xdr:sp", {{"macro", ""}, {"textlink", ""}});
    auto nv = Make("xdr:nvSpPr");
    nv->children.push_back(Make("xdr:cNvPr"));
    nv->children.push_back(Make("xdr:cNvSpPr"));
    sp->children.push_back(std::move(nv));
    auto spPr = Make("xdr:spPr");
    auto geometry = Make("a:prstGeom", {{"prst", PresetOf(s.type)}});
    geometry->children.push_back(Make("a:avLst"));
    spPr->children.push_back(std::move(geometry));
    sp->children.push_back(std::move(spPr));
  }
  COfficeXmlElement* nv = MutableChild(*sp, "nvSpPr");
  if (!nv) {
    // Must be the first child; the insertion of spPr below at index 1 relies on nvSpPr being there
    // already.
    sp->children.insert(sp->children.begin(), Make("xdr:nvSpPr"));
    nv = sp->children.front().get();
  }
  COfficeXmlElement* cNvPr = MutableChild(*nv, "cNvPr");
  if (!cNvPr) {
    nv->children.insert(nv->children.begin(), Make("xdr:cNvPr"));
    cNvPr = nv->children.front().get();
  }
  SetAttribute(*cNvPr, "id", std::to_string(s.id));
  SetAttribute(*cNvPr, "name", s.name);
  COfficeXmlElement* spPr = MutableChild(*sp, "spPr");
  if (!spPr) {
    sp->children.insert(sp->children.begin() + 1, Make("xdr:spPr"));
    spPr = sp->children[1].get();
  }
  SetTransform(*spPr, s);
  // A fill or line read from a file is rewritten only when marked as changed. Gradients and theme
  // colours aren't held in the model, so rewriting them each time would flatten them to its plain
  // colour.
  if (fresh || s.fillChanged) SetFill(*spPr, s);
  if (fresh || s.lineChanged) SetLine(*spPr, s, fresh);
  return sp;
}

std::unique_ptr<COfficeXmlElement> Marker(const char* name, double x, double y) {
  // Whole cells go into col and row, the rest into the offsets: an x of two and a half default
  // widths gives col 2 and an offset of half a width.
  long col = static_cast<long>(std::floor(std::max(0.0, x) / kDefaultColumnWidth));
  long row = static_cast<long>(std::floor(std::max(0.0, y) / kDefaultRowHeight));
  // Past the last column or row the index stops at the edge. The offset is taken from the clamped
  // index, so it grows to hold the remaining distance.
  col = std::min(col, kSheetColumns - 1);
  row = std::min(row, kSheetRows - 1);
  auto marker = Make(name);
  auto add = [&](const char* tag, const std::string& value) {
    auto e = Make(tag);
    e->text = value;
    marker->children.push_back(std::move(e));
  };
  add("xdr:col", std::to_string(col));
  add("xdr:colOff", Emu(std::max(0.0, x) - static_cast<double>(col) * kDefaultColumnWidth));
  add("xdr:row", std::to_string(row));
  add("xdr:rowOff", Emu(std::max(0.0, y) - static_cast<double>(row) * kDefaultRowHeight));
  return marker;
}

// A cell marker (xdr:from or xdr:to) as points.
void ReadMarker(const COfficeXmlElement* marker, double& x, double& y) {
  // A missing marker or tag counts as 0, so an anchor without its from element starts at the
  // sheet's top left corner.
  auto value = [&](const char* tag) {
    const COfficeXmlElement* e = marker ? marker->Child(tag) : nullptr;
    return e ? std::strtod(e->text.c_str(), nullptr) : 0.0;
  };
  x = value("col") * kDefaultColumnWidth + value("colOff") / kEmuPerPoint;
  y = value("row") * kDefaultRowHeight + value("rowOff") / kEmuPerPoint;
}

// The namespace declarations in scope at `sp` that it does not make itself, so that its text
// stands alone.
void CopyDeclarations(const COfficeXmlElement& from, COfficeXmlElement& sp) {
  for (const auto& a : from.attributes)
    if ((a.first == "xmlns" || a.first.rfind("xmlns:", 0) == 0) && !sp.Attribute(a.first))
      sp.attributes.push_back(a);
}

}  // namespace

// Appends to shapes without clearing it, in document order, and adds nothing when the XML can't be
// parsed.
void ReadDrawingShapes(const std::string& drawingXml, std::vector<CXlsxShape>& shapes) {
  std::unique_ptr<COfficeXmlElement> root = ParseOfficeXml(drawingXml);
  if (!root) return;
  for (auto& anchor : root->children) {
    std::string_view kind = anchor->LocalName();
    if (kind != "twoCellAnchor" && kind != "oneCellAnchor" && kind != "absoluteAnchor") continue;
    COfficeXmlElement* sp = MutableChild(*anchor, "sp");
    // Pictures, charts and groups have no direct sp child and are skipped; WriteDrawingShapes uses
    // the same test to keep them.
    if (!sp) continue;
    CXlsxShape s;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const COfficeXmlElement* ext = anchor->Child("ext");
    if (kind == "absoluteAnchor") {
      const COfficeXmlElement* pos = anchor->Child("pos");
      x1 = Number(pos, "x") / kEmuPerPoint;
      y1 = Number(pos, "y") / kEmuPerPoint;
    } else {
      ReadMarker(anchor->Child("from"), x1, y1);
    }
    if (kind == "twoCellAnchor") {
      ReadMarker(anchor->Child("to"), x2, y2);
    } else {
      // These anchors give a size instead of an end marker: a cx of 1270000 puts the right edge
      // 100 points from the left.
      x2 = x1 + Number(ext, "cx") / kEmuPerPoint;
      y2 = y1 + Number(ext, "cy") / kEmuPerPoint;
    }
    s.left = static_cast<float>(x1);
    s.top = static_cast<float>(y1);
    // An end marker lying before the start gives size 0 rather than a negative one.
    s.width = static_cast<float>(std::max(0.0, x2 - x1));
    s.height = static_cast<float>(std::max(0.0, y2 - y1));
    const COfficeXmlElement* nv = sp->Child("nvSpPr");
    const COfficeXmlElement* cNvPr = nv ? nv->Child("cNvPr") : nullptr;
    s.id = static_cast<long>(Number(cNvPr, "id"));
    if (const std::string* name = cNvPr ? cNvPr->Attribute("name") : nullptr) s.name = *name;
    if (const COfficeXmlElement* spPr = sp->Child("spPr")) {
      const COfficeXmlElement* geometry = spPr->Child("prstGeom");
      const std::string* preset = geometry ? geometry->Attribute("prst") : nullptr;
      // A custom geometry has no prstGeom and counts as not primitive. Its outline survives in
      // sourceXml.
      s.type = preset ? TypeOf(*preset) : kNotPrimitive;
      if (const COfficeXmlElement* xfrm = spPr->Child("xfrm"))
        s.rotation = static_cast<float>(Number(xfrm, "rot") / kRotationUnit);
      // Only what the element states outright is taken over. For a theme colour or a gradient the
      // fields keep their defaults, and the source XML remains the true record.
      if (spPr->Child("noFill")) s.fillVisible = false;
      if (const COfficeXmlElement* solid = spPr->Child("solidFill")) {
        if (const COfficeXmlElement* colour = solid->Child("srgbClr")) {
          if (const std::string* val = colour->Attribute("val")) s.fillRgb = ColourOf(*val);
          if (const COfficeXmlElement* alpha = colour->Child("alpha"))
            s.transparency = static_cast<float>(1.0 - Number(alpha, "val") / 100000.0);
        }
      }
      if (const COfficeXmlElement* ln = spPr->Child("ln"))
        if (ln->Child("noFill")) s.lineVisible = false;
    } else {
      s.type = kNotPrimitive;
    }
    // The anchor goes before the root because the first declaration of a prefix wins, and the
    // nearer one is the one in force. Both must precede the serialization, or ShapeElement would
    // later parse text with undeclared prefixes.
    CopyDeclarations(*anchor, *sp);
    CopyDeclarations(*root, *sp);
    s.sourceXml = SerializeOfficeXml(*sp);
    shapes.push_back(std::move(s));
  }
}

std::string WriteDrawingShapes(const std::string* previous, const std::vector<CXlsxShape>& shapes) {
  std::unique_ptr<COfficeXmlElement> root = previous ? ParseOfficeXml(*previous) : nullptr;
  // No earlier drawing, an unreadable one or one with another root element all lead to a new,
  // empty drawing.
  if (!root || root->LocalName() != "wsDr")
    root = Make("xdr:wsDr", {{"xmlns:xdr", kNsDrawing}, {"xmlns:a", kNsMain}});
  std::vector<std::unique_ptr<COfficeXmlElement>> kept;
  // Drops the anchors that hold shapes, since the list replaces them all: a shape missing from it
  // disappears from the drawing. The kept anchors retain their order and come before the shapes.
  for (auto& anchor : root->children)
    if (!anchor->Child("sp")) kept.push_back(std::move(anchor));
  root->children = std::move(kept);
  // The new elements use the prefixes xdr and a; they declare them unless the root already does.
  const std::string* xdr = root->Attribute("xmlns:xdr");
  const std::string* a = root->Attribute("xmlns:a");
  // An earlier drawing may bind these namespaces to other prefixes, or these prefixes to other
  // namespaces. Declaring them on each new anchor settles it there without touching the root, on
  // which the kept anchors depend.
  std::vector<std::pair<std::string, std::string>> declarations;
  if (!xdr || *xdr != kNsDrawing) declarations.emplace_back("xmlns:xdr", kNsDrawing);
  if (!a || *a != kNsMain) declarations.emplace_back("xmlns:a", kNsMain);
  for (const CXlsxShape& s : shapes) {
    // Every shape gets a two-cell anchor, whichever kind it was read from.
    auto anchor = Make("xdr:twoCellAnchor", declarations);
    anchor->children.push_back(Marker("xdr:from", s.left, s.top));
    anchor->children.push_back(
        Marker("xdr:to", static_cast<double>(s.left) + s.width, static_cast<double>(s.top) + s.height));
    anchor->children.push_back(ShapeElement(s));
    // The schema requires this element at the end of the anchor, even when it is empty.
    anchor->children.push_back(Make("xdr:clientData"));
    root->children.push_back(std::move(anchor));
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n" + SerializeOfficeXml(*root);
}
