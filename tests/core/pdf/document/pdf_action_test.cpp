/*
 * Checks action dictionaries through the handle that wraps them: the type read from the S name,
 * script text stored under JS, and follow-up actions under Next. The tests build a dictionary,
 * wrap it and read or change it through the handle. A dictionary made without a holder is released
 * by the test itself, while one made with a holder is left to it.
 */
#include "core/pdf/document/pdf_action.h"

#include <gtest/gtest.h>

#include <string>

#include "core/pdf/document/object_holder.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"

namespace {

TEST(PdfActionType, NamesMapToTypesAndUnknownOnesToZero) {
  struct Case {
    const char* name;  // null: no S entry
    int32_t type;
  };
  const Case cases[] = {{"GoTo", 1},    {"URI", 6},      {"JavaScript", 14}, {"GoTo3DView", 18},
                        {"Unknown", 0}, {"Teleport", 0}, {nullptr, 0},       {"", 0}};
  for (const Case& c : cases) {
    RIRE_Dictionary* dict = RIRE_Dictionary::Create();
    if (c.name) dict->SetName("S", c.name);
    EXPECT_EQ(RIRE_ActionHandle(dict).GetActionType(), c.type) << (c.name ? c.name : "(none)");
    RIRE_Object::Release(dict);
  }
  EXPECT_EQ(RIRE_ActionHandle().GetActionType(), 0);
}

TEST(PdfActionScript, LongScriptsBecomeReferencedStreamsOnlyWithHolder) {
  RIRE_ObjectHolder holder;
  // These two lengths sit on either side of the limit: 64 bytes stay a direct string, 65 move to a
  // stream.
  const CQV_ByteString short64(std::string(64, 'a').c_str());
  const CQV_ByteString long65(std::string(65, 'b').c_str());

  RIRE_ActionHandle action = RIRE_ActionHandle::CreateAction(&holder, kActionJavaScript);
  ASSERT_FALSE(action.IsNull());
  EXPECT_NE(action.GetDict()->GetObjNum(), 0u);
  EXPECT_EQ(action.GetDict()->GetString("Type"), "Action");

  action.SetJavaScript(&holder, short64);
  EXPECT_EQ(action.GetDict()->GetItem("JS")->GetType(), kPDFObjString);
  EXPECT_EQ(action.GetJavaScript().UTF8Encode(), short64);

  action.SetJavaScript(&holder, long65);
  RIRE_Object* js = action.GetDict()->GetItem("JS");
  // The entry itself is a reference, and only resolving it reaches the stream. GetJavaScript gives
  // the same text for both forms.
  EXPECT_EQ(js->GetType(), kPDFObjReference);
  EXPECT_EQ(js->GetResolvedType(), kPDFObjStream);
  EXPECT_EQ(action.GetJavaScript().UTF8Encode(), long65);

  RIRE_ActionHandle loose = RIRE_ActionHandle::CreateAction(nullptr, kActionJavaScript);
  // Without a holder there is nowhere to register a stream, so even 65 bytes stay a string. An
  // empty script removes the key.
  loose.SetJavaScript(nullptr, long65);
  EXPECT_EQ(loose.GetDict()->GetItem("JS")->GetType(), kPDFObjString);
  loose.SetJavaScript(nullptr, CQV_ByteString());
  EXPECT_FALSE(loose.GetDict()->HasKey("JS"));
  RIRE_Object::Release(loose.GetDict());

  EXPECT_TRUE(RIRE_ActionHandle::CreateAction(&holder, 19).IsNull());
  EXPECT_TRUE(RIRE_ActionHandle::CreateAction(&holder, -1).IsNull());
}

TEST(PdfActionNext, SingleDictionaryAndArrayElementsAreSubActions) {
  RIRE_Dictionary* action = RIRE_Dictionary::Create();
  RIRE_Dictionary* next = RIRE_Dictionary::Create();
  next->SetName("S", "URI");
  action->SetAt("Next", next);
  RIRE_ActionHandle handle(action);
  EXPECT_EQ(handle.CountSubActions(), 1);
  EXPECT_EQ(handle.GetSubAction(0).GetActionType(), kActionURI);
  EXPECT_TRUE(handle.GetSubAction(1).IsNull());

  RIRE_Array* list = RIRE_Array::Create();
  RIRE_Dictionary* first = RIRE_Dictionary::Create();
  first->SetName("S", "GoTo");
  list->Append(first);
  // An element that is not a dictionary still counts, but asking for it gives a null handle.
  list->AppendInteger(7);
  // This replaces the earlier dictionary, so the next pointer must not be used from here on.
  action->SetAt("Next", list);
  EXPECT_EQ(handle.CountSubActions(), 2);
  EXPECT_EQ(handle.GetSubAction(0).GetActionType(), kActionGoTo);
  EXPECT_TRUE(handle.GetSubAction(1).IsNull());
  EXPECT_TRUE(handle.GetSubAction(-1).IsNull());

  action->SetInteger("Next", 3);
  EXPECT_EQ(handle.CountSubActions(), 0);
  RIRE_Object::Release(action);
}

}  // namespace
