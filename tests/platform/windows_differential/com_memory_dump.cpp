// BSTR and SAFEARRAY shapes: lengths, terminators and the length prefix of BSTRs; the descriptor
// fields, bounds, element sizes, kinds, locks and element access of SAFEARRAYs.
#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <oleauto.h>
using Unit = WCHAR;
#else
#include "platform/com/safe_array.h"
using Unit = OLECHAR;
#endif

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/platform/windows_differential/dump_output.h"

namespace {

// Makes a fixed series of BSTR and SAFEARRAY calls and records what each returns as a labelled
// line, for comparing two systems. Failures are printed like other results, since they are part of
// the behaviour compared. ShowBstr and ShowArray only describe an object, and releasing it is left
// to the caller. main runs DumpBstr and DumpArrays into one DumpOutput and saves it. The
// two-dimensional array lives through the bounds, element, lock and copy steps, so their order
// matters.
const Unit kAbcdef[] = {'a', 'b', 'c', 'd', 'e', 'f', 0};
// A call given the length 3 keeps the NUL and the "b"; one that measures the text stops after "a".
const Unit kWithNul[] = {'a', 0, 'b', 0};
const Unit kEmpty[] = {0};

// Pass contents as false for a string allocated without a source text: its characters are not set,
// so printing them could differ from run to run.
std::string ShowBstr(BSTR s, bool contents = true) {
  if (!s) return "null";
  UINT bytes = SysStringByteLen(s);
  uint32_t prefix;
  // A BSTR points at its text and its byte length lies in the four bytes before. Copying them out
  // avoids reading through a cast pointer; null has returned above, so the address exists.
  std::memcpy(&prefix, reinterpret_cast<const BYTE*>(s) - 4, 4);
  std::string out = Text("len=%u bytes=%u prefix=%u", SysStringLen(s), bytes, prefix);
  // The text and the two bytes after it (the terminator).
  if (contents) out += " data=" + HexBytes(s, static_cast<int>(bytes) + 2);
  return out;
}

void DumpBstr(DumpOutput& out) {
  BSTR s = SysAllocString(kAbcdef);
  out.Line("bstr.alloc", ShowBstr(s));
  SysFreeString(s);
  s = SysAllocString(kEmpty);
  out.Line("bstr.alloc-empty", ShowBstr(s));
  SysFreeString(s);
  out.Line("bstr.alloc-null", ShowBstr(SysAllocString(nullptr)));
  s = SysAllocStringLen(kAbcdef, 3);
  out.Line("bstr.len-3", ShowBstr(s));
  SysFreeString(s);
  s = SysAllocStringLen(kWithNul, 3);
  out.Line("bstr.len-embedded-nul", ShowBstr(s));
  SysFreeString(s);
  s = SysAllocStringLen(nullptr, 5);
  // Five units without a text: the length shows as 5 and the byte count as 10.
  out.Line("bstr.len-null-text", ShowBstr(s, false));
  SysFreeString(s);
  s = SysAllocStringLen(kAbcdef, 0);
  out.Line("bstr.len-0", ShowBstr(s));
  SysFreeString(s);
  // An odd byte count is kept as it is: 3 bytes make a SysStringLen of 1, as half a unit is
  // dropped, and the data line shows 5 bytes with the terminator.
  s = SysAllocStringByteLen("abc", 3);
  out.Line("bstr.bytes-odd", ShowBstr(s));
  SysFreeString(s);
  s = SysAllocStringByteLen("abcd", 4);
  out.Line("bstr.bytes-even", ShowBstr(s));
  SysFreeString(s);
  s = SysAllocStringByteLen(nullptr, 3);
  out.Line("bstr.bytes-null-text", ShowBstr(s, false));
  SysFreeString(s);
  s = SysAllocString(kAbcdef);
  // The call replaces the string through &s, so an older copy of the pointer must not be used
  // afterwards.
  INT ok = SysReAllocString(&s, kWithNul);
  out.Line("bstr.realloc", Text("%d ", ok) + ShowBstr(s));
  ok = SysReAllocStringLen(&s, kAbcdef, 4);
  out.Line("bstr.realloc-len", Text("%d ", ok) + ShowBstr(s));
  // Into its own text.
  ok = SysReAllocStringLen(&s, s + 1, 2);
  // The string was "abcd", so two units from s + 1 are "bc". The source lies in the very block
  // being replaced and has to be read before that block is given up.
  out.Line("bstr.realloc-overlap", Text("%d ", ok) + ShowBstr(s));
  SysFreeString(s);
  out.Line("bstr.len-of-null", Text("%u %u", SysStringLen(nullptr), SysStringByteLen(nullptr)));
  // Freeing null does nothing; no line is written, and the dump merely has to get past it.
  SysFreeString(nullptr);
}

struct Kind {
  const char* name;
  VARTYPE vt;
};

// Element types stand beside ones an array cannot hold, such as EMPTY and NULL, so that refusals
// are recorded too.
const Kind kKinds[] = {
    {"I1", VT_I1},       {"UI1", VT_UI1},         {"I2", VT_I2},           {"UI2", VT_UI2},
    {"I4", VT_I4},       {"UI4", VT_UI4},         {"INT", VT_INT},         {"UINT", VT_UINT},
    {"I8", VT_I8},       {"UI8", VT_UI8},         {"R4", VT_R4},           {"R8", VT_R8},
    {"CY", VT_CY},       {"DATE", VT_DATE},       {"BOOL", VT_BOOL},       {"ERROR", VT_ERROR},
    {"BSTR", VT_BSTR},   {"VARIANT", VT_VARIANT}, {"UNKNOWN", VT_UNKNOWN}, {"DISPATCH", VT_DISPATCH},
    {"EMPTY", VT_EMPTY}, {"NULL", VT_NULL},       {"VOID", VT_VOID},       {"HRESULT", VT_HRESULT},
    {"BAD", 0x7FF},
};

std::string ShowArray(SAFEARRAY* psa) {
  if (!psa) return "null";
  std::string out = Text("dims=%u features=%04X size=%u locks=%u data=%s", psa->cDims, psa->fFeatures,
                         static_cast<unsigned>(psa->cbElements), static_cast<unsigned>(psa->cLocks),
                         psa->pvData ? "yes" : "no");
  // The descriptor keeps its bounds in the reverse of the order given at creation: {3, 1}, {4, -2}
  // prints as [4,-2] [3,1].
  for (USHORT i = 0; i < psa->cDims; ++i)
    out += Text(" [%u,%d]", static_cast<unsigned>(psa->rgsabound[i].cElements),
                static_cast<int>(psa->rgsabound[i].lLbound));
  // Starts at 0, so a failed query prints 0 next to its error and not a stray value.
  VARTYPE vt = 0;
  HRESULT hr = SafeArrayGetVartype(psa, &vt);
  out += Text(" vartype=%08X:%u dim=%u elemsize=%u", static_cast<unsigned>(hr), static_cast<unsigned>(vt),
              SafeArrayGetDim(psa), SafeArrayGetElemsize(psa));
  return out;
}

void DumpArrays(DumpOutput& out) {
  for (const Kind& k : kKinds) {
    // A bound is the element count, then the lowest index: four elements from 0. The vector call
    // below takes them the other way round, so -2, 3 covers the indices -2 to 0.
    SAFEARRAYBOUND bound = {4, 0};
    SAFEARRAY* psa = SafeArrayCreate(k.vt, 1, &bound);
    out.Line((std::string("sa.create.") + k.name).c_str(), ShowArray(psa));
    if (psa) SafeArrayDestroy(psa);
    psa = SafeArrayCreateVector(k.vt, -2, 3);
    out.Line((std::string("sa.vector.") + k.name).c_str(), ShowArray(psa));
    if (psa) SafeArrayDestroy(psa);
  }
  // Two dimensions: how the bounds are kept, and where an element lies.
  SAFEARRAYBOUND bounds[2] = {{3, 1}, {4, -2}};
  SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
  out.Line("sa.two-dims", ShowArray(psa));
  // Dimensions count from 1, so 0 and 3 are the wrong numbers on either side. A printed 99 means
  // the call left its output alone.
  for (UINT dim = 0; dim <= 3; ++dim) {
    LONG low = 99, high = 99;
    HRESULT lowResult = SafeArrayGetLBound(psa, dim, &low);
    HRESULT highResult = SafeArrayGetUBound(psa, dim, &high);
    out.Line(Text("sa.two-dims.bounds.%u", dim).c_str(),
             Text("%08X %d %08X %d", static_cast<unsigned>(lowResult), static_cast<int>(low),
                  static_cast<unsigned>(highResult), static_cast<int>(high)));
  }
  // Valid indices are 1 to 3 and -2 to 1. The first index runs fastest, so with 4-byte elements
  // {2, -2} lies at offset 4, {1, -1} at 12 and the last one, {3, 1}, at (2 + 3 * 3) * 4 = 44. The
  // final three lie just outside the bounds.
  LONG indices[][2] = {{1, -2}, {2, -2}, {1, -1}, {3, 1}, {0, -2}, {4, -2}, {1, 2}};
  for (auto& index : indices) {
    void* element = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, index, &element);
    // No pointer is recorded as offset -1, which no element can have.
    long long offset = element ? static_cast<BYTE*>(element) - static_cast<BYTE*>(psa->pvData) : -1;
    out.Line(Text("sa.two-dims.ptr.%d.%d", static_cast<int>(index[0]), static_cast<int>(index[1])).c_str(),
             Text("%08X %lld", static_cast<unsigned>(hr), offset));
    // Each valid index pair gets its own value, such as 1000 + 20 - 2 = 1018 for {2, -2}, so an
    // element stored in the wrong place shows. back starts at 0 to mark a read that gave nothing.
    LONG value = 1000 + static_cast<LONG>(index[0]) * 10 + static_cast<LONG>(index[1]);
    hr = SafeArrayPutElement(psa, index, &value);
    LONG back = 0;
    HRESULT got = SafeArrayGetElement(psa, index, &back);
    out.Line(
        Text("sa.two-dims.put.%d.%d", static_cast<int>(index[0]), static_cast<int>(index[1])).c_str(),
        Text("%08X %08X %d", static_cast<unsigned>(hr), static_cast<unsigned>(got), static_cast<int>(back)));
  }
  // Locks.
  HRESULT lock = SafeArrayLock(psa);
  // Tried while the lock is held: Windows refuses to destroy a locked array, and the steps below
  // rely on it still being there.
  HRESULT destroyLocked = SafeArrayDestroy(psa);
  void* data = nullptr;
  HRESULT access = SafeArrayAccessData(psa, &data);
  // Access takes a lock of its own on top of the first, so the count is 2 here.
  out.Line("sa.locks", Text("%08X %08X %08X locks=%u same=%d", static_cast<unsigned>(lock),
                            static_cast<unsigned>(destroyLocked), static_cast<unsigned>(access),
                            static_cast<unsigned>(psa->cLocks), data == psa->pvData));
  HRESULT u1 = SafeArrayUnaccessData(psa);
  HRESULT u2 = SafeArrayUnlock(psa);
  // Two locks were taken, so this third release has none to match; its result and the count left
  // are what is recorded.
  HRESULT u3 = SafeArrayUnlock(psa);
  out.Line("sa.unlocks", Text("%08X %08X %08X locks=%u", static_cast<unsigned>(u1), static_cast<unsigned>(u2),
                              static_cast<unsigned>(u3), static_cast<unsigned>(psa->cLocks)));
  SAFEARRAY* copy = nullptr;
  HRESULT copied = SafeArrayCopy(psa, &copy);
  out.Line("sa.copy", Text("%08X ", static_cast<unsigned>(copied)) + ShowArray(copy));
  if (copy) {
    LONG index[2] = {2, -2};
    LONG value = 0;
    // Reads the 1018 that was stored at {2, -2} before the copy was made.
    SafeArrayGetElement(copy, index, &value);
    out.Line("sa.copy.element", Text("%d", static_cast<int>(value)));
    SafeArrayDestroy(copy);
  }
  // Works only now that the locks are released, unlike the attempt above.
  out.Line("sa.destroy", Text("%08X", static_cast<unsigned>(SafeArrayDestroy(psa))));
  // No elements, no dimensions.
  SAFEARRAY* empty = SafeArrayCreateVector(VT_I4, 0, 0);
  out.Line("sa.vector-empty", ShowArray(empty));
  if (empty) SafeArrayDestroy(empty);
  SAFEARRAYBOUND none = {0, 0};
  SAFEARRAY* emptyCreate = SafeArrayCreate(VT_VARIANT, 1, &none);
  out.Line("sa.create-empty", ShowArray(emptyCreate));
  if (emptyCreate) SafeArrayDestroy(emptyCreate);
  out.Line("sa.create-no-dims", ShowArray(SafeArrayCreate(VT_I4, 0, &none)));
  // BSTR elements are copied in and out.
  SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
  LONG at = 1;
  BSTR text = SysAllocString(kAbcdef);
  // A BSTR is passed as the pointer itself, not as the address of a variable like the LONG values
  // above.
  HRESULT put = SafeArrayPutElement(texts, &at, text);
  BSTR back = nullptr;
  HRESULT got = SafeArrayGetElement(texts, &at, &back);
  out.Line("sa.bstr-element", Text("%08X %08X distinct=%d ", static_cast<unsigned>(put),
                                   static_cast<unsigned>(got), back != text) +
                                  ShowBstr(back));
  // The array stored its own copy and handed out another, so both strings here are the caller's to
  // free; the array's copy goes with SafeArrayDestroy.
  SysFreeString(back);
  SysFreeString(text);
  at = 0;
  // Element 0 was never set, and a new vector starts zeroed, so the string read back is null.
  got = SafeArrayGetElement(texts, &at, &back);
  out.Line("sa.bstr-element-unset", Text("%08X ", static_cast<unsigned>(got)) + ShowBstr(back));
  SafeArrayDestroy(texts);
  out.Line("sa.null",
           Text("%08X %u", static_cast<unsigned>(SafeArrayDestroy(nullptr)), SafeArrayGetDim(nullptr)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  DumpOutput out;
  DumpBstr(out);
  DumpArrays(out);
  return out.Save(argv[1]) ? 0 : 1;
}
