// The stand-in Excel application: version, workbooks (opened from .xlsx files), activation
// switching with its events, command bars, a headless file dialog and protected view. Source of
// AppEvents. The host program and the tests drive it through the public helpers below.
#pragma once

#include <string>
#include <vector>

#include "platform/com/atl_connection_point.h"
#include "platform/com/atl_dispatch.h"
#include "platform/com/atl_object.h"
#include "platform/com/atl_wrappers.h"
#include "platform/office/command_bars.h"
#include "platform/office/excel_interfaces.h"
#include "platform/office/excel_range.h"
#include "platform/office/excel_workbook.h"
#include "platform/office/office_dispatch.h"

class CExcelApplication;

class CExcelWorkbooks : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                        public ATL::IDispatchImpl<CExcelWorkbooks, Workbooks> {
 public:
  BEGIN_COM_MAP(CExcelWorkbooks)
  COM_INTERFACE_ENTRY(Workbooks)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelWorkbooks)
  KTW_OFFICE_PROPGET(DISPID_Workbooks_Count, u"Count", get_Count)
  KTW_OFFICE_PROPGET(DISPID_Workbooks_Item, u"Item", get_Item)
  DISP_METHOD_ENTRY(DISPID_Workbooks_Open, Open)
  DISP_NAMED_METHOD_ENTRY(DISPID_Workbooks_Add, u"Add", AddByDispatch)
  END_DISPATCH_MAP()
  HRESULT AddByDispatch(VARIANT Template, _Workbook** RHS) { return Add(Template, 0, RHS); }
  STDMETHOD(get_Count)(LONG* RHS) override;
  STDMETHOD(get_Item)(VARIANT Index, _Workbook** RHS) override;
  STDMETHOD(Open)(BSTR Filename, _Workbook** RHS) override;
  STDMETHOD(Add)(VARIANT Template, LCID lcid, _Workbook** RHS) override;

  CExcelApplication* m_app = nullptr;
};

class CExcelProtectedViewWindows
    : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
      public ATL::IDispatchImpl<CExcelProtectedViewWindows, ProtectedViewWindows> {
 public:
  BEGIN_COM_MAP(CExcelProtectedViewWindows)
  COM_INTERFACE_ENTRY(ProtectedViewWindows)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelProtectedViewWindows)
  KTW_OFFICE_PROPGET(DISPID_ProtectedViewWindows_Count, u"Count", get_Count)
  END_DISPATCH_MAP()
  STDMETHOD(get_Count)(LONG* RHS) override;
  LONG m_count = 0;
};

class CExcelFileDialog : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                         public ATL::IDispatchImpl<CExcelFileDialog, FileDialog> {
 public:
  BEGIN_COM_MAP(CExcelFileDialog)
  COM_INTERFACE_ENTRY(FileDialog)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelFileDialog)
  KTW_OFFICE_PROPGET(1, u"InitialFileName", get_InitialFileName)
  DISP_PROPPUT_ENTRY(1, u"InitialFileName", put_InitialFileName)
  DISP_METHOD_ENTRY(2, Show)
  DISP_METHOD_ENTRY(3, Execute)
  END_DISPATCH_MAP()
  STDMETHOD(get_InitialFileName)(BSTR* RHS) override;
  STDMETHOD(put_InitialFileName)(BSTR RHS) override;
  STDMETHOD(Show)(LONG* RHS) override;
  // Save As: saves the active workbook as InitialFileName (a bare name goes into the
  // workbook's folder, or the current folder for a workbook without a file).
  STDMETHOD(Execute)() override;

  ATL::CComPtr<CExcelApplication> m_app;
  LONG m_type = 0;
  std::string m_initialFileName;
  bool m_shown = false;
};

class CExcelApplication : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                          public ATL::IDispatchImpl<CExcelApplication, _Application>,
                          public ATL::IConnectionPointContainerImpl<CExcelApplication>,
                          public ATL::IConnectionPointImpl<CExcelApplication, &DIID_AppEvents> {
 public:
  BEGIN_COM_MAP(CExcelApplication)
  COM_INTERFACE_ENTRY(_Application)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CExcelApplication)
  CONNECTION_POINT_ENTRY(DIID_AppEvents)
  END_CONNECTION_POINT_MAP()
  BEGIN_DISPATCH_MAP(CExcelApplication)
  KTW_OFFICE_PROPGET(DISPID_Application_Version, u"Version", VersionByDispatch)
  KTW_OFFICE_PROPGET(DISPID_Application_Workbooks, u"Workbooks", get_Workbooks)
  KTW_OFFICE_PROPGET(DISPID_Application_ActiveWorkbook, u"ActiveWorkbook", get_ActiveWorkbook)
  KTW_OFFICE_PROPGET(DISPID_Application_ActiveSheet, u"ActiveSheet", get_ActiveSheet)
  KTW_OFFICE_PROPGET(DISPID_Application_CommandBars, u"CommandBars", get_CommandBars)
  KTW_OFFICE_PROPGET(DISPID_Application_Name, u"Name", get_Name)
  KTW_OFFICE_PROPGET(DISPID_Application_ActiveWindow, u"ActiveWindow", get_ActiveWindow)
  KTW_OFFICE_PROPGET(DISPID_Application_Selection, u"Selection", SelectionByDispatch)
  // The stand-in's own numbers: callers bind these members by name.
  KTW_OFFICE_PROPGET(0x7F000001, u"FileDialog", get_FileDialog)
  KTW_OFFICE_PROPGET(0x7F000002, u"ProtectedViewWindows", get_ProtectedViewWindows)
  KTW_OFFICE_PROPGET(0x7F000003, u"ActiveProtectedViewWindow", get_ActiveProtectedViewWindow)
  END_DISPATCH_MAP()
  HRESULT VersionByDispatch(BSTR* RHS) { return get_Version(0, RHS); }
  HRESULT SelectionByDispatch(IDispatch** RHS) { return get_Selection(0, RHS); }

  // One IUnknown for the several interface bases (CComObject implements it).
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override = 0;
  STDMETHOD_(ULONG, AddRef)() override = 0;
  STDMETHOD_(ULONG, Release)() override = 0;

  HRESULT FinalConstruct();
  void FinalRelease();

  STDMETHOD(get_Version)(LCID lcid, BSTR* RHS) override;
  STDMETHOD(get_Workbooks)(Workbooks** RHS) override;
  STDMETHOD(get_ActiveWorkbook)(_Workbook** RHS) override;
  STDMETHOD(get_ActiveSheet)(IDispatch** RHS) override;
  STDMETHOD(get_CommandBars)(_CommandBars** RHS) override;
  STDMETHOD(get_FileDialog)(LONG fileDialogType, FileDialog** RHS) override;
  STDMETHOD(get_ProtectedViewWindows)(ProtectedViewWindows** RHS) override;
  STDMETHOD(get_ActiveProtectedViewWindow)(IDispatch** RHS) override;
  STDMETHOD(get_Name)(BSTR* RHS) override;
  STDMETHOD(get_ActiveWindow)(IDispatch** RHS) override;
  STDMETHOD(get_Selection)(LCID lcid, IDispatch** RHS) override;

  // What the user selected in the active window: cell blocks ("A1:B2", "D:D"; rows listed in
  // hiddenRows have no height), or any object (a Shape, a CExcelDrawingSelection); false for an
  // address the stand-in cannot read.
  bool SelectCells(const std::vector<std::string>& addresses, const std::vector<long>& hiddenRows = {});
  void SelectObject(IDispatch* selection);

  // A new application (one reference) with version "16.0" and no workbook.
  static HRESULT Create(ATL::CComPtr<CExcelApplication>& out);

  // Opens `path` (or finds it open already, by full path) and makes it active; null with
  // *error set when the file cannot be read.
  CExcelWorkbook* OpenWorkbook(const std::string& path, std::string* error);
  CExcelWorkbook* AddWorkbook();
  // Deactivate of the old active workbook, then Activate of the new one; nothing when it is
  // active already.
  void ActivateWorkbook(CExcelWorkbook* book);
  // Raises WorkbookBeforeClose (the cancel is honoured: false), then removes the workbook; the
  // next one becomes active.
  bool CloseWorkbook(CExcelWorkbook* book);
  CExcelWorkbook* ActiveWorkbook() const { return m_active; }
  const std::vector<ATL::CComPtr<CExcelWorkbook>>& WorkbookList() const { return m_books; }

  // Raises an AppEvents event with arguments given first to last (the source order).
  void FireAppEvent(DISPID dispid, std::vector<VARIANT> args);
  // WorkbookBeforeSave; true when a sink cancelled.
  bool FireBeforeSave(CExcelWorkbook* book, bool saveAsUI);

  std::string m_version = "16.0";
  LONG m_fileDialogReply = -1;  // what FileDialog.Show answers
  ATL::CComPtr<CCommandBars> m_commandBars;
  ATL::CComPtr<CExcelProtectedViewWindows> m_protectedViews;  // its m_count > 0: protected view
  ATL::CComPtr<CExcelWindow> m_window;

 private:
  ATL::CComPtr<CExcelWorkbooks> m_workbooks;
  std::vector<ATL::CComPtr<CExcelWorkbook>> m_books;
  CExcelWorkbook* m_active = nullptr;
  int m_newBooks = 0;
};
