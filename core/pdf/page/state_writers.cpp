// The state writers of the content generator: colour, line, text and general state, each
// writing only the values that differ from the record written last, and the ExtGState
// resources for the general parameters that have no operator of their own.
#include <cmath>
#include <cstring>

#include "core/pdf/colour/color_space.h"
#include "core/pdf/colour/color_value.h"
#include "core/pdf/colour/pattern.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/page/content_generator.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"
#include "core/pdf/page/resource_naming.h"

namespace {

// The ExtGState keys a general state is read from; the first six are the ones written.
const char* const kExtGStateKeys[] = {"BM",  "SMask", "CA", "ca", "AIS", "TR",
                                      "TR2", "SA",    "TK", "OP", "op",  "OPM"};
// Has to match the length of the table above. A key's position there is also the field index that
// FieldDiffers, FieldObject and ExtGStateMatches switch on, so the table and the three switches
// change together.
constexpr int32_t kExtGStateKeyCount = 12;
constexpr int32_t kWrittenKeyCount = 6;

// Indexed by m_RenderIntent; ProcessGeneralState turns a value outside 0 to 3 into index 0.
const char* const kIntentNames[] = {"RelativeColorimetric", "AbsoluteColorimetric", "Saturation",
                                    "Perceptual"};

bool SameText(const CQV_ByteStringView& view, const char* text) {
  const size_t length = std::strlen(text);
  return static_cast<size_t>(view.GetLength()) == length && std::memcmp(view.GetPtr(), text, length) == 0;
}

// NaN differs from everything, itself included, so an alpha of NaN counts as changed each time.
bool FloatsDiffer(float a, float b) {
  return a != b || std::isnan(a) || std::isnan(b);
}

bool SameMatrix(const CQV_Matrix& a, const CQV_Matrix& b) {
  return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.e == b.e && a.f == b.f;
}

// Without a base every written field counts as different, which makes a complete ExtGState. Masks
// and transfer objects are compared by address, so two equal but separate objects count as a
// change.
bool FieldDiffers(int32_t index, const RIRE_GeneralParams* base, const RIRE_GeneralParams* current) {
  if (!base) return true;
  switch (index) {
    case 0:
      return std::strncmp(base->m_BlendMode, current->m_BlendMode, sizeof(base->m_BlendMode)) != 0;
    case 1:
      // The same mask dictionary applied under another matrix lies elsewhere on the page.
      return base->m_pSoftMask != current->m_pSoftMask ||
             (current->m_pSoftMask && !SameMatrix(base->m_SMaskMatrix, current->m_SMaskMatrix));
    case 2:
      return FloatsDiffer(base->m_StrokeAlpha, current->m_StrokeAlpha);
    case 3:
      return FloatsDiffer(base->m_FillAlpha, current->m_FillAlpha);
    case 4:
      return base->m_AlphaIsShape != current->m_AlphaIsShape;
    case 5:
      return base->m_pTransferObject != current->m_pTransferObject;
    default:
      return false;
  }
}

// A numbered object is referred to, never copied: a copied stream could not stand inline.
RIRE_Object* SharedOrClone(RIRE_Object* object, const char* noneName) {
  // A null field has to cancel the value set earlier, and leaving the key out would not do that,
  // so the neutral name is written.
  if (!object) return RIRE_Name::Create(noneName);
  if (object->GetObjNum() != 0) return object;
  return object->Clone();
}

// The result is either a new direct object, which the caller must place or destroy, or an object
// that already has a number and is only to be referred to. The caller tells them apart by
// GetObjNum.
RIRE_Object* FieldObject(int32_t index, const RIRE_GeneralParams* current) {
  switch (index) {
    case 0:
      return RIRE_Name::Create(CQV_ByteStringView(current->m_BlendMode));
    case 1:
      return SharedOrClone(current->m_pSoftMask, "None");
    case 2:
      return RIRE_Number::CreateFloat(current->m_StrokeAlpha);
    case 3:
      return RIRE_Number::CreateFloat(current->m_FillAlpha);
    case 4:
      return RIRE_Boolean::Create(current->m_AlphaIsShape);
    case 5:
      return SharedOrClone(current->m_pTransferObject, "Identity");
    default:
      return nullptr;
  }
}

bool IsName(const RIRE_Object* object, const char* name) {
  return object && object->GetType() == kPDFObjName &&
         static_cast<const RIRE_Name*>(object)->GetContent() == name;
}

// Equal objects, where a missing one equals the name noneName.
bool ObjectEqualsOr(const RIRE_Object* a, const RIRE_Object* b, const char* noneName) {
  if (a == b) return true;
  if (!a) return IsName(b ? b->Resolve() : nullptr, noneName);
  if (!b) return IsName(a->Resolve(), noneName);
  // Each round resolves one side until the types agree; the limit ends the walk if references
  // never lead to a comparable pair.
  for (int32_t steps = 0; steps < kMaxReferenceSteps; ++steps) {
    if (a->GetType() == b->GetType()) {
      if (a->GetType() == kPDFObjReference) {
        const RIRE_Reference* ra = static_cast<const RIRE_Reference*>(a);
        const RIRE_Reference* rb = static_cast<const RIRE_Reference*>(b);
        // Two references are compared by number and generation alone, without resolving their
        // targets.
        return ra->GetTargetNumber() == rb->GetTargetNumber() && ra->GetGeneration() == rb->GetGeneration();
      }
      return a->IsEqual(b) != 0;
    }
    if (a->GetType() == kPDFObjReference)
      a = a->Resolve();
    else if (b->GetType() == kPDFObjReference)
      b = b->Resolve();
    else
      return false;
    if (!a || !b) return false;
    if (a == b) return true;
  }
  return false;
}

// True for all twelve known keys, not just the written ones; the caller uses the index to tell
// them apart, 6 and above being known but not written.
bool IsWrittenKey(const CQV_ByteString& key, int32_t* index) {
  for (int32_t i = 0; i < kExtGStateKeyCount; ++i) {
    if (key == kExtGStateKeys[i]) {
      *index = i;
      return true;
    }
  }
  return false;
}

// Decides whether an existing ExtGState can serve for the step from base to current. An unknown
// key rules it out, as does a written key whose value is not current's. The soft mask's matrix is
// not compared, since it is not stored in the dictionary: ProcessGeneralState puts it around the
// gs.
bool ExtGStateMatches(RIRE_Dictionary* dictionary, const RIRE_GeneralParams* base,
                      const RIRE_GeneralParams* current) {
  bool present[kWrittenKeyCount] = {};
  for (void* position = dictionary->GetFirstPosition(); position;) {
    CQV_ByteString key;
    RIRE_Object* value = dictionary->GetNextEntry(position, key);
    if (key == "Type") continue;
    int32_t index = -1;
    if (!IsWrittenKey(key, &index)) return false;
    if (index >= kWrittenKeyCount) continue;
    present[index] = true;
    RIRE_Object* resolved = value ? value->Resolve() : nullptr;
    switch (index) {
      case 0:
        if (!resolved || !SameText(resolved->GetStringView(), current->m_BlendMode)) return false;
        break;
      case 1:
        if (!ObjectEqualsOr(resolved, current->m_pSoftMask, "None")) return false;
        break;
      case 2:
        if (!resolved || resolved->GetNumber() != current->m_StrokeAlpha) return false;
        break;
      case 3:
        if (!resolved || resolved->GetNumber() != current->m_FillAlpha) return false;
        break;
      case 4:
        if (!resolved || resolved->GetInteger() != current->m_AlphaIsShape) return false;
        break;
      case 5:
        if (!ObjectEqualsOr(resolved, current->m_pTransferObject, "Identity")) return false;
        break;
      default:
        break;
    }
  }
  // A missing key is acceptable only where base already has the right value. Going from CA 1 and
  // ca 1 to CA 0.5 and ca 1, a dictionary with just CA 0.5 matches; if ca changes to 0.5 as well,
  // it does not.
  for (int32_t i = 0; i < kWrittenKeyCount; ++i)
    if (!present[i] && FieldDiffers(i, base, current)) return false;
  return true;
}

bool IsIdentity(const CQV_Matrix& m) {
  return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0;
}

}  // namespace

// Device colours need only their components and an operator, such as 1 0 0 rg for a red fill.
// Other spaces are selected by name with cs or CS first, and the components or the pattern name
// follow with scn or SCN. An empty result means the colour is left out.
CQV_ByteString RIRE_ContentStreamWriter::GetColorOperator(const RIRE_ColorValue& color, int32_t stroke,
                                                          int32_t fast) {
  RIRE_ColorSpace* space = color.GetColorSpace();
  if (!space || !color.GetBuffer()) return CQV_ByteString();
  const int32_t family = space->GetFamily();
  // Collected apart from the page's buffer, so that giving up halfway, say on a pattern without a
  // name, leaves no stray cs behind.
  RIRE_ContentBuffer out;
  const char* op = stroke ? "SCN " : "scn ";
  if (family == kColorSpaceDeviceGray) {
    op = stroke ? "G " : "g ";
  } else if (family == kColorSpaceDeviceRGB) {
    op = stroke ? "RG " : "rg ";
  } else if (family == kColorSpaceDeviceCMYK) {
    op = stroke ? "K " : "k ";
  } else {
    const CQV_ByteString name = GetColorSpaceName(m_pHolder, space, fast);
    // Without a name the operand would be a bare slash; the colour is left out instead.
    if (name.IsEmpty()) return CQV_ByteString();
    out.WriteName(name.AsView());
    out << (stroke ? " CS " : " cs ");
  }
  if (family == kColorSpacePattern) {
    RIRE_Pattern* pattern = color.GetPattern();
    if (!pattern) return CQV_ByteString();
    const CQV_ByteString patternName =
        RealizeResource(m_pHolder, pattern->GetPatternObject(), "Pattern", nullptr, fast);
    if (patternName.IsEmpty()) return CQV_ByteString();
    // A pattern space with a base space takes its colour from the operands, which must stand
    // before the pattern's name.
    if (RIRE_ColorSpace* base = space->GetBaseSpace()) {
      const float* values = color.GetPatternColor();
      for (int32_t i = 0; values && i < base->CountComponents(); ++i) out << values[i] << " ";
    }
    out.WriteName(patternName.AsView());
    out << " " << op;
  } else {
    const float* values = color.GetBuffer();
    for (int32_t i = 0; i < space->CountComponents(); ++i) out << values[i] << " ";
    out << op;
  }
  // This buffer is local, so its failure would go unnoticed unless passed on to the writer.
  if (out.HasFailed()) m_bFailed = 1;
  return CQV_ByteString(out.GetByteView());
}

// Fill and stroke are compared separately, so a change of one does not repeat the other. With no
// earlier state both are written.
void RIRE_ContentStreamWriter::ProcessColorState(RIRE_ContentBuffer& buffer,
                                                 const RIRE_SharedHandle<RIRE_ColorParams>& state,
                                                 int32_t fast) {
  if (!state || state == m_LastColorState) return;
  const RIRE_ColorParams* last = m_LastColorState.Get();
  if (!last || !last->m_FillColor.IsEqual(state->m_FillColor))
    buffer << GetColorOperator(state->m_FillColor, 0, fast);
  if (!last || !last->m_StrokeColor.IsEqual(state->m_StrokeColor))
    buffer << GetColorOperator(state->m_StrokeColor, 1, fast);
  m_LastColorState = state;
}

void RIRE_ContentStreamWriter::ProcessGraphState(RIRE_ContentBuffer& buffer,
                                                 const RIRE_SharedHandle<CQV_GraphStateData>& state) {
  if (!state || state == m_LastGraphState) return;
  const CQV_GraphStateData* last = m_LastGraphState.Get();
  const CQV_GraphStateData* now = state.Get();
  if (!last || last->m_LineCap != now->m_LineCap) buffer << now->m_LineCap << " J ";
  // The counts are compared first, so memcmp reads the same length from both arrays, and a count
  // of 0 keeps it away from the array pointers.
  const bool dashDiffers = !last || last->m_DashCount != now->m_DashCount ||
                           (now->m_DashCount && std::memcmp(last->m_pDashArray, now->m_pDashArray,
                                                            sizeof(float) * now->m_DashCount) != 0) ||
                           last->m_DashPhase != now->m_DashPhase;
  // Dashes 3 and 2 with phase 0 give [3 2 ] 0 d; a count of 0 gives an empty array, which is a
  // solid line.
  if (dashDiffers) {
    buffer << "[";
    for (int32_t i = 0; i < now->m_DashCount; ++i) buffer << now->m_pDashArray[i] << " ";
    buffer << "] " << now->m_DashPhase << " d ";
  }
  if (!last || last->m_LineJoin != now->m_LineJoin) buffer << now->m_LineJoin << " j ";
  if (!last || last->m_LineWidth != now->m_LineWidth) buffer << now->m_LineWidth << " w ";
  if (!last || last->m_MiterLimit != now->m_MiterLimit) buffer << now->m_MiterLimit << " M ";
  m_LastGraphState = state;
}

void RIRE_ContentStreamWriter::ProcessTextState(RIRE_ContentBuffer& buffer, const RIRE_TextObject* text,
                                                int32_t inClipText) {
  const RIRE_SharedHandle<RIRE_TextParams>& state = text->m_TextState;
  if (!state || state == m_LastTextState) return;
  const RIRE_TextParams* last = m_LastTextState.Get();
  const RIRE_TextParams* now = state.Get();
  // Tf sets font and size together, so a change of size alone writes the font name again.
  if (now->m_pFont && (!last || last->m_pFont != now->m_pFont || last->m_FontSize != now->m_FontSize)) {
    const CQV_ByteString name = RealizeFontResource(m_pHolder, now->m_pFont, 0);
    if (name.IsEmpty()) {
      m_bFailed = 1;
    } else {
      buffer.WriteName(name.AsView());
      buffer << " " << now->m_FontSize << " Tf ";
    }
  }
  if (!last || last->m_CharSpace != now->m_CharSpace) buffer << now->m_CharSpace << " Tc ";
  if (!last || last->m_WordSpace != now->m_WordSpace) buffer << now->m_WordSpace << " Tw ";
  if (m_CurrentKind == kPageObjectText && now->m_CTM[0] == 1 && now->m_CTM[3] == 1) {
    // The two middle elements are swapped on the way out: Tm takes a b c d, and m_Matrix holds b
    // at index 2 and c at index 1.
    buffer << now->m_Matrix[0] << " " << now->m_Matrix[2] << " " << now->m_Matrix[1] << " "
           << now->m_Matrix[3] << " 0 0 Tm ";
    // The Tm above moved the text origin to 0 0, so the position kept for later text has to
    // follow.
    m_TextPosX = 0;
    m_TextPosY = 0;
  }
  if (!inClipText && (!last || last->m_TextMode != now->m_TextMode)) {
    // Modes 4 to 7 are modes 0 to 3 plus adding to the clip; the clipping part is dropped, so 6 is
    // written as 2.
    const int32_t mode = now->m_TextMode >= 4 ? now->m_TextMode - 4 : now->m_TextMode;
    buffer << mode << " Tr ";
  }
  m_LastTextState = state;
}

bool RIRE_ContentStreamWriter::WritesSoftMaskMatrix(
    const RIRE_SharedHandle<RIRE_GeneralParams>& state) const {
  if (!state || state == m_LastGeneralState) return false;
  // Only a soft mask depends on the matrix in force when its ExtGState is applied, and that is
  // the matrix of the gs that set the mask, not of a later one. Other entries are written
  // without the cm pair, whose rounded numbers would otherwise leave a slightly different
  // matrix behind each time; a singular matrix (nothing drawn under it shows anyway) is never
  // written, since no inverse could undo it.
  const RIRE_GeneralParams* now = state.Get();
  const CQV_Matrix& m = now->m_SMaskMatrix;
  return now->m_pSoftMask && FieldDiffers(1, m_LastGeneralState.Get(), now) && !IsIdentity(m) &&
         m.a * m.d - m.b * m.c != 0;
}

// Rendering intent and flatness have operators of their own; the remaining parameters go through
// an ExtGState and gs. An empty name means nothing else changed or no entry could be made, and
// then the matrix pair is left out too.
void RIRE_ContentStreamWriter::ProcessGeneralState(RIRE_ContentBuffer& buffer,
                                                   const RIRE_SharedHandle<RIRE_GeneralParams>& state,
                                                   int32_t fast) {
  if (!state || state == m_LastGeneralState) return;
  const RIRE_GeneralParams* last = m_LastGeneralState.Get();
  const RIRE_GeneralParams* now = state.Get();
  if (!last || last->m_RenderIntent != now->m_RenderIntent) {
    const int32_t intent = now->m_RenderIntent >= 0 && now->m_RenderIntent < 4 ? now->m_RenderIntent : 0;
    buffer << "/" << kIntentNames[intent] << " ri ";
  }
  if (!last || last->m_Flatness != now->m_Flatness) buffer << now->m_Flatness << " i ";
  // Has to be asked before m_LastGeneralState is replaced below, since afterwards the state would
  // equal the last one and the answer would be false.
  const bool withMatrix = WritesSoftMaskMatrix(state);
  const CQV_ByteString name = RealizeExtGState(last, now, fast);
  if (!name.IsEmpty()) {
    const CQV_Matrix& m = now->m_SMaskMatrix;
    // The mask is fixed in the coordinate system in force at gs, so its matrix is applied just
    // before and undone just after. For a scale by 2 that is 2 0 0 2 0 0 cm, the gs, then 0.5 0 0
    // 0.5 0 0 cm, which restores the earlier matrix up to rounding.
    if (withMatrix) {
      buffer << " ";
      buffer.WriteMatrix(m);
      buffer << " cm ";
    }
    buffer.WriteName(name.AsView());
    buffer << " gs ";
    if (withMatrix) {
      CQV_Matrix inverse;
      inverse.SetInverse(m);
      buffer << " ";
      buffer.WriteMatrix(inverse);
      buffer << " cm ";
    }
  }
  m_LastGeneralState = state;
}

// A complete ExtGState depends on current alone, so its name is remembered under the record's
// address. With a base the result depends on the pair and is looked up afresh.
CQV_ByteString RIRE_ContentStreamWriter::RealizeExtGState(const RIRE_GeneralParams* base,
                                                          const RIRE_GeneralParams* current, int32_t fast) {
  if (!base) {
    void* key = const_cast<RIRE_GeneralParams*>(current);
    if (void* found = m_FullExtGStates.FindValue(key)) return static_cast<ExtGStateName*>(found)->m_Name;
    const CQV_ByteString name = FindOrMakeExtGState(nullptr, current, fast);
    // An empty name is not remembered, so a later call tries again; failing to store a record
    // costs only the shortcut.
    ExtGStateName* record = name.IsEmpty() ? nullptr : new ExtGStateName;
    void** slot = record ? m_FullExtGStates.ValueSlot(key) : nullptr;
    if (slot) {
      record->m_Name = name;
      *slot = record;
    } else {
      delete record;
    }
    return name;
  }
  return FindOrMakeExtGState(base, current, fast);
}

// An empty result has two meanings: no written field differs, or something failed, in which case
// m_bFailed is set as well.
CQV_ByteString RIRE_ContentStreamWriter::FindOrMakeExtGState(const RIRE_GeneralParams* base,
                                                             const RIRE_GeneralParams* current,
                                                             int32_t fast) {
  bool any = false;
  for (int32_t i = 0; i < kWrittenKeyCount && !any; ++i) any = FieldDiffers(i, base, current);
  if (!any) return CQV_ByteString();
  RIRE_Dictionary* states = GetResourceTypeDict(m_pHolder, "ExtGState");
  if (!states) {
    m_bFailed = 1;
    return CQV_ByteString();
  }
  const bool large = m_pHolder->CountObjects() > kNamesMapObjectCount;
  // Comparing every entry for every state grows costly on large holders, so fast skips the search
  // above 4096 objects and accepts duplicate entries. At or below that count fast makes no
  // difference here.
  if (!(fast && large)) {
    for (void* position = states->GetFirstPosition(); position;) {
      CQV_ByteString key;
      RIRE_Object* value = states->GetNextEntry(position, key);
      RIRE_Object* resolved = value ? value->Resolve() : nullptr;
      if (resolved && resolved->GetType() == kPDFObjDictionary &&
          ExtGStateMatches(static_cast<RIRE_Dictionary*>(resolved), base, current))
        return key;
    }
  }
  CQV_ByteString name = MakeResourceName(m_pHolder, states, "ExtGState");
  RIRE_Dictionary* dictionary = RIRE_Dictionary::Create();
  if (!dictionary) {
    m_bFailed = 1;
    return CQV_ByteString();
  }
  RIRE_Document* document = m_pHolder->m_pDocument;
  for (int32_t i = 0; i < kWrittenKeyCount; ++i) {
    // Parameters missing from the dictionary keep their current values under gs, so only the
    // changed ones are stored.
    if (!FieldDiffers(i, base, current)) continue;
    RIRE_Object* value = FieldObject(i, current);
    if (!value) continue;
    // PDF does not allow a stream inside a dictionary, so a copied one needs a number before it
    // can be referred to. If that fails, this key is left out.
    if (value->GetType() == kPDFObjStream && value->GetObjNum() == 0 &&
        document->AddNumberedObject(value) == 0) {
      value->Destroy();
      continue;
    }
    const char* key = kExtGStateKeys[i];
    // PDF allows the name Default under TR2 but not under TR.
    if (i == 5 && IsName(value, "Default")) key = "TR2";
    if (value->GetObjNum() != 0)
      dictionary->SetReference(key, document, value->GetObjNum());
    else
      dictionary->SetAt(key, value);
  }
  const uint32_t number = document->AddNumberedObject(dictionary);
  // Without a number the document has not taken the dictionary, so it is destroyed here.
  if (number == 0) {
    dictionary->Destroy();
    m_bFailed = 1;
    return CQV_ByteString();
  }
  states->SetReference(name.AsView(), document, number);
  return name;
}
