// The shapes of a stand-in worksheet, kept in memory (see Shapes in excel_interfaces.h), with
// the fill format the add-in's marks use and a late-bound property store for the other formats.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/com/atl_dispatch.h"
#include "platform/com/atl_object.h"
#include "platform/com/atl_wrappers.h"
#include "platform/com/variant_t.h"
#include "platform/office/excel_interfaces.h"
#include "platform/office/office_dispatch.h"
#include "platform/office/xlsx_package.h"

// Declared ahead because a shape points to its collection, which is defined further down.
class CExcelShapes;

// Holds a single colour. The typed interface and the late-bound dispatch map lead to the same two
// methods, so the masking in put_RGB applies on both routes.
class CExcelColorFormat : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                          public ATL::IDispatchImpl<CExcelColorFormat, ColorFormat> {
 public:
  BEGIN_COM_MAP(CExcelColorFormat)
  COM_INTERFACE_ENTRY(ColorFormat)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelColorFormat)
  KTW_OFFICE_PROPGET(DISPID_ColorFormat_RGB, u"RGB", get_RGB)
  DISP_PROPPUT_ENTRY(DISPID_ColorFormat_RGB, u"RGB", put_RGB)
  END_DISPATCH_MAP()
  STDMETHOD(get_RGB)(LONG* RHS) override;
  STDMETHOD(put_RGB)(LONG RHS) override;
  // White until a colour is put or loaded.
  LONG m_rgb = 0xFFFFFF;
};

// The fill has no link back to its shape, so a caller holding one can go on using it after the
// shape has been deleted. Load and Record work on its members directly, without the checks in the
// putters.
class CExcelFillFormat : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                         public ATL::IDispatchImpl<CExcelFillFormat, FillFormat> {
 public:
  BEGIN_COM_MAP(CExcelFillFormat)
  COM_INTERFACE_ENTRY(FillFormat)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelFillFormat)
  KTW_OFFICE_PROPGET(DISPID_FillFormat_Visible, u"Visible", get_Visible)
  DISP_PROPPUT_ENTRY(DISPID_FillFormat_Visible, u"Visible", put_Visible)
  KTW_OFFICE_PROPGET(DISPID_FillFormat_Type, u"Type", get_Type)
  DISP_METHOD_ENTRY(DISPID_FillFormat_Solid, Solid)
  KTW_OFFICE_PROPGET(DISPID_FillFormat_Transparency, u"Transparency", get_Transparency)
  DISP_PROPPUT_ENTRY(DISPID_FillFormat_Transparency, u"Transparency", put_Transparency)
  KTW_OFFICE_PROPGET(DISPID_FillFormat_ForeColor, u"ForeColor", get_ForeColor)
  END_DISPATCH_MAP()
  HRESULT FinalConstruct();
  STDMETHOD(get_Visible)(LONG* RHS) override;
  STDMETHOD(put_Visible)(LONG RHS) override;
  STDMETHOD(get_Type)(LONG* RHS) override;
  STDMETHOD(Solid)() override;
  STDMETHOD(get_Transparency)(FLOAT* RHS) override;
  STDMETHOD(put_Transparency)(FLOAT RHS) override;
  STDMETHOD(get_ForeColor)(ColorFormat** RHS) override;

  LONG m_visible = msoTrue;
  // There is no putter for the type; Solid is the one method that writes it, and it sets this same
  // value.
  LONG m_type = msoFillSolid;
  // Runs from 0 (opaque) to 1 (fully transparent). put_Transparency enforces the range, while Load
  // copies the record's value as it is.
  FLOAT m_transparency = 0.0f;
  // Made by FinalConstruct. Record still allows for null here and then falls back on the colour
  // that was read.
  ATL::CComPtr<CExcelColorFormat> m_foreColor;
};

// A late-bound object that keeps the values put on it, by DISPID or by the name it was asked
// for; methods succeed and do nothing. Stands for the drawing formats nobody reads back here.
class CExcelPropertyStore : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>, public IDispatch {
 public:
  // There is no dispatch map here, unlike in the other classes, because the names and DISPIDs to
  // be served are not known in advance; the IDispatch methods are written out by hand.
  BEGIN_COM_MAP(CExcelPropertyStore)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  STDMETHOD(GetIDsOfNames)
  (REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  STDMETHOD(Invoke)
  (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
   EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
  // The value last put for the DISPID (empty when none).
  _variant_t Value(DISPID dispid) const;

 private:
  // Upper-cased names with the numbers handed out for them. A new number is 0x10000 plus the size
  // of this map, which stays unique only as long as entries are never removed.
  std::map<std::u16string, DISPID> m_names;
  // Holds values put under fixed DISPIDs as well as under numbers from m_names; the two kinds are
  // separate entries.
  std::map<DISPID, _variant_t> m_values;
};

// The live state of one shape. It is reference counted, so it can outlive both its place in the
// collection and the collection itself; m_owner tells whether it still belongs to a sheet.
class CExcelShape : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                    public ATL::IDispatchImpl<CExcelShape, Shape> {
 public:
  // Formats have no put entries: a caller fetches the format object and puts values on that. The
  // ID and the shape type can only be read.
  BEGIN_COM_MAP(CExcelShape)
  COM_INTERFACE_ENTRY(Shape)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelShape)
  KTW_OFFICE_PROPGET(DISPID_Shape_ID, u"ID", get_ID)
  KTW_OFFICE_PROPGET(DISPID_Shape_Name, u"Name", get_Name)
  DISP_PROPPUT_ENTRY(DISPID_Shape_Name, u"Name", put_Name)
  KTW_OFFICE_PROPGET(DISPID_Shape_AutoShapeType, u"AutoShapeType", get_AutoShapeType)
  KTW_OFFICE_PROPGET(DISPID_Shape_Left, u"Left", get_Left)
  DISP_PROPPUT_ENTRY(DISPID_Shape_Left, u"Left", put_Left)
  KTW_OFFICE_PROPGET(DISPID_Shape_Top, u"Top", get_Top)
  DISP_PROPPUT_ENTRY(DISPID_Shape_Top, u"Top", put_Top)
  KTW_OFFICE_PROPGET(DISPID_Shape_Width, u"Width", get_Width)
  DISP_PROPPUT_ENTRY(DISPID_Shape_Width, u"Width", put_Width)
  KTW_OFFICE_PROPGET(DISPID_Shape_Height, u"Height", get_Height)
  DISP_PROPPUT_ENTRY(DISPID_Shape_Height, u"Height", put_Height)
  KTW_OFFICE_PROPGET(DISPID_Shape_Rotation, u"Rotation", get_Rotation)
  DISP_PROPPUT_ENTRY(DISPID_Shape_Rotation, u"Rotation", put_Rotation)
  KTW_OFFICE_PROPGET(DISPID_Shape_Fill, u"Fill", get_Fill)
  KTW_OFFICE_PROPGET(DISPID_Shape_Line, u"Line", get_Line)
  KTW_OFFICE_PROPGET(DISPID_Shape_Shadow, u"Shadow", get_Shadow)
  KTW_OFFICE_PROPGET(DISPID_Shape_Reflection, u"Reflection", get_Reflection)
  KTW_OFFICE_PROPGET(DISPID_Shape_Glow, u"Glow", get_Glow)
  KTW_OFFICE_PROPGET(DISPID_Shape_SoftEdge, u"SoftEdge", get_SoftEdge)
  KTW_OFFICE_PROPGET(DISPID_Shape_ThreeD, u"ThreeD", get_ThreeD)
  DISP_METHOD_ENTRY(DISPID_Shape_Delete, Delete)
  END_DISPATCH_MAP()

  STDMETHOD(get_ID)(LONG* RHS) override;
  STDMETHOD(get_Name)(BSTR* RHS) override;
  STDMETHOD(put_Name)(BSTR RHS) override;
  STDMETHOD(get_AutoShapeType)(LONG* RHS) override;
  STDMETHOD(get_Left)(FLOAT* RHS) override;
  STDMETHOD(put_Left)(FLOAT RHS) override;
  STDMETHOD(get_Top)(FLOAT* RHS) override;
  STDMETHOD(put_Top)(FLOAT RHS) override;
  STDMETHOD(get_Width)(FLOAT* RHS) override;
  STDMETHOD(put_Width)(FLOAT RHS) override;
  STDMETHOD(get_Height)(FLOAT* RHS) override;
  STDMETHOD(put_Height)(FLOAT RHS) override;
  STDMETHOD(get_Rotation)(FLOAT* RHS) override;
  STDMETHOD(put_Rotation)(FLOAT RHS) override;
  STDMETHOD(get_Fill)(FillFormat** RHS) override;
  STDMETHOD(Delete)() override;
  // The six formats differ only in the slot they use, so each getter just picks the kind and
  // leaves creation and checks to Format.
  HRESULT get_Line(IDispatch** RHS) { return Format(kLine, RHS); }
  HRESULT get_Shadow(IDispatch** RHS) { return Format(kShadow, RHS); }
  HRESULT get_Reflection(IDispatch** RHS) { return Format(kReflection, RHS); }
  HRESULT get_Glow(IDispatch** RHS) { return Format(kGlow, RHS); }
  HRESULT get_SoftEdge(IDispatch** RHS) { return Format(kSoftEdge, RHS); }
  HRESULT get_ThreeD(IDispatch** RHS) { return Format(kThreeD, RHS); }

  // The values index m_formats, and kFormatCount gives its size, so a new kind must be added
  // before kFormatCount.
  enum FormatKind { kLine, kShadow, kReflection, kGlow, kSoftEdge, kThreeD, kFormatCount };
  HRESULT Format(FormatKind kind, IDispatch** RHS);
  // The shape as the package keeps it, with what changed since it was read.
  CXlsxShape Record() const;

  // A plain pointer on purpose: if shape and collection counted references to each other, neither
  // would ever be freed. AddShape and Load set it.
  CExcelShapes* m_owner = nullptr;  // null once deleted or once its sheet is gone
  LONG m_id = 0;
  std::string m_name;
  LONG m_type = msoShapeRectangle;
  FLOAT m_left = 0, m_top = 0, m_width = 0, m_height = 0, m_rotation = 0;
  // Null until get_Fill is called, except for loaded shapes, which have one from the start.
  ATL::CComPtr<CExcelFillFormat> m_fill;
  // Each slot is null until its format is asked for. Record looks only at the kLine slot.
  ATL::CComPtr<CExcelPropertyStore> m_formats[kFormatCount];
  // Set by Load and not refreshed by Snapshot, so Record measures changes against the shape as
  // first read, also after a save.
  CXlsxShape m_read;  // as read from the file (defaults for a shape made here)
};

// Owns the shapes of one worksheet. Their order in the list is the order of their 1-based index
// and of the records that Snapshot returns.
class CExcelShapes : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                     public ATL::IDispatchImpl<CExcelShapes, Shapes> {
 public:
  BEGIN_COM_MAP(CExcelShapes)
  COM_INTERFACE_ENTRY(Shapes)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelShapes)
  KTW_OFFICE_PROPGET(DISPID_Shapes_Count, u"Count", get_Count)
  KTW_OFFICE_PROPGET(DISPID_Shapes_Item, u"Item", Item)
  DISP_NAMED_METHOD_ENTRY(DISPID_Shapes_AddShape, u"AddShape", AddShape)
  END_DISPATCH_MAP()

  ~CExcelShapes();
  STDMETHOD(get_Count)(LONG* RHS) override;
  STDMETHOD(Item)(VARIANT Index, Shape** RHS) override;
  // RHS may be null when the caller has no use for the new shape.
  STDMETHOD(AddShape)(LONG Type, FLOAT Left, FLOAT Top, FLOAT Width, FLOAT Height, Shape** RHS) override;

  // Drops the list's reference and ignores a shape that is not listed. It leaves m_owner alone, so
  // the caller must clear that first, as CExcelShape::Delete does.
  void Remove(CExcelShape* shape);
  // The shapes of a sheet read from its file; new shapes are numbered after them.
  HRESULT Load(const std::vector<CXlsxShape>& shapes);
  // The records are copies; changing them does not reach the live shapes.
  std::vector<CXlsxShape> Snapshot() const;
  // Refers to the live list, so adding or removing a shape while looping over it invalidates the
  // iterators.
  const std::vector<ATL::CComPtr<CExcelShape>>& Items() const { return m_items; }

 private:
  // Removing a shape moves the later ones down, so their index drops by one.
  std::vector<ATL::CComPtr<CExcelShape>> m_items;
  // The highest number used so far, not a count: after five additions and two deletions it is
  // still 5, and the next shape gets 6.
  LONG m_added = 0;
};
