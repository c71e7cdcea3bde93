/*
 * Checks the COM support wrappers (_bstr_t, _variant_t, _com_ptr_t and their ATL counterparts) for
 * conversions, sharing, raised errors and reference counts. Probe is a COM object on the stack
 * that counts references without ever deleting itself. Tests using it put the wrappers in an inner
 * block, so their destructors have run when the count is compared with the initial 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/com/atl_wrappers.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant_t.h"

// Probe does not answer this interface, so a query for it returns whatever failWith holds.
struct IOther : IUnknown {};
KTW_DEFINE_UUID(IOther, "6E0B7F3A-1C55-4C1B-9A2E-3F2D1B8C0A11");

namespace {

// Answers IUnknown and IDispatch only; a query for `failWith` fails with that code.
struct Probe : IDispatch {
  // The 1 stands for the test's own reference; it is never released, since the object lives on the
  // stack.
  ULONG refs = 1;
  HRESULT failWith = E_NOINTERFACE;
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return failWith;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
  STDMETHOD_(ULONG, Release)() override { return --refs; }
  STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};

TEST(BstrWrapperTest, SharesTextAndConvertsNarrowText) {
  _bstr_t a("caf\xC3\xA9");  // the ANSI page turns the two bytes into two units
  _bstr_t b(u"plain");
  _bstr_t c = b;
  // Equal addresses prove that the copy shares the buffer; the append below must then give c its
  // own text and leave b as it was.
  EXPECT_EQ(static_cast<const OLECHAR*>(c), static_cast<const OLECHAR*>(b));
  c += u"!";
  EXPECT_EQ(std::u16string(static_cast<const OLECHAR*>(b)), u"plain");
  EXPECT_EQ(std::u16string(static_cast<const OLECHAR*>(c)), u"plain!");
  EXPECT_EQ(c.length(), 6u);
  EXPECT_EQ(std::string(static_cast<const char*>(c)), "plain!");
  EXPECT_GE(a.length(), 4u);

  _bstr_t empty;
  EXPECT_TRUE(!empty);
  EXPECT_EQ(static_cast<const char*>(empty), nullptr);
  // A wrapper holding no string compares equal to one holding an empty string.
  EXPECT_TRUE(empty == _bstr_t(u""));
  EXPECT_TRUE(_bstr_t(u"a") < _bstr_t(u"b"));

  BSTR owned = b.copy();
  EXPECT_NE(owned, static_cast<BSTR>(b));
  SysFreeString(owned);
  // With false the wrapper takes over the allocated string instead of copying it. Detach hands
  // that ownership back, so the test frees it.
  _bstr_t attached(SysAllocString(u"mine"), false);
  BSTR detached = attached.Detach();
  EXPECT_TRUE(!attached);
  EXPECT_EQ(std::u16string(detached), u"mine");
  SysFreeString(detached);
}

TEST(VariantWrapperTest, PicksKindsAndConvertsOrRaises) {
  EXPECT_EQ(_variant_t(5).vt, VT_I4);
  EXPECT_EQ(_variant_t(5, VT_INT).vt, VT_INT);
  EXPECT_EQ(_variant_t(static_cast<short>(1)).vt, VT_I2);
  EXPECT_EQ(_variant_t(true).boolVal, VARIANT_TRUE);
  EXPECT_EQ(_variant_t(2.5).vt, VT_R8);
  EXPECT_EQ(_variant_t(u"x").vt, VT_BSTR);
  EXPECT_EQ(vtMissing.vt, VT_ERROR);
  EXPECT_EQ(vtMissing.scode, DISP_E_PARAMNOTFOUND);

  _variant_t text(u"41");
  EXPECT_EQ(static_cast<int>(text) + 1, 42);
  EXPECT_EQ(std::u16string(static_cast<const OLECHAR*>(static_cast<_bstr_t>(_variant_t(7)))), u"7");
  EXPECT_TRUE(static_cast<bool>(_variant_t(u"true")));
  _variant_t word(u"word");
  try {
    (void)static_cast<int>(word);
    FAIL() << "no error raised";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
  }
  // The integer constructor accepts VT_INT above, but VT_R8 is no kind it can build.
  EXPECT_THROW(_variant_t(1, VT_R8), _com_error);

  _variant_t copy = text;
  // Unlike _bstr_t, a variant copy allocates its own string, so changing the copy's type leaves
  // text alone.
  EXPECT_NE(copy.bstrVal, text.bstrVal);
  EXPECT_TRUE(copy == text);
  copy.ChangeType(VT_I4);
  EXPECT_EQ(copy.vt, VT_I4);
  VARIANT raw = copy.Detach();
  EXPECT_EQ(copy.vt, VT_EMPTY);
  EXPECT_EQ(raw.lVal, 41);

  Probe probe;
  {
    _variant_t holder(static_cast<IDispatch*>(&probe));
    EXPECT_EQ(probe.refs, 2u);
    // The conversion to a raw pointer adds a reference for the receiver: 1 for the test, 1 for
    // holder and 1 for out make 3, and out has to be released by hand.
    IDispatch* out = holder;
    EXPECT_EQ(out, &probe);
    EXPECT_EQ(probe.refs, 3u);
    out->Release();
  }
  EXPECT_EQ(probe.refs, 1u);
}

TEST(ComPtrTest, QueryFailuresOtherThanNoInterfaceRaise) {
  Probe probe;
  {
    IDispatchPtr dispatch(static_cast<IUnknown*>(&probe));
    EXPECT_EQ(dispatch.GetInterfacePtr(), &probe);
    _com_ptr_t<IOther> other(dispatch);  // E_NOINTERFACE: null, no error
    EXPECT_TRUE(!other);
    // Using a null smart pointer raises E_POINTER as an error object instead of dereferencing
    // null.
    EXPECT_THROW(other->AddRef(), _com_error);
    probe.failWith = E_UNEXPECTED;
    try {
      _com_ptr_t<IOther> failing(dispatch);
      FAIL() << "no error raised";
    } catch (const _com_error& e) {
      EXPECT_EQ(e.Error(), E_UNEXPECTED);
    }
    IUnknownPtr unknown = dispatch;
    EXPECT_TRUE(unknown == dispatch.GetInterfacePtr());
  }
  EXPECT_EQ(probe.refs, 1u);
}

TEST(AtlWrapperTest, CComBstrAndCComPtrKeepOwnership) {
  CComBSTR text(u"ab");
  // The source is the wrapper's own buffer, so it must still be readable while the longer string
  // is built: "ab" becomes "abab".
  EXPECT_EQ(text.Append(text), S_OK);
  EXPECT_EQ(text.Length(), 4u);
  EXPECT_TRUE(text == u"abab");
  EXPECT_EQ(text.Append(u'!'), S_OK);
  BSTR copy = nullptr;
  EXPECT_EQ(text.CopyTo(&copy), S_OK);
  EXPECT_EQ(std::u16string(copy), u"abab!");
  SysFreeString(copy);
  CComBSTR narrow("xyz");
  // Three narrow characters become three UTF-16 units of two bytes each.
  EXPECT_EQ(narrow.ByteLength(), 6u);

  Probe probe;
  {
    CComPtr<IDispatch> p(&probe);
    CComQIPtr<IOther> none(p.p);
    EXPECT_TRUE(!none);
    CComPtr<IUnknown> unknown;
    EXPECT_EQ(p.QueryInterface(&unknown.p), S_OK);
    EXPECT_TRUE(p.IsEqualObject(unknown));
    CComVariant v(p.p);
    EXPECT_EQ(v.vt, VT_DISPATCH);
    // The test, p, unknown and v hold one reference each; none stayed null and adds nothing.
    EXPECT_EQ(probe.refs, 4u);
  }
  EXPECT_EQ(probe.refs, 1u);
}

}  // namespace
