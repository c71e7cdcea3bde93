// Holders of page objects (pages and form XObjects) and the progressive driver that feeds their
// content streams to the interpreter in blocks, with a possible pause between streams.
#pragma once

#include <cstdint>

#include "core/pdf/page/content_interpreter.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"
#include "core/runtime/map.h"
#include "core/runtime/pointer_list.h"

class RIRE_Document;
class RIRE_Dictionary;
class RIRE_Object;
class RIRE_PageImageCache;
class RIRE_PageObject;
class RIRE_ProgressiveParser;
class RIRE_ResourceNames;
class RIRE_Stream;
class RIRE_TextObject;
struct FilteredStreamReader;
struct RIRE_Type3Glyph;

constexpr int32_t kTransparencyGroup = 0x100;
constexpr int32_t kTransparencyIsolated = 0x200;
constexpr int32_t kTransparencyKnockout = 0x400;

constexpr int32_t kParseStateNone = 0;
constexpr int32_t kParseStateParsing = 1;
constexpr int32_t kParseStateParsed = 2;
constexpr int32_t kParseStateFailed = 3;
// An operator with the wrong operand count ended the parse early: the objects are a prefix of
// the content, so the content must not be regenerated from them.
constexpr int32_t kParseStateStopped = 4;

// Text-knockout groups: a counter and each listed text object's group number.
struct RIRE_KnockoutRecord : public CQV_Object {
  RIRE_KnockoutRecord() : m_Counter(0), m_Groups(10) {}
  int32_t m_Counter;
  CQV_PtrMap m_Groups;
};

// Asked between content streams whether to stop for now.
class IRIRE_PauseHandler {
 public:
  virtual int32_t NeedToPauseNow() = 0;

 protected:
  ~IRIRE_PauseHandler() = default;
};

class RIRE_ContentOwner : public CQV_Object {
 public:
  virtual ~RIRE_ContentOwner();
  RIRE_ContentOwner(const RIRE_ContentOwner&) = delete;
  RIRE_ContentOwner& operator=(const RIRE_ContentOwner&) = delete;

  void StartParse(const RIRE_ParseSettings* options, int32_t reparse);
  void ContinueParse(IRIRE_PauseHandler* pause);
  void ClearObjects();
  CQV_FloatRect ComputeBounds() const;
  void ReadGroupFlags();

  CQV_ListPosition InsertObject(CQV_ListPosition position, RIRE_PageObject* object);
  RIRE_PageObject* GetObjectAt(int32_t index) const;
  void RemoveObject(CQV_ListPosition position);
  int32_t CountObjects() const { return m_ObjectList.GetCount(); }
  CQV_ListPosition GetFirstObjectPosition() const { return m_ObjectList.GetHeadPosition(); }
  RIRE_PageObject* GetNextObject(CQV_ListPosition& position) const;
  int32_t GetParseState() const { return m_ParseState; }

  RIRE_Dictionary* m_pDict = nullptr;
  RIRE_Stream* m_pFormStream = nullptr;
  RIRE_Document* m_pDocument = nullptr;
  RIRE_Dictionary* m_pPageResources = nullptr;
  RIRE_Dictionary* m_pResources = nullptr;
  CQV_FloatRect m_BBox;
  CQV_FloatRect m_BleedBox;
  int32_t m_Transparency = 0;
  CQV_PointerList m_ObjectList{128};
  int32_t m_bBlend = 0;
  int32_t m_bOverprint = 0;
  int32_t m_bOwnsObjects = 1;
  RIRE_ProgressiveParser* m_pParser = nullptr;
  int32_t m_ParseState = kParseStateNone;
  RIRE_KnockoutRecord* m_pKnockout = nullptr;
  int32_t m_HolderKind = 0;
  int32_t m_TextBlockCount = -1;
  RIRE_ResourceNames* m_pResourceNames = nullptr;  // owned; made once the holder grows large

 protected:
  RIRE_ContentOwner() = default;
};

class RIRE_Page : public RIRE_ContentOwner {
 public:
  RIRE_Page() { m_HolderKind = 1; }
  ~RIRE_Page() override;
  void Load(RIRE_Document* document, RIRE_Dictionary* pageDict, int32_t extension);
  void ParseContent(const RIRE_ParseSettings* options, int32_t reparse);
  RIRE_Object* FindInheritedAttr(const CQV_ByteStringView& key) const;
  // The cached renderings of the page's images, made with the page through the render module;
  // null while the engine runs without a working render module.
  RIRE_PageImageCache* GetRenderCache() const { return m_pRenderCache; }

  int32_t m_Rotation = 0;
  float m_PageWidth = 0;
  float m_PageHeight = 0;
  CQV_Matrix m_PageMatrix;

 private:
  void DestroyRenderCache();

  RIRE_PageImageCache* m_pRenderCache = nullptr;
};

class RIRE_FormContent : public RIRE_ContentOwner {
 public:
  RIRE_FormContent(RIRE_Document* document, RIRE_Dictionary* pageResources, RIRE_Stream* form,
                   RIRE_Dictionary* parentResources);
  void StartParse(const RIRE_ContentState* callerState, const CQV_Matrix* parentMatrix,
                  RIRE_Type3Glyph* glyph, const RIRE_ParseSettings* options, int32_t level, int32_t reparse);
  void ParseContent(const RIRE_ContentState* callerState, const CQV_Matrix* parentMatrix,
                    RIRE_Type3Glyph* glyph, const RIRE_ParseSettings* options, int32_t level);
  RIRE_FormContent* Clone() const;

 private:
  RIRE_Dictionary* m_pParentResources;
};

constexpr int32_t kParserReady = 0;
constexpr int32_t kParserToBeContinued = 1;
constexpr int32_t kParserDone = 2;
constexpr int32_t kParserFailed = 3;
constexpr int32_t kParserStopped = 4;

class RIRE_ProgressiveParser : public CQV_Object {
 public:
  RIRE_ProgressiveParser() = default;
  ~RIRE_ProgressiveParser();
  RIRE_ProgressiveParser(const RIRE_ProgressiveParser&) = delete;
  RIRE_ProgressiveParser& operator=(const RIRE_ProgressiveParser&) = delete;

  void Start(RIRE_Page* page, const RIRE_ParseSettings* options);
  void Start(RIRE_FormContent* form, const RIRE_ContentState* callerState, const CQV_Matrix* parentMatrix,
             RIRE_Type3Glyph* glyph, const RIRE_ParseSettings* options, int32_t level);
  void Continue(IRIRE_PauseHandler* pause, int32_t objectLimit = -1);
  void Clear();
  int32_t GetStatus() const { return m_Status; }
  // Whether the interpreter stopped the parse early (a malformed operator or the object limit).
  int32_t WasStopped() const { return m_bStopped; }

 private:
  RIRE_Stream* CurrentStream() const;
  void FinishGlyph();

  int32_t m_Status = kParserReady;
  RIRE_ContentOwner* m_pHolder = nullptr;
  int32_t m_bForm = 0;
  RIRE_ParseSettings m_Options;
  RIRE_Type3Glyph* m_pType3Glyph = nullptr;
  int32_t m_Stage = 0;
  int32_t m_StreamCount = 0;
  int32_t m_CurrentStream = 0;
  RIRE_Object* m_pContents = nullptr;  // the stream, or the array of streams
  RIRE_ContentInterpreter* m_pInterpreter = nullptr;
  FilteredStreamReader* m_pReader = nullptr;
  int32_t m_bStopped = 0;
};
