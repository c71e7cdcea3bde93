/*
 * Covers the current selection with grey rectangles that serve as redaction marks.
 * MarkSelectionForRedaction checks the workbook, window and sheet, switches the drawing tool off,
 * and then takes one of two roads: one rectangle per area of a cell range, or one per selected
 * shape found by SelectionShapeFinder. Both roads draw through AddRedactionRect, which formats
 * each new shape. COM errors raised on the way are caught only in MarkSelectionForRedaction.
 */
#include "addin/redaction/mark_selection.h"

#include <cmath>

#include "addin/redaction/late_bound.h"

namespace {

// Sets the type by hand, so that the argument goes out as VT_I4 whatever integer type the caller
// started from.
_variant_t Int(LONG i) {
  _variant_t v;
  v.vt = VT_I4;
  v.lVal = i;
  return v;
}

_variant_t Float(float f) {
  _variant_t v;
  v.vt = VT_R4;
  v.fltVal = f;
  return v;
}

// Only a value that will not convert gives 0; a failing property read still raises. In
// FormatRedactionMark such a 0 makes the fill settings be written, but leaves shadow, reflection,
// soft edge and 3-D alone.
LONG LongOrZero(IDispatch* object, DISPID dispid) {
  _variant_t value = LateBound::Get(object, dispid);
  _variant_t number;
  if (FAILED(VariantChangeType(&number, &value, 0, VT_I4))) return 0;
  return number.lVal;
}

// Switches Excel's rectangle drawing tool off, as the redaction commands arm it.
void SwitchOffRectangleTool(_Application* app, const CMarkSelectionHost& host) {
  // Cleared before the first COM call, so the flag is 0 even if a later call raises.
  if (host.markingFlag) *host.markingFlag = 0;
  _CommandBarsPtr bars = app->GetCommandBars();
  // The command toggles, so it is executed only while pressed; otherwise it would arm the tool.
  if (bars && bars->GetPressedMsoOrRaise(_bstr_t(u"ShapeRectangle")) != VARIANT_FALSE)
    bars->ExecuteMsoOrRaise(_bstr_t(u"ShapeRectangle"));
}

}  // namespace

// Gives a shape the uniform look of a mark: no outline, a solid grey fill and no effects. Each
// part of the format is skipped when the shape returns no object for it, and apart from the
// outline a property is written only when its value differs. A failing call raises and leaves the
// parts already set.
void FormatRedactionMark(IDispatch* shape, int hostVersion) {
  if (IDispatchPtr line = LateBound::GetObject(shape, DISPID_Shape_Line))
    LateBound::Put(line, 0x17, Int(msoFalse));
  if (IDispatchPtr fill = LateBound::GetObject(shape, DISPID_Shape_Fill)) {
    if (LongOrZero(fill, DISPID_FillFormat_Visible) != msoTrue)
      LateBound::Put(fill, DISPID_FillFormat_Visible, Int(msoTrue));
    if (LongOrZero(fill, DISPID_FillFormat_Type) != msoFillSolid)
      LateBound::Call(fill, DISPID_FillFormat_Solid);
    // Version 12 and below gets an opaque mark (0.0), anything later a half transparent one (0.5).
    // Both values are exact in binary, so the direct comparison below is reliable.
    float transparency = hostVersion > 12 ? 0.5f : 0.0f;
    if (LateBound::GetFloat(fill, DISPID_FillFormat_Transparency) != transparency)
      LateBound::Put(fill, DISPID_FillFormat_Transparency, Float(transparency));
    if (IDispatchPtr color = LateBound::GetObject(fill, DISPID_FillFormat_ForeColor))
      if (LongOrZero(color, DISPID_ColorFormat_RGB) != kRedactionGrey)
        LateBound::Put(color, DISPID_ColorFormat_RGB, Int(kRedactionGrey));
  }
  if (IDispatchPtr shadow = LateBound::GetObject(shape, DISPID_Shape_Shadow))
    if (LongOrZero(shadow, 0x17) != 0) LateBound::Put(shadow, 0x17, Int(msoFalse));
  if (IDispatchPtr reflection = LateBound::GetObject(shape, DISPID_Shape_Reflection))
    if (LongOrZero(reflection, 0x6C) != 0) LateBound::Put(reflection, 0x6C, Int(0));
  if (IDispatchPtr glow = LateBound::GetObject(shape, DISPID_Shape_Glow)) {
    // As a signed LONG this is -2147483648, the form in which LongOrZero returns the colour, so
    // the comparison works on equal types.
    const LONG noGlow = static_cast<LONG>(0x80000000u);
    if (IDispatchPtr color = LateBound::GetObject(glow, 0x67))
      if (LongOrZero(color, DISPID_ColorFormat_RGB) != noGlow)
        LateBound::Put(color, DISPID_ColorFormat_RGB, Int(noGlow));
    _variant_t radius = LateBound::Get(glow, 0x68);
    _variant_t value;
    // Compares with a tolerance: a radius of 0.000005 counts as none, while 2.0 is set to 0. A
    // radius that does not convert is left alone.
    if (SUCCEEDED(VariantChangeType(&value, &radius, 0, VT_R4)) && std::fabs(value.fltVal) > 0.00001f)
      LateBound::Put(glow, 0x68, Float(0.0f));
  }
  if (IDispatchPtr softEdge = LateBound::GetObject(shape, DISPID_Shape_SoftEdge))
    if (LongOrZero(softEdge, 0x6C) != 0) LateBound::Put(softEdge, 0x6C, Int(0));
  if (IDispatchPtr threeD = LateBound::GetObject(shape, DISPID_Shape_ThreeD))
    if (LongOrZero(threeD, 0x17) != 0) LateBound::Put(threeD, 0x17, Int(msoFalse));
}

// Draws one mark and answers false when no shape came back. Position and size are passed to Excel
// as they are, so limits such as kMaxMarkExtent are the caller's business.
bool AddRedactionRect(IDispatch* shapes, float left, float top, float width, float height, float rotation,
                      const CMarkSelectionHost& host) {
  // The arguments go by position: type, left, top, width, height.
  IDispatchPtr shape =
      LateBound::GetObject(shapes, DISPID_Shapes_AddShape,
                           {Int(msoShapeRectangle), Float(left), Float(top), Float(width), Float(height)});
  if (!shape) return false;
  FormatRedactionMark(shape, host.hostVersion);
  // AddShape takes no angle, so the rotation is set on the finished shape.
  LateBound::Put(shape, DISPID_Shape_Rotation, Float(rotation));
  // Tells a drawn mark from the 0 that SwitchOffRectangleTool leaves, so after a run that drew
  // nothing the flag stays 0.
  if (host.markingFlag) *host.markingFlag = -1;
  return true;
}

// One shared object, so m_app, m_shapes and m_found keep their values from one call to the next
// and must be set again for each selection.
SelectionShapeFinder& SelectionShapeFinder::Instance() {
  static SelectionShapeFinder finder;
  return finder;
}

// Needs m_shapes, which CollectSelectedShapes sets. A failing lookup raises rather than giving an
// empty pointer.
IDispatchPtr SelectionShapeFinder::FindShapeByName(const _bstr_t& name) {
  if (!m_shapes) _com_issue_error(E_POINTER);
  return LateBound::GetObject(m_shapes, DISPID_Shapes_Item, {_variant_t(name)});
}

// Tries the cases in order: a single shape, a group of drawing objects with a shape range, then
// any other drawing object or chart by name. The result refers to the finder's own list and is
// overwritten by the next call.
const std::vector<IDispatchPtr>& SelectionShapeFinder::CollectSelectedShapes(IDispatch* selection,
                                                                             IDispatch* shapes) {
  // Cleared ahead of the null check, so without a selection the caller gets an empty list and not
  // the previous one.
  m_found.clear();
  m_shapes = shapes;
  if (!selection) return m_found;
  if (LateBound::Answers(selection, KtwUuidOf<Shape>())) {
    m_found.emplace_back(selection);
  } else if (LateBound::Answers(selection, KtwUuidOf<DrawingObjects>())) {
    IDispatchPtr range = LateBound::GetObject(selection, DISPID_DrawingObjects_ShapeRange);
    // A missing range counts as 0 shapes, which skips the loop.
    LONG count = range ? LateBound::GetLong(range, 0x76) : 0;
    for (LONG i = 1; i <= count; ++i)
      if (IDispatchPtr item = LateBound::GetObject(range, 0xAA, {Int(i)})) m_found.push_back(item);
  } else if (IDispatchPtr shape = FindShapeOfDrawingObject(selection)) {
    m_found.push_back(shape);
  }
  return m_found;
}

// Works in two stages: it asks the selection for its name through each known interface and looks
// that name up among the shapes; if that gives nothing, it searches the embedded charts for the
// active one. Empty means that neither stage found a shape.
IDispatchPtr SelectionShapeFinder::FindShapeOfDrawingObject(IDispatch* selection) {
  // Excel's drawing-object interfaces, each naming its object through Name (0x6E), one through
  // its own name property (0x8001006E) and the chart through its early-bound Name.
  struct Kind {
    DWORD first;
    DISPID name;
  };
  static const Kind kKinds[] = {{0x0002089C, 0x6E}, {0x0002089E, 0x6E},
                                {0x000208A0, 0x6E}, {0x0002089A, 0x6E},
                                {0x000208A8, 0x6E}, {0x000208A4, 0x6E},
                                {0x000208CC, 0x6E}, {0x000208A6, 0x6E},
                                {0x00020898, 0x6E}, {0x000208A2, static_cast<DISPID>(0x8001006E)},
                                {0x000208D6, 0},    {0x000244C8, 0x6E}};
  if (!selection) return IDispatchPtr();
  for (const Kind& kind : kKinds) {
    // The interface ids differ only in their first field, so 0x0002089C gives
    // {0002089C-0000-0000-C000-000000000046}.
    IID iid = {kind.first, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    if (!LateBound::Answers(selection, iid)) continue;
    _bstr_t name;
    // A name id of 0 marks the chart row, whose name is read through the _Chart interface instead
    // of by DISPID.
    if (kind.name == 0) {
      _ChartPtr chart(selection);
      BSTR text = nullptr;
      HRESULT hr = chart->get_Name(&text);
      if (FAILED(hr)) _com_issue_error(hr);
      // get_Name hands over the string, so false takes ownership without a copy.
      name = _bstr_t(text, false);
    } else {
      name = LateBound::GetText(selection, kind.name);
    }
    // An empty result goes on to the next interface, while an error leaves the whole search.
    if (IDispatchPtr shape = FindShapeByName(name)) return shape;
  }

  // An embedded chart being edited: the shape of the chart object that frames it.
  if (!m_app) return IDispatchPtr();
  _WorkbookPtr book = m_app->GetActiveWorkbook();
  if (!book) return IDispatchPtr();
  IDispatch* raw = nullptr;
  HRESULT hr = book->get_ActiveChart(&raw);
  if (FAILED(hr)) _com_issue_error(hr);
  // Takes over the reference in raw, which leaves the variable free for the next call.
  IDispatchPtr activeChart(raw, false);
  if (!activeChart) return IDispatchPtr();
  hr = book->get_ActiveSheet(&raw);
  if (FAILED(hr)) _com_issue_error(hr);
  IDispatchPtr sheet(raw, false);
  _Worksheet* worksheet = nullptr;
  // The active sheet may be of another kind, such as a chart sheet, which has no embedded charts
  // to search.
  if (!sheet || FAILED(sheet->QueryInterface(KtwUuidOf<_Worksheet>(), reinterpret_cast<void**>(&worksheet))))
    return IDispatchPtr();
  _WorksheetPtr held(worksheet, false);
  VARIANT none;
  none.vt = VT_ERROR;
  // The standard way to say that an optional argument is omitted; without an index Excel returns
  // the whole collection.
  none.scode = DISP_E_PARAMNOTFOUND;
  hr = held->ChartObjects(none, 0, &raw);
  if (FAILED(hr)) _com_issue_error(hr);
  IDispatchPtr charts(raw, false);
  if (!charts || !LateBound::Answers(charts, KtwUuidOf<ChartObjects>())) return IDispatchPtr();
  _bstr_t activeName = LateBound::GetText(activeChart, DISPID_Chart_Name);
  LONG count = LateBound::GetLong(charts, 0x76);
  for (LONG i = 1; i <= count; ++i) {
    IDispatchPtr item = LateBound::GetObject(charts, 0xAA, {Int(i)});
    if (!item || !LateBound::Answers(item, KtwUuidOf<ChartObject>())) continue;
    IDispatchPtr chart = LateBound::GetObject(item, DISPID_ChartObject_Chart);
    if (!chart) continue;
    _bstr_t chartName = LateBound::GetText(chart, DISPID_Chart_Name);
    // Lengths first, then the characters. An empty name may have a null buffer, so an empty
    // literal stands in for it. The match gives the name of the framing chart object, which is the
    // one the shape bears.
    if (chartName.length() == activeName.length() &&
        std::u16string_view(chartName.length() ? static_cast<const OLECHAR*>(chartName) : u"",
                            chartName.length()) ==
            std::u16string_view(activeName.length() ? static_cast<const OLECHAR*>(activeName) : u"",
                                activeName.length()))
      return FindShapeByName(LateBound::GetText(item, 0x6E));
  }
  return IDispatchPtr();
}

// Answers 0 when the work ran to its end, even if nothing was marked, and 2 when an object it
// needs is missing or a COM call fails. Marks drawn before a failure stay on the sheet.
int MarkSelectionForRedaction(_Application* app, const CMarkSelectionHost& host) {
  try {
    if (!app) return 2;
    _WorkbookPtr book = app->GetActiveWorkbook();
    IDispatch* raw = nullptr;
    HRESULT hr = app->get_ActiveWindow(&raw);
    if (FAILED(hr)) _com_issue_error(hr);
    IDispatchPtr window(raw, false);
    if (!book || !window) return 2;
    hr = book->get_ActiveSheet(&raw);
    if (FAILED(hr)) _com_issue_error(hr);
    IDispatchPtr sheet(raw, false);
    _Worksheet* worksheet = nullptr;
    // Only a worksheet can be marked; any other active sheet ends here before anything has
    // changed.
    if (!sheet ||
        FAILED(sheet->QueryInterface(KtwUuidOf<_Worksheet>(), reinterpret_cast<void**>(&worksheet))))
      return 2;
    _WorksheetPtr active(worksheet, false);
    Shapes* rawShapes = nullptr;
    hr = active->get_Shapes(&rawShapes);
    if (FAILED(hr)) _com_issue_error(hr);
    ShapesPtr shapes(rawShapes, false);
    if (!shapes) return 2;

    // Comes after the checks, so that a call without a usable sheet leaves the tool and the flag
    // as they were.
    SwitchOffRectangleTool(app, host);

    hr = app->get_Selection(0, &raw);
    if (FAILED(hr)) _com_issue_error(hr);
    IDispatchPtr selection(raw, false);
    // Cells have no shape to look up and are marked by the position of their areas.
    if (selection && LateBound::Answers(selection, KtwUuidOf<Range>())) {
      IDispatchPtr areas = LateBound::GetObject(selection, DISPID_Range_Areas);
      if (!areas) return 2;
      LONG count = LateBound::GetLong(areas, 0x76);
      // A selection made with Ctrl can have several areas, and each gets its own rectangle. An
      // area that comes back empty is passed over.
      for (LONG i = 1; i <= count; ++i) {
        IDispatchPtr area = LateBound::GetObject(areas, 0xAA, {Int(i)});
        if (!area) continue;
        float left = LateBound::GetFloat(area, DISPID_Range_Left);
        float top = LateBound::GetFloat(area, DISPID_Range_Top);
        // Whole rows or columns can be far larger than a mark may be, so width and height are each
        // cut to the limit; left and top stay.
        float width = std::fmin(LateBound::GetFloat(area, DISPID_Range_Width), kMaxMarkExtent);
        float height = std::fmin(LateBound::GetFloat(area, DISPID_Range_Height), kMaxMarkExtent);
        // An area without extent, such as a hidden column, gets no mark.
        if (width > 0 && height > 0) AddRedactionRect(shapes, left, top, width, height, 0.0f, host);
      }
      return 0;
    }

    IDispatchPtr windowSelection = LateBound::GetObject(window, DISPID_Window_Selection);
    SelectionShapeFinder& finder = SelectionShapeFinder::Instance();
    // Set before collecting, because the search for an edited chart starts from the application
    // and gives up without it.
    finder.m_app = LateBound::GetObject(window, DISPID_Window_Application);
    // Copied, so the walk below does not depend on the finder's shared list.
    std::vector<IDispatchPtr> found = finder.CollectSelectedShapes(windowSelection, shapes);
    // Without a callback the sheet id is -1, and isMarked below is asked with that value.
    int32_t sheetId = host.sheetId ? host.sheetId(book, sheet) : -1;
    for (const IDispatchPtr& shape : found) {
      int32_t id = LateBound::GetLong(shape, DISPID_Shape_ID);
      // Passes over shapes that are marks already, so repeating the command does not lay a second
      // mark on the first.
      if (host.isMarked && host.isMarked(id, sheetId)) continue;
      float width = LateBound::GetFloat(shape, DISPID_Shape_Width);
      float height = LateBound::GetFloat(shape, DISPID_Shape_Height);
      float left = LateBound::GetFloat(shape, DISPID_Shape_Left);
      float top = LateBound::GetFloat(shape, DISPID_Shape_Top);
      // Excel gives left, top, width and height for the unrotated frame, so the same four values
      // plus the angle make the mark cover a turned shape.
      float rotation = LateBound::GetFloat(shape, DISPID_Shape_Rotation);
      if (!AddRedactionRect(shapes, left, top, width, height, rotation, host)) return 2;
    }
    return 0;
  } catch (const _com_error& error) {
    (void)error.Description();
    return 2;
  }
}
