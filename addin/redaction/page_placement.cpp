/*
 * Turns a shape's position into page numbers, reading the Excel properties through late-bound
 * calls. ShapePageLocator fetches the shape by index and hands its UTF-8 name to
 * PlaceShapeOnPages, which runs SearchBreaks over the horizontal and then the vertical breaks to
 * find the cell in the grid of pages. That cell is numbered by the sheet's page order. The first
 * page goes back to the caller, while further pages are recorded in the shared area map.
 */
#include "addin/redaction/page_placement.h"

#include "addin/redaction/late_bound.h"
#include "core/runtime/wide_string.h"

namespace {

_variant_t IntIndex(int32_t i) {
  _variant_t v;
  v.vt = VT_I4;
  v.lVal = i;
  return v;
}

// The first break at or beyond `start` along one direction: its 0-based row (or column) of
// pages, and whether the shape's extent reaches past it. Breaks without a location: false.
bool SearchBreaks(IDispatch* breaks, DISPID edge, int32_t start, int32_t extent, int32_t& line,
                  bool& crosses) {
  LONG count = LateBound::GetLong(breaks, 0x76);
  // Stays at the count when no break lies past the start: two breaks make three rows, 0 to 2, and
  // the shape is in row 2.
  line = count;
  crosses = false;
  for (LONG i = 1; i <= count; ++i) {
    IDispatchPtr item = LateBound::GetObject(breaks, 0xAA, {IntIndex(i)});
    if (!item) _com_issue_error(E_POINTER);
    IDispatchPtr location = LateBound::GetObject(item, DISPID_PageBreak_Location);
    if (!location) return false;
    int32_t position = LateBound::GetLong(location, edge);
    // A break exactly at the start counts as passed, and one exactly at the far edge is not
    // crossed. With breaks at 100 and 200, start 100 and extent 100, the second break is found, so
    // line is 1 and crosses is false. Stopping at the first hit relies on the breaks being listed
    // in ascending position.
    if (position > start) {
      crosses = position < start + extent;
      line = i - 1;
      break;
    }
  }
  return true;
}

}  // namespace

bool PlaceShapeOnPages(_Application* app, IDispatch* shape, _Worksheet* worksheet, uint32_t pageBase,
                       int32_t& firstPage, const CQV_ByteString& markName, MarkedAreaMap& areas) {
  if (!shape || !app || !worksheet) return false;
  IDispatch* raw = nullptr;
  HRESULT hr = worksheet->get_PageSetup(&raw);
  if (FAILED(hr)) _com_issue_error(hr);
  // The false makes the smart pointer take over the reference the getter returned, without another
  // AddRef; raw can then be reused.
  IDispatchPtr setup(raw, false);
  hr = worksheet->get_HPageBreaks(&raw);
  if (FAILED(hr)) _com_issue_error(hr);
  IDispatchPtr rowBreaks(raw, false);
  hr = worksheet->get_VPageBreaks(&raw);
  if (FAILED(hr)) _com_issue_error(hr);
  IDispatchPtr colBreaks(raw, false);
  if (!setup || !rowBreaks || !colBreaks) return false;

  int32_t nH = LateBound::GetLong(rowBreaks, 0x76);
  int32_t nV = LateBound::GetLong(colBreaks, 0x76);
  int32_t left = static_cast<int32_t>(LateBound::GetFloat(shape, DISPID_Shape_Left));
  int32_t top = static_cast<int32_t>(LateBound::GetFloat(shape, DISPID_Shape_Top));
  int32_t width = static_cast<int32_t>(LateBound::GetFloat(shape, DISPID_Shape_Width));
  int32_t height = static_cast<int32_t>(LateBound::GetFloat(shape, DISPID_Shape_Height));

  int32_t row = 0, col = 0;
  bool crossesRow = false, crossesCol = false;
  if (!SearchBreaks(rowBreaks, DISPID_Range_Top, top, height, row, crossesRow)) return false;
  if (!SearchBreaks(colBreaks, DISPID_Range_Left, left, width, col, crossesCol)) return false;
  // 0: across the horizontal break, 1: across the vertical one, 2: both, 3: inside one page.
  int state = crossesRow ? (crossesCol ? 2 : 0) : (crossesCol ? 1 : 3);

  bool downFirst = LateBound::GetLong(setup, DISPID_PageSetup_Order) == xlDownThenOver;
  // With nH = 2, nV = 1, row 1 and col 0, down-then-over gives page 2 (down 3, right 5, diagonal
  // 6); over-then-down gives page 3 (right 4, down 5, diagonal 6).
  int32_t first = downFirst ? (nH + 1) * col + row + 1 : (nV + 1) * row + col + 1;
  firstPage = first;
  int32_t down = downFirst ? first + 1 : first + nV + 1;
  int32_t right = downFirst ? first + nH + 1 : first + 1;
  int32_t diagonal = downFirst ? first + nH + 2 : first + nV + 2;
  auto add = [&](int32_t page) { areas[pageBase + static_cast<uint32_t>(page)].insert(markName); };
  switch (state) {
    case 0:
      add(down);
      break;
    case 1:
      add(right);
      break;
    case 2:
      add(right);
      add(down);
      add(diagonal);
      break;
    default:
      break;
  }
  return true;
}

int32_t ShapePageLocator::operator()(int32_t& index) const {
  if (!m_shapes) _com_issue_error(E_POINTER);
  IDispatchPtr shape = LateBound::GetObject(m_shapes, DISPID_Shapes_Item, {IntIndex(index)});
  if (!shape) return -1;
  _bstr_t name = LateBound::GetText(shape, DISPID_Shape_Name);
  const OLECHAR* text = static_cast<const OLECHAR*>(name);
  CQV_ByteString markName = CQV_WideString(text ? text : u"").UTF8Encode();
  // Stays 0 when placement returns false, which makes the result the page base alone.
  int32_t firstPage = 0;
  PlaceShapeOnPages(m_app, shape, m_worksheet, m_pageBase, firstPage, markName, m_areas);
  return static_cast<int32_t>(m_pageBase) + firstPage;
}
