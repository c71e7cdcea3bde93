// OLE pictures of the Windows side: Windows' (here Wine's) own picture objects made through the
// layer's record, as the ribbon's image callbacks hand them to Excel.
#include <gtest/gtest.h>

#include "platform/com/picture.h"
#include "platform/com/variant.h"

// These three are defined in sdk_test_bitmap.cpp over the SDK's own headers; plain void* keeps the
// SDK's handle types out of the signatures shared with this file.
void* KtwTestDibSection(int width, int height);
bool KtwTestIsBitmap(void* handle);
void KtwTestDeleteBitmap(void* handle);

namespace {

PICTDESC BitmapDesc(void* bitmap) {
  PICTDESC desc = {};
  desc.cbSizeofstruct = sizeof desc;
  desc.picType = PICTYPE_BITMAP;
  desc.hbitmap = static_cast<HBITMAP>(bitmap);
  return desc;
}

// Reads a property through Invoke and converts it to VT_I4, so that properties of different
// variant types can be compared as one LONG.
LONG Property(IPictureDisp* picture, DISPID id) {
  DISPPARAMS none = {};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(picture->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  VARIANT number;
  VariantInit(&number);
  EXPECT_EQ(VariantChangeType(&number, &result, 0, VT_I4), S_OK);
  VariantClear(&result);
  return number.lVal;
}

TEST(WindowsPictures, BitmapPictureAnswersItsKindAndSizeAndOwnsTheBitmap) {
  void* bitmap = KtwTestDibSection(32, 16);
  ASSERT_NE(bitmap, nullptr);
  const PICTDESC desc = BitmapDesc(bitmap);
  IPictureDisp* picture = nullptr;
  ASSERT_EQ(OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(&picture)),
            S_OK);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(Property(picture, DISPID_PICT_TYPE), static_cast<LONG>(PICTYPE_BITMAP));
  // 96 pixels to the inch, 2540 HIMETRIC units to the inch.
  EXPECT_EQ(Property(picture, DISPID_PICT_WIDTH), 847);
  // 16 * 2540 / 96 is 423.33 and gives 423, while the width's 32 * 2540 / 96 is 846.67 and gives
  // 847: the sizes are rounded, not truncated.
  EXPECT_EQ(Property(picture, DISPID_PICT_HEIGHT), 423);
  EXPECT_NE(Property(picture, DISPID_PICT_HANDLE), 0);
  // The bitmap must still exist here, so that its absence below can only come from the release.
  // TRUE gave it to the picture, hence no delete in this test.
  EXPECT_TRUE(KtwTestIsBitmap(bitmap));
  picture->Release();
  EXPECT_FALSE(KtwTestIsBitmap(bitmap));
}

TEST(WindowsPictures, PictureThatDoesNotOwnItsBitmapLeavesIt) {
  void* bitmap = KtwTestDibSection(4, 4);
  const PICTDESC desc = BitmapDesc(bitmap);
  IUnknown* picture = nullptr;
  // FALSE leaves the bitmap with the caller, which has to delete it after the picture is gone.
  ASSERT_EQ(OleCreatePictureIndirect(&desc, IID_IUnknown, FALSE, reinterpret_cast<void**>(&picture)), S_OK);
  picture->Release();
  EXPECT_TRUE(KtwTestIsBitmap(bitmap));
  KtwTestDeleteBitmap(bitmap);
}

TEST(WindowsPictures, RecordsOtherThanABitmapAreRefused) {
  void* bitmap = KtwTestDibSection(4, 4);
  PICTDESC other = BitmapDesc(bitmap);
  other.picType = 3;  // an icon: the layer's record has no room for one
  PICTDESC empty = BitmapDesc(nullptr);
  PICTDESC shortRecord = BitmapDesc(bitmap);
  // Eight bytes cover only the size and the kind, not the bitmap handle.
  shortRecord.cbSizeofstruct = 8;
  const PICTDESC* refused[] = {nullptr, &other, &empty, &shortRecord};
  for (const PICTDESC* desc : refused) {
    // Starts non-null, so the null check shows that a refusal clears the output.
    void* picture = reinterpret_cast<void*>(1);
    EXPECT_EQ(OleCreatePictureIndirect(desc, IID_IPictureDisp, FALSE, &picture), E_INVALIDARG);
    EXPECT_EQ(picture, nullptr);
  }
  const PICTDESC desc = BitmapDesc(bitmap);
  EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IPictureDisp, FALSE, nullptr), E_POINTER);
  EXPECT_TRUE(KtwTestIsBitmap(bitmap));
  KtwTestDeleteBitmap(bitmap);
}

}  // namespace
