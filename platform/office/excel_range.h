// Cell ranges of a stand-in worksheet (as selections and as page-break locations), their areas,
// the page breaks of a worksheet and the window selection of drawing objects. A range's
// geometry uses Excel's default cell size: rows 15 points high, columns 48 points wide.
#pragma once

#include <string>
#include <vector>

#include "platform/com/atl_dispatch.h"
#include "platform/com/atl_object.h"
#include "platform/com/atl_wrappers.h"
#include "platform/office/excel_interfaces.h"
#include "platform/office/office_dispatch.h"

constexpr float kDefaultRowHeight = 15.0f;
constexpr float kDefaultColumnWidth = 48.0f;
constexpr long kSheetRows = 1048576;
constexpr long kSheetColumns = 16384;

// One rectangular block of cells, 1-based and inclusive.
struct CCellBlock {
  long row1 = 1, col1 = 1, row2 = 1, col2 = 1;
};
// "B2", "A1:C3", "A:A" (whole columns) or "3:4" (whole rows); false for anything else.
bool ParseCellBlock(const std::string& address, CCellBlock& block);

class CExcelRange : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                    public ATL::IDispatchImpl<CExcelRange, Range> {
 public:
  BEGIN_COM_MAP(CExcelRange)
  COM_INTERFACE_ENTRY(Range)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelRange)
  KTW_OFFICE_PROPGET(DISPID_Range_Left, u"Left", get_Left)
  KTW_OFFICE_PROPGET(DISPID_Range_Top, u"Top", get_Top)
  KTW_OFFICE_PROPGET(DISPID_Range_Width, u"Width", get_Width)
  KTW_OFFICE_PROPGET(DISPID_Range_Height, u"Height", get_Height)
  KTW_OFFICE_PROPGET(DISPID_Range_Areas, u"Areas", get_Areas)
  END_DISPATCH_MAP()
  HRESULT get_Left(VARIANT* RHS);
  HRESULT get_Top(VARIANT* RHS);
  HRESULT get_Width(VARIANT* RHS);
  HRESULT get_Height(VARIANT* RHS);
  HRESULT get_Areas(IDispatch** RHS);
  static HRESULT Create(const std::vector<CCellBlock>& blocks, const std::vector<long>& hiddenRows,
                        IDispatch** RHS);

  std::vector<CCellBlock> m_blocks;  // the first is the range's own geometry
  std::vector<long> m_hiddenRows;    // rows of zero height

 private:
  float RowsHeight(long from, long to) const;
};

// A collection reached late-bound: Count (0x76) and Item(index) (0xAA) over its objects.
class CExcelObjectList : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                         public ATL::IDispatchImpl<CExcelObjectList, IDispatch> {
 public:
  BEGIN_COM_MAP(CExcelObjectList)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelObjectList)
  KTW_OFFICE_PROPGET(0x76, u"Count", get_Count)
  KTW_OFFICE_PROPGET(0xAA, u"Item", get_Item)
  END_DISPATCH_MAP()
  HRESULT get_Count(LONG* RHS);
  HRESULT get_Item(VARIANT Index, IDispatch** RHS);
  std::vector<IDispatchPtr> m_items;
};

// A page break: Location is the first cell after the break.
class CExcelPageBreak : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                        public ATL::IDispatchImpl<CExcelPageBreak, IDispatch> {
 public:
  BEGIN_COM_MAP(CExcelPageBreak)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelPageBreak)
  KTW_OFFICE_PROPGET(DISPID_PageBreak_Location, u"Location", get_Location)
  END_DISPATCH_MAP()
  HRESULT get_Location(IDispatch** RHS);
  CCellBlock m_cell;
};
// HPageBreaks (rows after which a page ends) or VPageBreaks (columns), in ascending order.
HRESULT CreatePageBreaks(const std::vector<long>& afterLines, bool horizontal, IDispatch** RHS);

// The selection of several drawing objects: ShapeRange (0x5F8) lists their shapes.
class CExcelDrawingSelection : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                               public ATL::IDispatchImpl<CExcelDrawingSelection, DrawingObjects> {
 public:
  BEGIN_COM_MAP(CExcelDrawingSelection)
  COM_INTERFACE_ENTRY(DrawingObjects)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelDrawingSelection)
  KTW_OFFICE_PROPGET(DISPID_DrawingObjects_ShapeRange, u"ShapeRange", get_ShapeRange)
  END_DISPATCH_MAP()
  HRESULT get_ShapeRange(IDispatch** RHS);
  std::vector<IDispatchPtr> m_shapes;
};

// The active window: Selection (0x93) and Application (0x94).
class CExcelWindow : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                     public ATL::IDispatchImpl<CExcelWindow, Window> {
 public:
  BEGIN_COM_MAP(CExcelWindow)
  COM_INTERFACE_ENTRY(Window)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelWindow)
  KTW_OFFICE_PROPGET(DISPID_Window_Selection, u"Selection", get_Selection)
  KTW_OFFICE_PROPGET(DISPID_Window_Application, u"Application", get_Application)
  END_DISPATCH_MAP()
  HRESULT get_Selection(IDispatch** RHS);
  HRESULT get_Application(IDispatch** RHS);
  IDispatchPtr m_selection;
  IDispatch* m_application = nullptr;  // the application owns the window
};
