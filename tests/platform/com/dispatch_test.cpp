/*
 * Drives a small automation object through IDispatch, as late-bound callers do. Names become
 * DISPIDs, the DISPID picks an entry of the dispatch map, and the arguments are converted to the
 * method's parameter types before the call; the method's out parameter comes back either in the
 * result VARIANT or through a by-reference argument. The fixture's helper takes arguments in
 * written order and reverses them for COM. Reference counts are checked along the way, both for
 * interface results and for an object aggregated into an outer one, where references must land on
 * the outer object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/com/atl_dispatch.h"
#include "platform/com/atl_object.h"
#include "platform/com/atl_wrappers.h"
#include "platform/com/com_error.h"
#include "platform/com/picture.h"

// Each method with an out parameter has it last, which lets Invoke leave it out of the arguments
// and return it as the result.
struct ICalculator : IDispatch {
  STDMETHOD(Add)(LONG a, LONG b, LONG* sum) = 0;
  STDMETHOD(Greet)(BSTR name, BSTR* text) = 0;
  STDMETHOD(Press)(IDispatch* control, VARIANT_BOOL* pressed) = 0;
  STDMETHOD(Fail)() = 0;
  STDMETHOD(GetImage)(BSTR id, IPictureDisp** image) = 0;
};
KTW_DEFINE_UUID(ICalculator, "2B1D5C9E-7A43-4E61-8F0B-5D3C2A1E9F70");

namespace {

constexpr CLSID CLSID_Calculator = KtwGuid("{9C4E2F10-3B6A-4D8E-A1F2-6B7C8D9E0F12}");

class CCalculator : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                    public ATL::CComCoClass<CCalculator, &CLSID_Calculator>,
                    public ATL::IDispatchImpl<CCalculator, ICalculator> {
 public:
  BEGIN_COM_MAP(CCalculator)
  COM_INTERFACE_ENTRY(ICalculator)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  BEGIN_DISPATCH_MAP(CCalculator)
  DISP_METHOD_ENTRY(1, Add)
  DISP_METHOD_ENTRY(2, Greet)
  DISP_METHOD_ENTRY(3, Press)
  DISP_METHOD_ENTRY(4, Fail)
  DISP_METHOD_ENTRY(6, GetImage)
  DISP_PROPGET_ENTRY(5, u"Total", get_Total)
  DISP_PROPPUT_ENTRY(5, u"Total", put_Total)
  END_DISPATCH_MAP()

  STDMETHOD(Add)(LONG a, LONG b, LONG* sum) override {
    *sum = a + b;
    // Add also changes the Total property, so a test that reads Total after an Add sees the sum
    // unless it sets the value first.
    m_total += *sum;
    return S_OK;
  }
  STDMETHOD(Greet)(BSTR name, BSTR* text) override {
    std::u16string greeting = u"Hello " + std::u16string(name ? name : u"");
    *text = SysAllocString(greeting.c_str());
    return S_OK;
  }
  STDMETHOD(Press)(IDispatch* control, VARIANT_BOOL* pressed) override {
    *pressed = control ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // Throws rather than returning a code; Invoke has to turn the exception into DISP_E_EXCEPTION
  // and put the code in EXCEPINFO.
  STDMETHOD(Fail)() override { _com_issue_error(E_ACCESSDENIED); }
  // Hands out the picture the test put in `picture` under the id "logo".
  STDMETHOD(GetImage)(BSTR id, IPictureDisp** image) override {
    *image = nullptr;
    // An unknown id is no error: the caller gets S_OK and a null picture.
    if (!id || std::u16string(id) != u"logo" || !picture) return S_OK;
    *image = picture;
    // The caller receives its own reference and must release it.
    picture->AddRef();
    return S_OK;
  }
  // Borrowed: the test that sets it keeps the picture alive and clears it again.
  IPictureDisp* picture = nullptr;
  // The accessors are not part of ICalculator; they are reached only through their dispatch map
  // entries, which share DISPID 5.
  HRESULT get_Total(LONG* total) {
    *total = m_total;
    return S_OK;
  }
  HRESULT put_Total(LONG total) {
    m_total = total;
    return S_OK;
  }

  LONG m_total = 0;
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ATL::CComObject<CCalculator>* object = nullptr;
    ASSERT_EQ(ATL::CComObject<CCalculator>::CreateInstance(&object), S_OK);
    // The new object has a count of 0, so this query takes the only reference and TearDown's
    // release must bring it back to 0.
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_dispatch)), S_OK);
  }
  void TearDown() override {
    if (m_dispatch) {
      EXPECT_EQ(m_dispatch->Release(), 0u);
    }
  }

  DISPID IdOf(const char16_t* name) {
    // The COM signature takes non-const strings, hence the cast.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    EXPECT_EQ(m_dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    return id;
  }
  // Arguments are given first to last, as a caller writes them.
  HRESULT Call(DISPID id, WORD flags, std::initializer_list<VARIANT> args, VARIANT* result,
               UINT* argErr = nullptr) {
    std::vector<VARIANT> reversed(args.begin(), args.end());
    // rgvarg holds the last argument first: Add(2, 40) is sent as {40, 2}.
    std::reverse(reversed.begin(), reversed.end());
    DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    DISPID put = DISPID_PROPERTYPUT;
    // A property put has to name its value argument DISPID_PROPERTYPUT.
    if (flags == DISPATCH_PROPERTYPUT) params.rgdispidNamedArgs = &put, params.cNamedArgs = 1;
    EXCEPINFO info{};
    HRESULT hr = m_dispatch->Invoke(id, IID_NULL, 0, flags, &params, result, &info, argErr);
    // Stays 0 unless the call filled in the exception record.
    m_lastException = info.scode;
    return hr;
  }
  static VARIANT I4(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
  }

  IDispatch* m_dispatch = nullptr;
  SCODE m_lastException = 0;
};

TEST_F(DispatchTest, NamesResolveWithoutRegardToCase) {
  EXPECT_EQ(IdOf(u"add"), 1);
  EXPECT_EQ(IdOf(u"GREET"), 2);
  EXPECT_EQ(IdOf(u"Total"), 5);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Missing"), const_cast<LPOLESTR>(u"param")};
  // Filled with 7 so that the checks prove both entries were overwritten, the second one too.
  DISPID ids[2] = {7, 7};
  EXPECT_EQ(m_dispatch->GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  UINT count = 9;
  EXPECT_EQ(m_dispatch->GetTypeInfoCount(&count), S_OK);
  // A count of 0 tells callers that the object offers no type information.
  EXPECT_EQ(count, 0u);
}

TEST_F(DispatchTest, InvokeByNameReturnsThroughRetvalOrReference) {
  VARIANT result;
  VariantInit(&result);
  // Two arguments for three parameters: the missing last one is the sum, which goes to the result,
  // 2 + 40 = 42.
  ASSERT_EQ(Call(IdOf(u"Add"), DISPATCH_METHOD, {I4(2), I4(40)}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 42);

  LONG sum = 0;
  VARIANT byref;
  VariantInit(&byref);
  byref.vt = VT_I4 | VT_BYREF;
  byref.plVal = &sum;
  // With all three arguments given, the sum is written through the reference and no result is
  // needed.
  ASSERT_EQ(Call(1, DISPATCH_METHOD, {I4(1), I4(2), byref}, nullptr), S_OK);
  EXPECT_EQ(sum, 3);

  // Text arguments are converted to the parameter kind; a by-reference VARIANT takes the result.
  VARIANT number = I4(7);
  VARIANT out;
  VariantInit(&out);
  VARIANT outRef;
  VariantInit(&outRef);
  outRef.vt = VT_VARIANT | VT_BYREF;
  outRef.pvarVal = &out;
  // The number 7 is turned into the text "7" for the BSTR parameter. The VARIANT behind outRef
  // then owns the greeting, so it is cleared below.
  ASSERT_EQ(Call(2, DISPATCH_METHOD, {number, outRef}, nullptr), S_OK);
  EXPECT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(out.bstrVal), u"Hello 7");
  VariantClear(&out);

  VARIANT control;
  VariantInit(&control);
  control.vt = VT_DISPATCH;
  control.pdispVal = m_dispatch;
  // Callers that cannot tell a method from a property send both flags; a method entry must accept
  // that.
  ASSERT_EQ(Call(3, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {control}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);
}

TEST_F(DispatchTest, InterfaceResultsComeBackAsDispatchReferences) {
  // Lives on the stack, so Release only counts and does not delete. The count starts at 1 for the
  // test itself.
  struct Picture : IPictureDisp {
    ULONG refs = 1;
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
      *ppv = nullptr;
      if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch) &&
          !IsEqualIID(riid, IID_IPictureDisp))
        return E_NOINTERFACE;
      *ppv = static_cast<IPictureDisp*>(this);
      AddRef();
      return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
      return E_NOTIMPL;
    }
  } picture;
  ICalculator* calculator = nullptr;
  ASSERT_EQ(m_dispatch->QueryInterface(KtwUuidOf<ICalculator>(), reinterpret_cast<void**>(&calculator)),
            S_OK);
  // The cast is valid because the fixture's object is a CCalculator; the field is not on the
  // interface.
  static_cast<CCalculator*>(calculator)->picture = &picture;

  VARIANT id;
  VariantInit(&id);
  id.vt = VT_BSTR;
  id.bstrVal = SysAllocString(u"logo");
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(Call(IdOf(u"GetImage"), DISPATCH_METHOD, {id}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_DISPATCH);
  EXPECT_EQ(result.pdispVal, static_cast<IDispatch*>(&picture));
  // One reference belongs to the test and one to the result; clearing the result gives the second
  // back.
  EXPECT_EQ(picture.refs, 2u);
  VariantClear(&result);
  ASSERT_EQ(Call(6, DISPATCH_METHOD, {id}, nullptr), S_OK);  // no result wanted: the reference is dropped
  EXPECT_EQ(picture.refs, 1u);
  VariantClear(&id);
  // The picture ends with this test body while the calculator lives until TearDown.
  static_cast<CCalculator*>(calculator)->picture = nullptr;
  calculator->Release();
}

TEST_F(DispatchTest, LateBoundHelpersCallByDispid) {
  // Takes a reference of its own and drops it at the end of the test, before TearDown expects the
  // last one.
  ATL::CComPtr<IDispatch> driver(m_dispatch);
  DISPID add = 0;
  ASSERT_EQ(driver.GetIDOfName(u"Add", &add), S_OK);
  VARIANT a = I4(30), b = I4(12), result;
  // Invoke2 takes its two arguments in written order.
  ASSERT_EQ(driver.Invoke2(add, &a, &b, &result), S_OK);
  EXPECT_EQ(result.lVal, 42);
  VARIANT total = I4(5);
  ASSERT_EQ(driver.PutProperty(5, &total), S_OK);
  ASSERT_EQ(driver.GetProperty(5, &result), S_OK);
  // The put replaced the 42 that Add had left in the total.
  EXPECT_EQ(result.lVal, 5);
  EXPECT_EQ(driver.Invoke0(4, &result), DISP_E_EXCEPTION);
}

TEST_F(DispatchTest, PropertiesGoThroughTheirOwnEntries) {
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(Call(5, DISPATCH_PROPERTYPUT, {I4(9)}, nullptr), S_OK);
  ASSERT_EQ(Call(5, DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.lVal, 9);
  // The entries for DISPID 5 are property entries, so a plain method call does not match them.
  EXPECT_EQ(Call(5, DISPATCH_METHOD, {}, &result), DISP_E_MEMBERNOTFOUND);
}

TEST_F(DispatchTest, BadCallsFailWithTheDispatchCodes) {
  VARIANT result;
  VariantInit(&result);
  // Add accepts two arguments, or three with the sum by reference; one is too few.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {I4(1)}, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(99, DISPATCH_METHOD, {}, &result), DISP_E_MEMBERNOTFOUND);
  VARIANT word;
  VariantInit(&word);
  word.vt = VT_BSTR;
  word.bstrVal = SysAllocString(u"two");
  UINT argErr = 99;
  // The text "two" cannot be converted to a number, unlike the 7 that became text for Greet.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {I4(1), word}, &result, &argErr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);  // the last argument sits first in rgvarg
  VariantClear(&word);
  EXPECT_EQ(Call(4, DISPATCH_METHOD, {}, &result), DISP_E_EXCEPTION);
  EXPECT_EQ(m_lastException, E_ACCESSDENIED);
  // Invoke requires IID_NULL here; another id is refused even though the parameters are null.
  EXPECT_EQ(m_dispatch->Invoke(1, IID_IUnknown, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
}

TEST(ComObjectTest, QueryInterfaceFollowsTheMapAndAggregationDelegates) {
  ATL::CComObject<CCalculator>* object = nullptr;
  ASSERT_EQ(ATL::CComObject<CCalculator>::CreateInstance(&object), S_OK);
  // Takes the count from 0 to 1, so that the release of unknown below does not destroy the object.
  object->AddRef();
  IUnknown* unknown = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // The map's first entry is ICalculator, and the object's identity is the IUnknown within it.
  EXPECT_EQ(unknown, static_cast<IUnknown*>(static_cast<ICalculator*>(object)));
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  unknown->Release();
  EXPECT_EQ(object->Release(), 0u);

  // An outer object that counts the references its inner part hands out.
  struct Outer : IUnknown {
    ULONG refs = 1;
    IUnknown* inner = nullptr;
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
      // The outer object answers for IUnknown itself and passes other interfaces to the inner one.
      // That keeps a single identity for the pair.
      if (IsEqualIID(riid, IID_IUnknown)) return *ppv = this, AddRef(), S_OK;
      return inner->QueryInterface(riid, ppv);
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
  } outer;
  // An aggregated object must be created by asking for IUnknown. The pointer returned is the inner
  // object's own IUnknown, which does not delegate to the outer object.
  ASSERT_EQ(CCalculator::_CreatorClass::CreateInstance(&outer, IID_IUnknown,
                                                       reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  ICalculator* calculator = nullptr;
  ASSERT_EQ(outer.QueryInterface(KtwUuidOf<ICalculator>(), reinterpret_cast<void**>(&calculator)), S_OK);
  EXPECT_EQ(outer.refs, 2u);  // the inner object's interface counts on the outer object
  IUnknown* identity = nullptr;
  calculator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  // Asking an inner interface for IUnknown leads back to the outer object.
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  identity->Release();
  calculator->Release();
  EXPECT_EQ(outer.refs, 1u);
  // This reference was counted on the inner object alone, so releasing it ends that object while
  // the outer count stays at 1.
  EXPECT_EQ(outer.inner->Release(), 0u);
}

}  // namespace
