// A stand-in workbook backed by an .xlsx file, its sheets and their small helper objects
// (shapes, page setup). Source of WorkbookEvents.
#pragma once

#include <string>
#include <vector>

#include "platform/com/atl_connection_point.h"
#include "platform/com/atl_dispatch.h"
#include "platform/com/atl_object.h"
#include "platform/com/atl_wrappers.h"
#include "platform/office/custom_xml_parts.h"
#include "platform/office/document_properties.h"
#include "platform/office/excel_charts.h"
#include "platform/office/excel_interfaces.h"
#include "platform/office/excel_shapes.h"
#include "platform/office/office_dispatch.h"
#include "platform/office/permission.h"
#include "platform/office/xlsx_package.h"

class CExcelApplication;
class CExcelWorkbook;

// The absolute, normalised form of a native path (the path itself when that fails).
std::string AbsoluteWorkbookPath(const std::string& path);

// Printed pages of a sheet, reached late-bound: PageSetup.Pages.Count.
class CExcelPages : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                    public ATL::IDispatchImpl<CExcelPages, IDispatch> {
 public:
  BEGIN_COM_MAP(CExcelPages)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelPages)
  KTW_OFFICE_PROPGET(DISPID_Pages_Count, u"Count", get_Count)
  END_DISPATCH_MAP()
  HRESULT get_Count(LONG* RHS);
  LONG m_count = 0;
};

class CExcelPageSetup : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                        public ATL::IDispatchImpl<CExcelPageSetup, IDispatch> {
 public:
  BEGIN_COM_MAP(CExcelPageSetup)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelPageSetup)
  KTW_OFFICE_PROPGET(DISPID_PageSetup_Pages, u"Pages", get_Pages)
  KTW_OFFICE_PROPGET(DISPID_PageSetup_Order, u"Order", get_Order)
  END_DISPATCH_MAP()
  HRESULT get_Pages(IDispatch** RHS);
  HRESULT get_Order(LONG* RHS);
  static HRESULT Create(LONG pages, IDispatch** RHS, LONG order = xlDownThenOver);
  LONG m_pages = 0;
  LONG m_order = xlDownThenOver;
};

// What every kind of sheet knows: its workbook and its place in the package.
class CExcelSheetBase {
 public:
  CExcelWorkbook* m_book = nullptr;  // null once the workbook is gone
  size_t m_index = 0;                // into the package's sheet list
  const CXlsxSheet* Data() const;
  HRESULT NameOf(BSTR* RHS) const;
  HRESULT PageSetupOf(IDispatch** RHS) const;
  HRESULT VisibleOf(LONG* RHS) const;
  // Puts what the sheet holds in memory (its shapes) into the package before a save.
  virtual void StoreInto(CXlsxSheet&) const {}

 protected:
  ~CExcelSheetBase() = default;
};

class CExcelWorksheet : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                        public ATL::IDispatchImpl<CExcelWorksheet, _Worksheet>,
                        public CExcelSheetBase {
 public:
  BEGIN_COM_MAP(CExcelWorksheet)
  COM_INTERFACE_ENTRY(_Worksheet)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelWorksheet)
  KTW_OFFICE_PROPGET(DISPID_Worksheet_Name, u"Name", get_Name)
  DISP_PROPPUT_ENTRY(DISPID_Worksheet_Name, u"Name", put_Name)
  KTW_OFFICE_PROPGET(DISPID_Worksheet_Index, u"Index", IndexByDispatch)
  KTW_OFFICE_PROPGET(DISPID_Worksheet_Visible, u"Visible", VisibleByDispatch)
  KTW_OFFICE_PROPGET(DISPID_Worksheet_Shapes, u"Shapes", get_Shapes)
  KTW_OFFICE_PROPGET(DISPID_Worksheet_PageSetup, u"PageSetup", get_PageSetup)
  KTW_OFFICE_PROPGET(DISPID_Worksheet_HPageBreaks, u"HPageBreaks", get_HPageBreaks)
  KTW_OFFICE_PROPGET(DISPID_Worksheet_VPageBreaks, u"VPageBreaks", get_VPageBreaks)
  DISP_NAMED_METHOD_ENTRY(DISPID_Worksheet_Activate, u"Activate", ActivateByDispatch)
  DISP_NAMED_METHOD_ENTRY(DISPID_Worksheet_Delete, u"Delete", DeleteByDispatch)
  DISP_NAMED_METHOD_ENTRY(DISPID_Worksheet_ChartObjects, u"ChartObjects", ChartObjectsByDispatch)
  END_DISPATCH_MAP()
  HRESULT IndexByDispatch(LONG* RHS) { return get_Index(0, RHS); }
  HRESULT VisibleByDispatch(LONG* RHS) { return get_Visible(0, RHS); }
  HRESULT ActivateByDispatch() { return Activate(0); }
  HRESULT DeleteByDispatch() { return Delete(0); }
  HRESULT ChartObjectsByDispatch(VARIANT Index, IDispatch** RHS) { return ChartObjects(Index, 0, RHS); }
  STDMETHOD(get_Name)(BSTR* RHS) override;
  STDMETHOD(put_Name)(BSTR RHS) override;
  STDMETHOD(get_Index)(LCID lcid, LONG* RHS) override;
  STDMETHOD(get_Visible)(LCID lcid, LONG* RHS) override;
  STDMETHOD(get_Shapes)(Shapes** RHS) override;
  STDMETHOD(get_PageSetup)(IDispatch** RHS) override;
  STDMETHOD(get_HPageBreaks)(IDispatch** RHS) override;
  STDMETHOD(get_VPageBreaks)(IDispatch** RHS) override;
  STDMETHOD(Activate)(LCID lcid) override;
  STDMETHOD(Delete)(LCID lcid) override;
  STDMETHOD(ChartObjects)(VARIANT Index, LCID lcid, IDispatch** RHS) override;
  // An embedded chart named `name`: its frame among the ChartObjects and its shape (of no
  // auto-shape kind) among the Shapes. The chart object comes back in *RHS.
  HRESULT AddChartObject(const std::string& name, CExcelChartObject** RHS);
  // Page breaks and order for a test that sets them without a file.
  CXlsxSheet* MutableData();
  void StoreInto(CXlsxSheet& sheet) const override;

 private:
  ATL::CComPtr<CExcelShapes> m_shapes;
  ATL::CComPtr<CExcelChartObjects> m_charts;
};

class CExcelChartSheet : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                         public ATL::IDispatchImpl<CExcelChartSheet, _Chart>,
                         public CExcelSheetBase {
 public:
  BEGIN_COM_MAP(CExcelChartSheet)
  COM_INTERFACE_ENTRY(_Chart)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelChartSheet)
  KTW_OFFICE_PROPGET(DISPID_Chart_Name, u"Name", get_Name)
  KTW_OFFICE_PROPGET(DISPID_Chart_PageSetup, u"PageSetup", get_PageSetup)
  KTW_OFFICE_PROPGET(DISPID_Worksheet_Visible, u"Visible", get_Visible)
  END_DISPATCH_MAP()
  STDMETHOD(get_Name)(BSTR* RHS) override;
  STDMETHOD(get_PageSetup)(IDispatch** RHS) override;
  HRESULT get_Visible(LONG* RHS) { return VisibleOf(RHS); }
};

class CExcelDialogSheet : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                          public ATL::IDispatchImpl<CExcelDialogSheet, _DialogSheet>,
                          public CExcelSheetBase {
 public:
  BEGIN_COM_MAP(CExcelDialogSheet)
  COM_INTERFACE_ENTRY(_DialogSheet)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelDialogSheet)
  KTW_OFFICE_PROPGET(DISPID_Chart_Name, u"Name", get_Name)
  KTW_OFFICE_PROPGET(DISPID_DialogSheet_PageSetup, u"PageSetup", get_PageSetup)
  KTW_OFFICE_PROPGET(DISPID_Worksheet_Visible, u"Visible", get_Visible)
  END_DISPATCH_MAP()
  HRESULT get_Visible(LONG* RHS) { return VisibleOf(RHS); }
  HRESULT get_Name(BSTR* RHS) { return NameOf(RHS); }
  HRESULT get_PageSetup(IDispatch** RHS) { return PageSetupOf(RHS); }
};

class CExcelSheets : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                     public ATL::IDispatchImpl<CExcelSheets, Sheets> {
 public:
  BEGIN_COM_MAP(CExcelSheets)
  COM_INTERFACE_ENTRY(Sheets)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelSheets)
  KTW_OFFICE_PROPGET(DISPID_Sheets_Count, u"Count", get_Count)
  KTW_OFFICE_PROPGET(DISPID_Sheets_Item, u"Item", get_Item)
  DISP_NAMED_METHOD_ENTRY(DISPID_Sheets_Add, u"Add", Add)
  END_DISPATCH_MAP()
  STDMETHOD(get_Count)(LONG* RHS) override;
  STDMETHOD(get_Item)(VARIANT Index, IDispatch** RHS) override;
  STDMETHOD(Add)(VARIANT Before, VARIANT After, IDispatch** RHS) override;

  // The workbook's sheets as they are now (the collection is live).
  std::vector<IDispatchPtr> Items() const;
  ATL::CComPtr<CExcelWorkbook> m_book;
  bool m_worksheetsOnly = false;
};

class CExcelWorkbook : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                       public ATL::IDispatchImpl<CExcelWorkbook, _Workbook>,
                       public ATL::IConnectionPointContainerImpl<CExcelWorkbook>,
                       public ATL::IConnectionPointImpl<CExcelWorkbook, &DIID_WorkbookEvents> {
 public:
  BEGIN_COM_MAP(CExcelWorkbook)
  COM_INTERFACE_ENTRY(_Workbook)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CExcelWorkbook)
  CONNECTION_POINT_ENTRY(DIID_WorkbookEvents)
  END_CONNECTION_POINT_MAP()
  BEGIN_DISPATCH_MAP(CExcelWorkbook)
  KTW_OFFICE_PROPGET(DISPID_Workbook_Name, u"Name", get_Name)
  KTW_OFFICE_PROPGET(DISPID_Workbook_FullName, u"FullName", FullNameByDispatch)
  KTW_OFFICE_PROPGET(DISPID_Workbook_Path, u"Path", PathByDispatch)
  KTW_OFFICE_PROPGET(DISPID_Workbook_Saved, u"Saved", SavedByDispatch)
  DISP_PROPPUT_ENTRY(DISPID_Workbook_Saved, u"Saved", PutSavedByDispatch)
  DISP_NAMED_METHOD_ENTRY(DISPID_Workbook_Save, u"Save", SaveByDispatch)
  DISP_NAMED_METHOD_ENTRY(DISPID_Workbook_SaveAs, u"SaveAs", SaveAsByDispatch)
  KTW_OFFICE_PROPGET(DISPID_Workbook_Sheets, u"Sheets", get_Sheets)
  KTW_OFFICE_PROPGET(DISPID_Workbook_Worksheets, u"Worksheets", get_Worksheets)
  KTW_OFFICE_PROPGET(DISPID_Workbook_ActiveSheet, u"ActiveSheet", get_ActiveSheet)
  KTW_OFFICE_PROPGET(DISPID_Workbook_CustomXMLParts, u"CustomXMLParts", get_CustomXMLParts)
  KTW_OFFICE_PROPGET(DISPID_Workbook_BuiltinDocumentProperties, u"BuiltinDocumentProperties",
                     get_BuiltinDocumentProperties)
  KTW_OFFICE_PROPGET(DISPID_Workbook_CustomDocumentProperties, u"CustomDocumentProperties",
                     get_CustomDocumentProperties)
  DISP_NAMED_METHOD_ENTRY(DISPID_Workbook_Activate, u"Activate", ActivateByDispatch)
  KTW_OFFICE_PROPGET(DISPID_Workbook_Permission, u"Permission", get_Permission)
  KTW_OFFICE_PROPGET(DISPID_Workbook_ActiveChart, u"ActiveChart", get_ActiveChart)
  END_DISPATCH_MAP()
  HRESULT FullNameByDispatch(BSTR* RHS) { return get_FullName(0, RHS); }
  HRESULT PathByDispatch(BSTR* RHS) { return get_Path(0, RHS); }
  HRESULT SavedByDispatch(VARIANT_BOOL* RHS) { return get_Saved(0, RHS); }
  HRESULT PutSavedByDispatch(VARIANT_BOOL RHS) { return put_Saved(0, RHS); }
  HRESULT SaveByDispatch() { return Save(0); }
  HRESULT SaveAsByDispatch(VARIANT Filename) { return SaveAs(Filename, 0); }
  HRESULT ActivateByDispatch() { return Activate(0); }

  // One IUnknown for the several interface bases (CComObject implements it).
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override = 0;
  STDMETHOD_(ULONG, AddRef)() override = 0;
  STDMETHOD_(ULONG, Release)() override = 0;

  ~CExcelWorkbook();

  STDMETHOD(get_Name)(BSTR* RHS) override;
  STDMETHOD(get_FullName)(LCID lcid, BSTR* RHS) override;
  STDMETHOD(get_Path)(LCID lcid, BSTR* RHS) override;
  STDMETHOD(get_Saved)(LCID lcid, VARIANT_BOOL* RHS) override;
  STDMETHOD(put_Saved)(LCID lcid, VARIANT_BOOL RHS) override;
  STDMETHOD(Save)(LCID lcid) override;
  STDMETHOD(SaveAs)(VARIANT Filename, LCID lcid) override;
  STDMETHOD(get_Sheets)(Sheets** RHS) override;
  STDMETHOD(get_Worksheets)(Sheets** RHS) override;
  STDMETHOD(get_ActiveSheet)(IDispatch** RHS) override;
  STDMETHOD(get_CustomXMLParts)(_CustomXMLParts** RHS) override;
  STDMETHOD(get_BuiltinDocumentProperties)(IDispatch** RHS) override;
  STDMETHOD(get_CustomDocumentProperties)(IDispatch** RHS) override;
  STDMETHOD(Activate)(LCID lcid) override;
  STDMETHOD(get_Permission)(Permission** RHS) override;
  STDMETHOD(get_ActiveChart)(IDispatch** RHS) override;

  // Reads the file (path: a native path) of any kind Excel opens (see workbook_file.h); false
  // with Excel's message when it cannot be read.
  bool LoadFile(const std::string& path, std::string& error);
  // A new workbook without a file.
  bool LoadNew(const std::string& windowName);
  // Writes to `path` (which becomes the workbook's file); the error says why not.
  bool WriteTo(const std::string& path, std::string& error);
  HRESULT ActivateSheet(size_t index);
  // Whether a sheet may take this name (not empty, not borne by another sheet).
  HRESULT CheckSheetName(size_t index, const std::string& name) const;
  // A new empty worksheet at that position (0-based), made active.
  HRESULT AddWorksheet(size_t at, IDispatch** RHS);
  // Removes a sheet; E_FAIL when it is the last visible one.
  HRESULT DeleteSheet(size_t index);
  // The position of a sheet object of this workbook; false when it is none.
  bool IndexOf(IDispatch* sheet, size_t& index) const;
  const std::vector<IDispatchPtr>& SheetObjects() const { return m_sheets; }

  CExcelApplication* m_app = nullptr;  // null once the application is gone
  CXlsxPackage m_package;
  std::string m_path;  // full native path; empty for a workbook without a file
  std::string m_name;
  bool m_saved = true;
  // Read through a copy converted to .xlsx (an .xls, .xlsb or .ods file): m_path still names the
  // original, which Save leaves alone.
  bool m_converted = false;
  std::string m_lastError;
  // The IRM settings of the workbook, as a test sets them (not kept in the file).
  ATL::CComPtr<CPermission> m_permission;
  // The embedded chart the user is editing, as a test sets it; null for none.
  IDispatchPtr m_activeChart;

 private:
  HRESULT BuildObjects();
  void Reindex();
  HRESULT SheetsCollection(bool worksheetsOnly, Sheets** RHS);
  ATL::CComPtr<CCustomXMLParts> m_parts;
  ATL::CComPtr<CDocumentProperties> m_builtin;
  ATL::CComPtr<CDocumentProperties> m_custom;
  std::vector<IDispatchPtr> m_sheets;
  std::vector<CExcelSheetBase*> m_sheetBases;
};
