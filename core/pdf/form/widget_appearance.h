// The normal appearance (AP /N) of text, combo-box and list-box widgets, made from the field's
// value, default appearance, MK colours and BS border, as a viewer would draw them. The
// document layer calls it for every widget of a page when the form asks for appearances
// (NeedAppearances); check boxes and radio buttons only take their parent's state.
#pragma once

#include <cstdint>

class RIRE_Dictionary;
class RIRE_Document;
class RIRE_Object;

constexpr int32_t kWidgetKindText = 0;
constexpr int32_t kWidgetKindComboBox = 1;
constexpr int32_t kWidgetKindListBox = 2;

// 1 when the widget was handled or needs nothing; 0 for null arguments, no widget, no field
// type, or a failed generation.
int32_t GenerateWidgetAppearance(RIRE_Document* document, RIRE_Dictionary* widget);
int32_t GenerateTextFieldAppearance(RIRE_Document* document, RIRE_Dictionary* widget);
int32_t GenerateComboBoxAppearance(RIRE_Document* document, RIRE_Dictionary* widget);
int32_t GenerateListBoxAppearance(RIRE_Document* document, RIRE_Dictionary* widget);
// 1 when the appearance stream was written.
int32_t GenerateFieldAppearance(RIRE_Document* document, RIRE_Dictionary* widget, int32_t kind);

// The key in the widget or up to 32 of its parents (resolved); null when absent. depth: 0.
RIRE_Object* FindFieldAttribute(RIRE_Dictionary* dict, const char* key, int32_t depth);
// The key in the widget's parent first, then in the widget.
RIRE_Object* FindParentFirstAttribute(RIRE_Dictionary* dict, const char* key);
