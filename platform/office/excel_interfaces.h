// The Excel object model as the add-in reaches it: the application, its workbooks, their sheets,
// and the two event interfaces (application and workbook events) that sinks advise on through
// IConnectionPointContainer. Method and property names follow Excel's object model; the locale
// argument (lcid) is taken where Excel takes one and is always 0 from the add-in. DISPIDs are
// those of Excel for the members callers reach late-bound.
//
// Raw members return HRESULT; the Get... wrappers raise _com_error on failure.
#pragma once

#include "platform/office/office_interfaces.h"

struct Workbooks;
struct _Workbook;
struct Permission;
struct Sheets;
struct _Worksheet;
struct Shapes;
struct ProtectedViewWindows;

enum XlSheetVisibility : int {
  xlSheetVisible = -1,
  xlSheetHidden = 0,
  xlSheetVeryHidden = 2,
};
enum XlSheetType : int {
  xlWorksheet = -4167,
  xlChart = -4109,
  xlDialogSheet = -4116,
};

struct _Application : IDispatch {
  STDMETHOD(get_Version)(LCID lcid, BSTR* RHS) = 0;
  STDMETHOD(get_Workbooks)(Workbooks** RHS) = 0;
  // Null (S_OK) while no workbook is open.
  STDMETHOD(get_ActiveWorkbook)(_Workbook** RHS) = 0;
  // The active sheet of the active workbook, or null.
  STDMETHOD(get_ActiveSheet)(IDispatch** RHS) = 0;
  STDMETHOD(get_CommandBars)(_CommandBars** RHS) = 0;
  STDMETHOD(get_FileDialog)(LONG fileDialogType, FileDialog** RHS) = 0;
  STDMETHOD(get_ProtectedViewWindows)(ProtectedViewWindows** RHS) = 0;
  // Null unless a protected view window is shown.
  STDMETHOD(get_ActiveProtectedViewWindow)(IDispatch** RHS) = 0;
  STDMETHOD(get_Name)(BSTR* RHS) = 0;
  // The window of the active workbook (null without one), and what is selected in it: a Range,
  // a Shape, the drawing objects (DrawingObjects) of a multiple selection; null for none.
  STDMETHOD(get_ActiveWindow)(IDispatch** RHS) = 0;
  STDMETHOD(get_Selection)(LCID lcid, IDispatch** RHS) = 0;

  _bstr_t GetVersion(LCID lcid = 0);
  _com_ptr_t<Workbooks> GetWorkbooks();
  _com_ptr_t<_Workbook> GetActiveWorkbook();
  _com_ptr_t<_CommandBars> GetCommandBars();
};
KTW_DEFINE_UUID(_Application, "000208D5-0000-0000-C000-000000000046");
constexpr DISPID DISPID_Application_Version = 0x188;
constexpr DISPID DISPID_Application_Workbooks = 0x23C;
constexpr DISPID DISPID_Application_ActiveWorkbook = 0x134;
constexpr DISPID DISPID_Application_ActiveSheet = 0x133;
constexpr DISPID DISPID_Application_CommandBars = 0x59F;
constexpr DISPID DISPID_Application_Name = 0x6E;
constexpr DISPID DISPID_Application_ActiveWindow = 0x2F7;
constexpr DISPID DISPID_Application_Selection = 0x93;

struct Workbooks : IDispatch {
  STDMETHOD(get_Count)(LONG* RHS) = 0;
  // Index: a 1-based number or the workbook's name (without regard to case).
  STDMETHOD(get_Item)(VARIANT Index, _Workbook** RHS) = 0;
  // Opens the .xlsx file (or returns the workbook when it is open already) and makes it the
  // active workbook: WorkbookOpen, then WorkbookDeactivate of the previous and WorkbookActivate.
  STDMETHOD(Open)(BSTR Filename, _Workbook** RHS) = 0;
  // A new workbook ("BookN", one worksheet "Sheet1") that has no file yet; made active.
  STDMETHOD(Add)(VARIANT Template, LCID lcid, _Workbook** RHS) = 0;
  LONG GetCount();
  _com_ptr_t<_Workbook> GetItem(const _variant_t& index);
};
KTW_DEFINE_UUID(Workbooks, "000208DB-0000-0000-C000-000000000046");
constexpr DISPID DISPID_Workbooks_Count = 0x76;
constexpr DISPID DISPID_Workbooks_Item = 0xAA;
constexpr DISPID DISPID_Workbooks_Open = 0x2AA;
constexpr DISPID DISPID_Workbooks_Add = 0xB5;

struct _Workbook : IDispatch {
  // The file name ("Book1.xlsx"), or the window name ("Book1") of a workbook never saved.
  STDMETHOD(get_Name)(BSTR* RHS) = 0;
  // Folder and file name once saved; the name otherwise.
  STDMETHOD(get_FullName)(LCID lcid, BSTR* RHS) = 0;
  // The folder, "" for a workbook never saved.
  STDMETHOD(get_Path)(LCID lcid, BSTR* RHS) = 0;
  STDMETHOD(get_Saved)(LCID lcid, VARIANT_BOOL* RHS) = 0;
  STDMETHOD(put_Saved)(LCID lcid, VARIANT_BOOL RHS) = 0;
  // Writes the workbook back to its file, after WorkbookBeforeSave (whose cancel is honoured).
  // A workbook without a file answers E_FAIL.
  STDMETHOD(Save)(LCID lcid) = 0;
  // Writes the workbook to a new file, which becomes its file.
  STDMETHOD(SaveAs)(VARIANT Filename, LCID lcid) = 0;
  STDMETHOD(get_Sheets)(Sheets** RHS) = 0;
  // Only the worksheets.
  STDMETHOD(get_Worksheets)(Sheets** RHS) = 0;
  STDMETHOD(get_ActiveSheet)(IDispatch** RHS) = 0;
  STDMETHOD(get_CustomXMLParts)(_CustomXMLParts** RHS) = 0;
  // DocumentProperties objects, as IDispatch the way Excel hands them out.
  STDMETHOD(get_BuiltinDocumentProperties)(IDispatch** RHS) = 0;
  STDMETHOD(get_CustomDocumentProperties)(IDispatch** RHS) = 0;
  // Makes this the active workbook (WorkbookDeactivate of the previous, then WorkbookActivate).
  STDMETHOD(Activate)(LCID lcid) = 0;
  // The IRM permission object of the workbook (never null).
  STDMETHOD(get_Permission)(Permission** RHS) = 0;
  // The chart being edited (an embedded chart that is active, or the active chart sheet); null
  // when none is.
  STDMETHOD(get_ActiveChart)(IDispatch** RHS) = 0;

  _bstr_t GetName();
  _bstr_t GetFullName(LCID lcid = 0);
  VARIANT_BOOL GetSaved(LCID lcid = 0);
  _com_ptr_t<Sheets> GetSheets();
  _com_ptr_t<_CustomXMLParts> GetCustomXMLParts();
  IDispatchPtr GetBuiltinDocumentProperties();
};
KTW_DEFINE_UUID(_Workbook, "000208DA-0000-0000-C000-000000000046");
constexpr DISPID DISPID_Workbook_Name = 0x6E;
constexpr DISPID DISPID_Workbook_FullName = 0x121;
constexpr DISPID DISPID_Workbook_Path = 0x123;
constexpr DISPID DISPID_Workbook_Saved = 0x12A;
constexpr DISPID DISPID_Workbook_Save = 0x11B;
constexpr DISPID DISPID_Workbook_SaveAs = 0x11C;
constexpr DISPID DISPID_Workbook_Sheets = 0x1E5;
constexpr DISPID DISPID_Workbook_Worksheets = 0x1EE;
constexpr DISPID DISPID_Workbook_ActiveSheet = 0x133;
constexpr DISPID DISPID_Workbook_CustomXMLParts = 0xA58;
constexpr DISPID DISPID_Workbook_BuiltinDocumentProperties = 0x498;
constexpr DISPID DISPID_Workbook_CustomDocumentProperties = 0x499;
constexpr DISPID DISPID_Workbook_Activate = 0x130;
constexpr DISPID DISPID_Workbook_Permission = 0x8D8;
constexpr DISPID DISPID_Workbook_ActiveChart = 0xB7;

struct Sheets : IDispatch {
  STDMETHOD(get_Count)(LONG* RHS) = 0;
  // Index: a 1-based number or the sheet's name (without regard to case). The item is the
  // sheet's own object: a worksheet answers _Worksheet, a chart sheet _Chart.
  STDMETHOD(get_Item)(VARIANT Index, IDispatch** RHS) = 0;
  // A new empty worksheet ("SheetN", N the first number no sheet bears) before the sheet Before
  // or after the sheet After (missing arguments: before the active sheet); it becomes active.
  STDMETHOD(Add)(VARIANT Before, VARIANT After, IDispatch** RHS) = 0;
  LONG GetCount();
  IDispatchPtr GetItem(const _variant_t& index);
};
KTW_DEFINE_UUID(Sheets, "000208D7-0000-0000-C000-000000000046");
constexpr DISPID DISPID_Sheets_Count = 0x76;
constexpr DISPID DISPID_Sheets_Item = 0xAA;
constexpr DISPID DISPID_Sheets_Add = 0xB5;

struct _Worksheet : IDispatch {
  STDMETHOD(get_Name)(BSTR* RHS) = 0;
  // Renaming is kept in the workbook when it is saved. An empty name answers E_INVALIDARG, one
  // that another sheet bears (without regard to case) E_FAIL.
  STDMETHOD(put_Name)(BSTR RHS) = 0;
  STDMETHOD(get_Index)(LCID lcid, LONG* RHS) = 0;
  // *RHS: an XlSheetVisibility value.
  STDMETHOD(get_Visible)(LCID lcid, LONG* RHS) = 0;
  STDMETHOD(get_Shapes)(Shapes** RHS) = 0;
  // Late-bound object: Pages (DISPID 0xA2C) whose Count (DISPID 0x76) is the printed pages
  // (here 1 for a sheet that holds any cell value, 0 for an empty one).
  STDMETHOD(get_PageSetup)(IDispatch** RHS) = 0;
  // Late-bound collections of the sheet's row and column page breaks (Count 0x76, Item 0xAA,
  // each break's Location 0x575 a Range). PageSetup.Order (0xC0) is an XlOrder value.
  STDMETHOD(get_HPageBreaks)(IDispatch** RHS) = 0;
  STDMETHOD(get_VPageBreaks)(IDispatch** RHS) = 0;
  // Makes it the workbook's active sheet: SheetDeactivate of the previous, then SheetActivate.
  STDMETHOD(Activate)(LCID lcid) = 0;
  // Removes the sheet from its workbook (E_FAIL for the last visible sheet); the object stays
  // and answers CO_E_OBJNOTCONNECTED.
  STDMETHOD(Delete)(LCID lcid) = 0;
  // The sheet's embedded charts (ChartObjects); Index is left out (VT_ERROR) for the collection.
  STDMETHOD(ChartObjects)(VARIANT Index, LCID lcid, IDispatch** RHS) = 0;
  _bstr_t GetName();
};
KTW_DEFINE_UUID(_Worksheet, "000208D8-0000-0000-C000-000000000046");
constexpr DISPID DISPID_Worksheet_Name = 0x6E;
constexpr DISPID DISPID_Worksheet_Index = 0x1E6;
constexpr DISPID DISPID_Worksheet_Visible = 0x22E;
constexpr DISPID DISPID_Worksheet_Shapes = 0x561;
constexpr DISPID DISPID_Worksheet_PageSetup = 0x3E6;
constexpr DISPID DISPID_Worksheet_Activate = 0x130;
constexpr DISPID DISPID_Worksheet_Delete = 0x75;
constexpr DISPID DISPID_Worksheet_ChartObjects = 0x424;
constexpr DISPID DISPID_Worksheet_HPageBreaks = 0x58A;
constexpr DISPID DISPID_Worksheet_VPageBreaks = 0x58B;
constexpr DISPID DISPID_PageSetup_Pages = 0xA2C;
constexpr DISPID DISPID_Pages_Count = 0x76;

// A chart sheet.
struct _Chart : IDispatch {
  STDMETHOD(get_Name)(BSTR* RHS) = 0;
  STDMETHOD(get_PageSetup)(IDispatch** RHS) = 0;
};
KTW_DEFINE_UUID(_Chart, "000208D6-0000-0000-C000-000000000046");
// An embedded chart's frame on a worksheet (late-bound: Name 0x6E, Chart 0x07) and the
// collection of them (Count 0x76, Item 0xAA).
struct ChartObject : IDispatch {};
KTW_DEFINE_UUID(ChartObject, "000208CF-0000-0000-C000-000000000046");
struct ChartObjects : IDispatch {};
KTW_DEFINE_UUID(ChartObjects, "000208D0-0000-0000-C000-000000000046");
constexpr DISPID DISPID_ChartObject_Chart = 0x07;
constexpr DISPID DISPID_Chart_Name = 0x6E;
constexpr DISPID DISPID_Chart_PageSetup = 0x3E6;

// Office drawing formats of a shape (reached through Shape.Fill and Shape.Fill.ForeColor).
enum MsoTriState : int { msoFalse = 0, msoTrue = -1 };
enum MsoFillType : int { msoFillSolid = 1, msoFillPatterned = 2, msoFillGradient = 3, msoFillBackground = 5 };

struct ColorFormat : IDispatch {
  STDMETHOD(get_RGB)(LONG* RHS) = 0;  // 0x00BBGGRR
  STDMETHOD(put_RGB)(LONG RHS) = 0;
};
KTW_DEFINE_UUID(ColorFormat, "000C0312-0000-0000-C000-000000000046");
constexpr DISPID DISPID_ColorFormat_RGB = 0;

struct FillFormat : IDispatch {
  STDMETHOD(get_Visible)(LONG* RHS) = 0;  // an MsoTriState value
  STDMETHOD(put_Visible)(LONG RHS) = 0;
  STDMETHOD(get_Type)(LONG* RHS) = 0;  // an MsoFillType value
  STDMETHOD(Solid)() = 0;
  STDMETHOD(get_Transparency)(FLOAT* RHS) = 0;
  // E_INVALIDARG outside 0..1.
  STDMETHOD(put_Transparency)(FLOAT RHS) = 0;
  STDMETHOD(get_ForeColor)(ColorFormat** RHS) = 0;
};
KTW_DEFINE_UUID(FillFormat, "000C0314-0000-0000-C000-000000000046");
constexpr DISPID DISPID_FillFormat_Visible = 0x17;
constexpr DISPID DISPID_FillFormat_Type = 0x6C;
constexpr DISPID DISPID_FillFormat_Solid = 0x0C;
constexpr DISPID DISPID_FillFormat_Transparency = 0x6F;
constexpr DISPID DISPID_FillFormat_ForeColor = 0x66;

enum MsoAutoShapeType : int { msoShapeRectangle = 1, msoShapeOval = 9 };

// A shape of a worksheet. Line, Shadow, Reflection, Glow, SoftEdge and ThreeD are late-bound
// objects that keep whatever property values are put on them.
struct Shape : IDispatch {
  STDMETHOD(get_ID)(LONG* RHS) = 0;
  STDMETHOD(get_Name)(BSTR* RHS) = 0;
  STDMETHOD(put_Name)(BSTR RHS) = 0;
  STDMETHOD(get_AutoShapeType)(LONG* RHS) = 0;
  STDMETHOD(get_Left)(FLOAT* RHS) = 0;
  STDMETHOD(put_Left)(FLOAT RHS) = 0;
  STDMETHOD(get_Top)(FLOAT* RHS) = 0;
  STDMETHOD(put_Top)(FLOAT RHS) = 0;
  STDMETHOD(get_Width)(FLOAT* RHS) = 0;
  STDMETHOD(put_Width)(FLOAT RHS) = 0;
  STDMETHOD(get_Height)(FLOAT* RHS) = 0;
  STDMETHOD(put_Height)(FLOAT RHS) = 0;
  STDMETHOD(get_Rotation)(FLOAT* RHS) = 0;
  STDMETHOD(put_Rotation)(FLOAT RHS) = 0;
  STDMETHOD(get_Fill)(FillFormat** RHS) = 0;
  // Removes the shape from its sheet; later calls fail with CO_E_OBJNOTCONNECTED.
  STDMETHOD(Delete)() = 0;
};
KTW_DEFINE_UUID(Shape, "00024439-0000-0000-C000-000000000046");
constexpr DISPID DISPID_Shape_ID = 0x23A;
constexpr DISPID DISPID_Shape_Name = 0x6E;
constexpr DISPID DISPID_Shape_AutoShapeType = 0x69D;
constexpr DISPID DISPID_Shape_Left = 0x7F;
constexpr DISPID DISPID_Shape_Top = 0x7E;
constexpr DISPID DISPID_Shape_Width = 0x7A;
constexpr DISPID DISPID_Shape_Height = 0x7B;
constexpr DISPID DISPID_Shape_Rotation = 0x3B;
constexpr DISPID DISPID_Shape_Fill = 0x67F;
constexpr DISPID DISPID_Shape_Line = 0x331;
constexpr DISPID DISPID_Shape_Shadow = 0x67;
constexpr DISPID DISPID_Shape_Reflection = 0xA68;
constexpr DISPID DISPID_Shape_Glow = 0xA67;
constexpr DISPID DISPID_Shape_SoftEdge = 0xA66;
constexpr DISPID DISPID_Shape_ThreeD = 0x6A7;
constexpr DISPID DISPID_Shape_Delete = 0x75;

// A dialog sheet: its PageSetup is reached late-bound (DISPID 0x3E6).
struct _DialogSheet : IDispatch {};
KTW_DEFINE_UUID(_DialogSheet, "000208AF-0000-0000-C000-000000000046");
constexpr DISPID DISPID_DialogSheet_PageSetup = 0x3E6;

// The shapes of a worksheet. The stand-in reads no drawings from the package and writes none:
// a sheet's shapes start empty and live as long as the workbook is open.
struct Shapes : IDispatch {
  STDMETHOD(get_Count)(LONG* RHS) = 0;
  // Index: a 1-based number or the shape's name (without regard to case).
  STDMETHOD(Item)(VARIANT Index, Shape** RHS) = 0;
  // A new shape of that MsoAutoShapeType; IDs start at 1025 in each sheet, names are
  // "Rectangle N" (or "AutoShape N") with N counting the sheet's shapes ever added.
  STDMETHOD(AddShape)(LONG Type, FLOAT Left, FLOAT Top, FLOAT Width, FLOAT Height, Shape** RHS) = 0;
};
KTW_DEFINE_UUID(Shapes, "0002443A-0000-0000-C000-000000000046");
constexpr DISPID DISPID_Shapes_Count = 0x76;
constexpr DISPID DISPID_Shapes_Item = 0xAA;
constexpr DISPID DISPID_Shapes_AddShape = 0x6BF;

struct ProtectedViewWindows : IDispatch {
  STDMETHOD(get_Count)(LONG* RHS) = 0;
};
KTW_DEFINE_UUID(ProtectedViewWindows, "000244CD-0000-0000-C000-000000000046");
constexpr DISPID DISPID_ProtectedViewWindows_Count = 0x76;

// A range of cells; its members are reached late-bound. Left, Top, Width and Height are
// variants holding points; Areas lists the blocks of a range of several blocks.
struct Range : IDispatch {};
KTW_DEFINE_UUID(Range, "00020846-0000-0000-C000-000000000046");
constexpr DISPID DISPID_Range_Left = 0x7F;
constexpr DISPID DISPID_Range_Top = 0x7E;
constexpr DISPID DISPID_Range_Width = 0x7A;
constexpr DISPID DISPID_Range_Height = 0x7B;
constexpr DISPID DISPID_Range_Areas = 0x238;
constexpr DISPID DISPID_PageBreak_Location = 0x575;
constexpr DISPID DISPID_PageSetup_Order = 0xC0;
enum XlOrder : int { xlDownThenOver = 1, xlOverThenDown = 2 };

// The selection of several drawing objects of a worksheet.
struct DrawingObjects : IDispatch {};
KTW_DEFINE_UUID(DrawingObjects, "0002086F-0000-0000-C000-000000000046");
constexpr DISPID DISPID_DrawingObjects_ShapeRange = 0x5F8;

struct Window : IDispatch {};
KTW_DEFINE_UUID(Window, "00020893-0000-0000-C000-000000000046");
constexpr DISPID DISPID_Window_Selection = 0x93;
constexpr DISPID DISPID_Window_Application = 0x94;

// ---- events (dispatch interfaces: sinks answer IDispatch and get Invoke by DISPID) ----

struct AppEvents : IDispatch {};
KTW_DEFINE_UUID(AppEvents, "00024413-0000-0000-C000-000000000046");
inline constexpr IID DIID_AppEvents = KtwUuidOf<AppEvents>();
constexpr DISPID DISPID_AppEvents_SheetSelectionChange = 0x616;
constexpr DISPID DISPID_AppEvents_NewWorkbook = 0x61D;
constexpr DISPID DISPID_AppEvents_WorkbookOpen = 0x61F;
constexpr DISPID DISPID_AppEvents_WorkbookActivate = 0x620;
constexpr DISPID DISPID_AppEvents_WorkbookDeactivate = 0x621;
constexpr DISPID DISPID_AppEvents_WorkbookBeforeClose = 0x622;
constexpr DISPID DISPID_AppEvents_WorkbookBeforeSave = 0x623;

struct WorkbookEvents : IDispatch {};
KTW_DEFINE_UUID(WorkbookEvents, "00024412-0000-0000-C000-000000000046");
inline constexpr IID DIID_WorkbookEvents = KtwUuidOf<WorkbookEvents>();
constexpr DISPID DISPID_WorkbookEvents_SheetActivate = 0x619;
constexpr DISPID DISPID_WorkbookEvents_SheetDeactivate = 0x61A;

_COM_SMARTPTR_TYPEDEF(_Application, __uuidof(_Application));
_COM_SMARTPTR_TYPEDEF(Workbooks, __uuidof(Workbooks));
_COM_SMARTPTR_TYPEDEF(_Workbook, __uuidof(_Workbook));
_COM_SMARTPTR_TYPEDEF(Sheets, __uuidof(Sheets));
_COM_SMARTPTR_TYPEDEF(_Worksheet, __uuidof(_Worksheet));
_COM_SMARTPTR_TYPEDEF(_Chart, __uuidof(_Chart));
_COM_SMARTPTR_TYPEDEF(_DialogSheet, __uuidof(_DialogSheet));
_COM_SMARTPTR_TYPEDEF(Shapes, __uuidof(Shapes));
_COM_SMARTPTR_TYPEDEF(Shape, __uuidof(Shape));
_COM_SMARTPTR_TYPEDEF(FillFormat, __uuidof(FillFormat));
_COM_SMARTPTR_TYPEDEF(ColorFormat, __uuidof(ColorFormat));
_COM_SMARTPTR_TYPEDEF(ProtectedViewWindows, __uuidof(ProtectedViewWindows));
_COM_SMARTPTR_TYPEDEF(Range, __uuidof(Range));

// ---- wrappers ----

inline _bstr_t _Application::GetVersion(LCID lcid) {
  BSTR value = nullptr;
  ktw_office_detail::Check(get_Version(lcid, &value));
  return _bstr_t(value, false);
}
inline WorkbooksPtr _Application::GetWorkbooks() {
  Workbooks* books = nullptr;
  ktw_office_detail::Check(get_Workbooks(&books));
  return WorkbooksPtr(books, false);
}
inline _WorkbookPtr _Application::GetActiveWorkbook() {
  _Workbook* book = nullptr;
  ktw_office_detail::Check(get_ActiveWorkbook(&book));
  return _WorkbookPtr(book, false);
}
inline _CommandBarsPtr _Application::GetCommandBars() {
  _CommandBars* bars = nullptr;
  ktw_office_detail::Check(get_CommandBars(&bars));
  return _CommandBarsPtr(bars, false);
}
inline LONG Workbooks::GetCount() {
  LONG value = 0;
  ktw_office_detail::Check(get_Count(&value));
  return value;
}
inline _WorkbookPtr Workbooks::GetItem(const _variant_t& index) {
  _Workbook* book = nullptr;
  ktw_office_detail::Check(get_Item(index, &book));
  return _WorkbookPtr(book, false);
}
inline _bstr_t _Workbook::GetName() {
  BSTR value = nullptr;
  ktw_office_detail::Check(get_Name(&value));
  return _bstr_t(value, false);
}
inline _bstr_t _Workbook::GetFullName(LCID lcid) {
  BSTR value = nullptr;
  ktw_office_detail::Check(get_FullName(lcid, &value));
  return _bstr_t(value, false);
}
inline VARIANT_BOOL _Workbook::GetSaved(LCID lcid) {
  VARIANT_BOOL value = VARIANT_FALSE;
  ktw_office_detail::Check(get_Saved(lcid, &value));
  return value;
}
inline SheetsPtr _Workbook::GetSheets() {
  Sheets* sheets = nullptr;
  ktw_office_detail::Check(get_Sheets(&sheets));
  return SheetsPtr(sheets, false);
}
inline _CustomXMLPartsPtr _Workbook::GetCustomXMLParts() {
  _CustomXMLParts* parts = nullptr;
  ktw_office_detail::Check(get_CustomXMLParts(&parts));
  return _CustomXMLPartsPtr(parts, false);
}
inline IDispatchPtr _Workbook::GetBuiltinDocumentProperties() {
  IDispatch* properties = nullptr;
  ktw_office_detail::Check(get_BuiltinDocumentProperties(&properties));
  return IDispatchPtr(properties, false);
}
inline LONG Sheets::GetCount() {
  LONG value = 0;
  ktw_office_detail::Check(get_Count(&value));
  return value;
}
inline IDispatchPtr Sheets::GetItem(const _variant_t& index) {
  IDispatch* sheet = nullptr;
  ktw_office_detail::Check(get_Item(index, &sheet));
  return IDispatchPtr(sheet, false);
}
inline _bstr_t _Worksheet::GetName() {
  BSTR value = nullptr;
  ktw_office_detail::Check(get_Name(&value));
  return _bstr_t(value, false);
}
