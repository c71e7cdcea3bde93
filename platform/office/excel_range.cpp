#include "platform/office/excel_range.h"

#include <algorithm>
#include <cctype>

#include "platform/office/office_com_util.h"

namespace {

// "AB" -> 28; 0 when there are no letters.
long ColumnNumber(const std::string& letters) {
  long n = 0;
  for (char c : letters) n = n * 26 + (std::toupper(static_cast<unsigned char>(c)) - 'A' + 1);
  return n;
}

// One end of an address: letters, digits or both. False for anything else.
bool ParseEnd(const std::string& text, long& row, long& col) {
  size_t i = 0;
  while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
  std::string letters = text.substr(0, i), digits = text.substr(i);
  if (letters.size() > 3 || digits.size() > 7) return false;
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  if (letters.empty() && digits.empty()) return false;
  col = letters.empty() ? 0 : ColumnNumber(letters);
  row = digits.empty() ? 0 : std::stol(digits);
  return col <= kSheetColumns && row <= kSheetRows && (col > 0 || row > 0);
}

HRESULT ReturnFloat(float value, VARIANT* RHS) {
  if (!RHS) return E_POINTER;
  VariantInit(RHS);
  RHS->vt = VT_R8;
  RHS->dblVal = value;
  return S_OK;
}

}  // namespace

bool ParseCellBlock(const std::string& address, CCellBlock& block) {
  size_t colon = address.find(':');
  std::string first = address.substr(0, colon);
  std::string second = colon == std::string::npos ? first : address.substr(colon + 1);
  long r1, c1, r2, c2;
  if (!ParseEnd(first, r1, c1) || !ParseEnd(second, r2, c2)) return false;
  if ((r1 == 0) != (r2 == 0) || (c1 == 0) != (c2 == 0)) return false;
  if (r1 == 0) r1 = 1, r2 = kSheetRows;     // whole columns
  if (c1 == 0) c1 = 1, c2 = kSheetColumns;  // whole rows
  block = {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
  return true;
}

float CExcelRange::RowsHeight(long from, long to) const {
  long rows = to - from + 1;
  for (long hidden : m_hiddenRows)
    if (hidden >= from && hidden <= to) --rows;
  return static_cast<float>(rows) * kDefaultRowHeight;
}

HRESULT CExcelRange::get_Left(VARIANT* RHS) {
  return ReturnFloat(static_cast<float>(m_blocks[0].col1 - 1) * kDefaultColumnWidth, RHS);
}
HRESULT CExcelRange::get_Top(VARIANT* RHS) {
  return ReturnFloat(m_blocks[0].row1 > 1 ? RowsHeight(1, m_blocks[0].row1 - 1) : 0.0f, RHS);
}
HRESULT CExcelRange::get_Width(VARIANT* RHS) {
  return ReturnFloat(static_cast<float>(m_blocks[0].col2 - m_blocks[0].col1 + 1) * kDefaultColumnWidth, RHS);
}
HRESULT CExcelRange::get_Height(VARIANT* RHS) {
  return ReturnFloat(RowsHeight(m_blocks[0].row1, m_blocks[0].row2), RHS);
}

HRESULT CExcelRange::get_Areas(IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  ATL::CComPtr<CExcelObjectList> areas;
  HRESULT hr = KtwCreateObject(areas);
  if (FAILED(hr)) return hr;
  for (const CCellBlock& block : m_blocks) {
    IDispatch* area = nullptr;
    hr = Create({block}, m_hiddenRows, &area);
    if (FAILED(hr)) return hr;
    areas->m_items.emplace_back(area, false);
  }
  return KtwReturnInterface<IDispatch>(static_cast<IDispatch*>(areas.p), RHS);
}

HRESULT CExcelRange::Create(const std::vector<CCellBlock>& blocks, const std::vector<long>& hiddenRows,
                            IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  if (blocks.empty()) return E_INVALIDARG;
  ATL::CComPtr<CExcelRange> range;
  HRESULT hr = KtwCreateObject(range);
  if (FAILED(hr)) return hr;
  range->m_blocks = blocks;
  range->m_hiddenRows = hiddenRows;
  return KtwReturnInterface<IDispatch>(static_cast<IDispatch*>(range.p), RHS);
}

HRESULT CExcelObjectList::get_Count(LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = static_cast<LONG>(m_items.size());
  return S_OK;
}

HRESULT CExcelObjectList::get_Item(VARIANT Index, IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  LONG number = 0;
  std::string name;
  bool isNumber = false;
  if (!KtwReadIndex(Index, &number, &name, &isNumber) || !isNumber) return DISP_E_TYPEMISMATCH;
  if (number < 1 || number > static_cast<LONG>(m_items.size())) return DISP_E_BADINDEX;
  return KtwReturnInterface<IDispatch>(m_items[number - 1].GetInterfacePtr(), RHS);
}

HRESULT CExcelPageBreak::get_Location(IDispatch** RHS) {
  return CExcelRange::Create({m_cell}, {}, RHS);
}

HRESULT CreatePageBreaks(const std::vector<long>& afterLines, bool horizontal, IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  ATL::CComPtr<CExcelObjectList> breaks;
  HRESULT hr = KtwCreateObject(breaks);
  if (FAILED(hr)) return hr;
  std::vector<long> lines = afterLines;
  std::sort(lines.begin(), lines.end());
  for (long line : lines) {
    ATL::CComPtr<CExcelPageBreak> item;
    hr = KtwCreateObject(item);
    if (FAILED(hr)) return hr;
    item->m_cell = horizontal ? CCellBlock{line + 1, 1, line + 1, 1} : CCellBlock{1, line + 1, 1, line + 1};
    breaks->m_items.emplace_back(static_cast<IDispatch*>(item.p));
  }
  return KtwReturnInterface<IDispatch>(static_cast<IDispatch*>(breaks.p), RHS);
}

HRESULT CExcelDrawingSelection::get_ShapeRange(IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  ATL::CComPtr<CExcelObjectList> range;
  HRESULT hr = KtwCreateObject(range);
  if (FAILED(hr)) return hr;
  range->m_items = m_shapes;
  return KtwReturnInterface<IDispatch>(static_cast<IDispatch*>(range.p), RHS);
}

HRESULT CExcelWindow::get_Selection(IDispatch** RHS) {
  return KtwReturnInterface<IDispatch>(m_selection.GetInterfacePtr(), RHS);
}

HRESULT CExcelWindow::get_Application(IDispatch** RHS) {
  return KtwReturnInterface<IDispatch>(m_application, RHS);
}
