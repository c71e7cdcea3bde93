/*
 * Exercises the PDF object model on small trees built in memory: numbers, dictionaries, arrays,
 * references and streams. An object that stands alone is held by ObjectPtr, while one stored in a
 * container or added to a RIRE_ObjectHolder is left to its new owner and not released by the test.
 * Where references have to be followed, the holder is built over a FakeDocParser, whose makers
 * create the object of a given number on request. Many expectations fix what a getter answers for
 * a missing or unfitting value, since callers get a default and no error.
 */
#include "core/pdf/document/pdf_object.h"

#include <gtest/gtest.h>

#include "core/pdf/document/object_holder.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "tests/core/pdf/document/fake_doc_parser.h"

namespace {

// Lets unique_ptr give objects back through RIRE_Object::Release instead of delete. Wrap only the
// root of a tree, as children go with their container.
struct ObjectDeleter {
  void operator()(RIRE_Object* object) const { RIRE_Object::Release(object); }
};
using ObjectPtr = std::unique_ptr<RIRE_Object, ObjectDeleter>;

// The value does not fit 32 signed bits: 3000000000 - 4294967296 = -1294967296, which is what
// GetString prints, while the 64-bit getters keep the full number.
TEST(PdfObject, NumberKeepsAllBitsForWriterButGetStringUsesLow32) {
  ObjectPtr number(RIRE_Number::FromText("3000000000"));
  RIRE_Number* n = static_cast<RIRE_Number*>(number.get());
  EXPECT_EQ(n->GetInteger64(), 3000000000LL);
  EXPECT_EQ(n->GetString64(), "3000000000");
  EXPECT_EQ(n->GetString(), "-1294967296");
  ObjectPtr real(RIRE_Number::FromText("-2.5"));
  EXPECT_FALSE(static_cast<RIRE_Number*>(real.get())->IsInteger());
  // The fraction is cut off towards zero; rounding down would give -3.
  EXPECT_EQ(real->GetInteger(), -2);
  EXPECT_FLOAT_EQ(real->GetNumber(), -2.5f);
  ObjectPtr huge(RIRE_Number::CreateFloat(1e20f));
  EXPECT_EQ(huge->GetInteger(), INT32_MAX);  // saturates instead of overflowing
}

TEST(PdfObject, DictionaryGettersGiveDefaults) {
  ObjectPtr holder(RIRE_Dictionary::Create());
  RIRE_Dictionary* dict = static_cast<RIRE_Dictionary*>(holder.get());
  EXPECT_EQ(dict->GetInteger("Count", 5), 5);
  dict->SetName("Count", "Five");
  // The default serves only a missing key. Count now exists as a name, which has no integer value,
  // so the answer is 0 and not 5.
  EXPECT_EQ(dict->GetInteger("Count", 5), 0);
  EXPECT_EQ(dict->GetBoolean("Missing", 1), 1);
  EXPECT_EQ(dict->GetString("Missing", "dflt"), "dflt");
  EXPECT_EQ(dict->GetString("Count", "dflt"), "Five");
  RIRE_Array* five = RIRE_Array::Create();
  for (int i = 0; i < 5; ++i) five->AppendInteger(i + 1);
  // A rectangle needs exactly four numbers, so the array of five gives an empty one instead of its
  // first four values.
  dict->SetAt("R", five);
  CQV_FloatRect rect = dict->GetRect("R");
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  RIRE_Array* four = RIRE_Array::Create();
  for (int i = 0; i < 4; ++i) four->AppendInteger(i + 1);
  dict->SetAt("M", four);
  // Four numbers are no matrix, so the identity comes back; the same array then reads as a
  // rectangle in the order left, bottom, right, top.
  CQV_Matrix matrix = dict->GetMatrix("M");
  EXPECT_EQ(matrix.a, 1);
  EXPECT_EQ(matrix.b, 0);
  EXPECT_EQ(matrix.d, 1);
  CQV_FloatRect r4 = dict->GetRect("M");
  EXPECT_EQ(r4.left, 1);
  EXPECT_EQ(r4.bottom, 2);
  EXPECT_EQ(r4.right, 3);
  EXPECT_EQ(r4.top, 4);
}

TEST(PdfObject, StoringNumberedObjectStoresReferenceAndMarksOutermost) {
  RIRE_ObjectHolder holder;
  RIRE_Dictionary* indirect = RIRE_Dictionary::Create();
  holder.AddNumberedObject(indirect);
  RIRE_Dictionary* page = RIRE_Dictionary::Create();
  const uint32_t pageNumber = holder.AddNumberedObject(page);
  page->m_Modified = 0;
  indirect->m_Modified = 0;

  // The dictionary already has an object number, so SetAt stores a reference to it and leaves its
  // container unset. GetDict follows that reference back to the same dictionary.
  page->SetAt("Parent", indirect, &holder);
  RIRE_Object* stored = page->GetItem("Parent");
  ASSERT_EQ(stored->GetType(), kPDFObjReference);
  EXPECT_EQ(static_cast<RIRE_Reference*>(stored)->GetTargetNumber(), indirect->GetObjNum());
  EXPECT_EQ(static_cast<RIRE_Reference*>(stored)->GetGeneration(), 0u);
  EXPECT_EQ(indirect->GetContainer(), nullptr);
  EXPECT_EQ(page->GetDict("Parent"), indirect);

  // Cleared so that a mark set by storing the same item again would show.
  page->m_Modified = 0;
  page->SetAt("Parent", stored, &holder);  // same value: nothing changes
  EXPECT_EQ(page->IsModified(), 0);

  RIRE_Dictionary* inner = RIRE_Dictionary::Create();
  RIRE_Array* kids = RIRE_Array::Create();
  inner->SetAt("Kids", kids);
  page->SetAt("Inner", inner);
  page->m_Modified = 0;
  inner->m_Modified = 0;
  // kids lies in inner and inner in page, both without numbers of their own. The change is
  // therefore marked on page alone, the outermost container and the one that has a number.
  kids->AppendInteger(7);
  EXPECT_EQ(page->IsModified(), 1);
  EXPECT_EQ(inner->IsModified(), 0);
  EXPECT_EQ(kids->IsModified(), 0);
  EXPECT_EQ(holder.GetObjectByNumber(pageNumber), page);
}

TEST(PdfObject, ArrayInsertBeyondEndLeavesEmptySlots) {
  ObjectPtr holder(RIRE_Array::Create());
  RIRE_Array* array = static_cast<RIRE_Array*>(holder.get());
  array->AppendInteger(1);
  // The count is 1, so the index is 4: the number lands there, slots 1 to 3 stay null and the
  // count becomes 5.
  array->InsertAt(array->GetCount() + 3, RIRE_Number::Create(9));
  ASSERT_EQ(array->GetCount(), 5);
  EXPECT_EQ(array->GetItem(1), nullptr);
  EXPECT_EQ(array->GetItem(3), nullptr);
  EXPECT_EQ(array->GetInteger(4), 9);
  EXPECT_EQ(array->GetItem(-1), nullptr);
  array->SetAt(10, nullptr);  // out of range: ignored
  array->RemoveAt(0);
  // Going from 5 to 4 also shows that the SetAt at index 10 did not lengthen the array.
  EXPECT_EQ(array->GetCount(), 4);
}

TEST(PdfObject, ReferenceChainsAndLoopsResolveToNullAfter64Requests) {
  FakeDocParser parser;
  // 1 -> 2 -> ... -> 66 (a number); the chain from 1 is 65 references deep.
  for (uint32_t n = 1; n <= 65; ++n)
    parser.makers[n] = [n](RIRE_ObjectHolder* h) { return RIRE_Reference::Create(h, n + 1, 0); };
  parser.makers[66] = [](RIRE_ObjectHolder*) { return RIRE_Number::Create(42); };
  parser.makers[100] = [](RIRE_ObjectHolder* h) { return RIRE_Reference::Create(h, 101, 0); };
  parser.makers[101] = [](RIRE_ObjectHolder* h) { return RIRE_Reference::Create(h, 100, 0); };
  RIRE_ObjectHolder holder(&parser);
  // Starting from object 1, the chain would need objects 1 to 66, which is 66 requests and over
  // the bound.
  ObjectPtr deep(RIRE_Reference::Create(&holder, 1, 0));
  EXPECT_EQ(deep->Resolve(), nullptr);
  // From object 3 it takes objects 3 to 66, exactly 64 requests, and still reaches the number 42.
  ObjectPtr shallow(RIRE_Reference::Create(&holder, 3, 0));
  ASSERT_NE(shallow->Resolve(), nullptr);
  EXPECT_EQ(shallow->GetInteger(), 42);
  // Objects 100 and 101 refer to each other, so only the bound on requests ends the search; the
  // integer getter then falls back to 0.
  ObjectPtr loop(RIRE_Reference::Create(&holder, 100, 0));
  EXPECT_EQ(loop->Resolve(), nullptr);
  EXPECT_EQ(loop->GetInteger(), 0);
  // A reference without a holder has nobody to ask for object 5.
  ObjectPtr orphan(RIRE_Reference::Create(nullptr, 5, 0));
  EXPECT_EQ(orphan->Resolve(), nullptr);
}

TEST(PdfObject, DirectCloneCopiesSelfReferencingDictionaryOnce) {
  FakeDocParser parser;
  // Object 4 holds a reference to itself, so a clone that followed every reference would never
  // end.
  parser.makers[4] = [](RIRE_ObjectHolder* h) {
    RIRE_Dictionary* dict = RIRE_Dictionary::Create();
    dict->SetInteger("V", 1);
    dict->SetReference("Self", h, 4);
    return dict;
  };
  RIRE_ObjectHolder holder(&parser);
  ObjectPtr reference(RIRE_Reference::Create(&holder, 4, 0));
  // The outer reference is replaced by a copy of its dictionary, but Self inside stays a reference
  // to object 4. The copy is a direct object, hence its number 0.
  ObjectPtr copy(reference->Clone(1));
  ASSERT_NE(copy, nullptr);
  RIRE_Dictionary* dict = copy->GetDict();
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(dict->GetInteger("V"), 1);
  RIRE_Object* self = dict->GetItem("Self");
  ASSERT_EQ(self->GetType(), kPDFObjReference);
  EXPECT_EQ(static_cast<RIRE_Reference*>(self)->GetTargetNumber(), 4u);
  EXPECT_EQ(copy->GetObjNum(), 0u);
}

TEST(PdfObject, IsEqualResolvesAcrossKindsButComparesReferencesRaw) {
  FakeDocParser parser;
  parser.makers[8] = [](RIRE_ObjectHolder*) { return RIRE_Name::Create("Page"); };
  RIRE_ObjectHolder holder(&parser);
  ObjectPtr ref(RIRE_Reference::Create(&holder, 8, 0));
  ObjectPtr name(RIRE_Name::Create("Page"));
  EXPECT_TRUE(ref->IsEqual(name.get()));
  EXPECT_TRUE(name->IsEqual(ref.get()));
  ObjectPtr otherGen(RIRE_Reference::Create(&holder, 8, 1));
  // Two references are compared by their own fields without resolving them, so generation 0
  // against 1 is a difference although both name object 8.
  EXPECT_FALSE(ref->IsEqual(otherGen.get()));
  ObjectPtr one(RIRE_Number::Create(1));
  ObjectPtr oneFloat(RIRE_Number::CreateFloat(1.0f));
  // An integer and a real are different kinds here, even with the same value.
  EXPECT_FALSE(one->IsEqual(oneFloat.get()));
}

TEST(PdfObject, DeepNestingIsBoundedInCloneAndCompare) {
  ObjectPtr root(RIRE_Array::Create());
  RIRE_Array* current = static_cast<RIRE_Array*>(root.get());
  // Each array holds the next one, 3000 levels below the root. Recursion without a bound could use
  // up the stack.
  for (int i = 0; i < 3000; ++i) {
    RIRE_Array* next = RIRE_Array::Create();
    current->Append(next);
    current = next;
  }
  ObjectPtr copy(root->Clone(1));
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(root->IsEqual(copy.get()));  // the copy stops at the bound, so it differs
  // Depth alone does not make an array unequal to itself.
  EXPECT_TRUE(root->IsEqual(root.get()));
}

TEST(PdfObject, StreamCloneTakesRawDataAndDictionary) {
  uint8_t* data = static_cast<uint8_t*>(CoreMemAlloc(3));
  CoreMemCopy(data, "abc", 3);
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  dict->SetName("Filter", "FlateDecode");
  ObjectPtr stream(RIRE_Stream::Create(data, 3, dict));
  // The bytes are copied without decoding: "abc" is not valid Flate data, so a clone that ran the
  // filter could not give it back.
  ObjectPtr copy(stream->Clone(0));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetType(), kPDFObjStream);
  RIRE_Stream* s = static_cast<RIRE_Stream*>(copy.get());
  ASSERT_EQ(s->GetRawSize(), 3u);
  EXPECT_EQ(CoreMemCompare(s->GetMemoryData(), "abc", 3), 0);
  EXPECT_EQ(s->GetDict()->GetString("Filter"), "FlateDecode");
  EXPECT_TRUE(stream->IsEqual(copy.get()));
}

}  // namespace
