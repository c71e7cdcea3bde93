// Pattern colours (scn with a pattern name) and the sh operator refer to pattern and shading
// objects. The tiling pattern holds what its dictionary says about paint type and placement;
// the shading pattern stands both for a shading pattern and for a bare shading dictionary, and
// loads the shading's functions, colour space and type on first use. The document's page caches
// create patterns, key them by object and hand them out counted.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"
#include "core/runtime/lock.h"

class RIRE_ColorSpace;
class RIRE_Document;
class RIRE_Function;
class RIRE_Object;
struct RIRE_CountedEntry;

constexpr int32_t kPatternTiling = 1;
constexpr int32_t kPatternShading = 2;
constexpr int32_t kMaxShadingFunctions = 4;

class RIRE_Pattern : public CQV_Object {
 public:
  virtual ~RIRE_Pattern();
  RIRE_Pattern(const RIRE_Pattern&) = delete;
  RIRE_Pattern& operator=(const RIRE_Pattern&) = delete;

  int32_t GetKind() const { return m_Kind; }
  RIRE_Object* GetPatternObject() const { return m_pPatternObj; }
  const CQV_Matrix& GetPatternMatrix() const { return m_PatternMatrix; }
  const CQV_Matrix& GetParentMatrix() const { return m_ParentMatrix; }
  RIRE_Document* GetDocument() const { return m_pDocument; }
  CQV_Lock* GetLock() { return &m_Lock; }
  // The object the page caches keep this pattern under, and whether it was asked for as a bare
  // shading: what it takes to acquire the same pattern again.
  virtual RIRE_Object* GetCacheKey() const { return m_pPatternObj; }
  virtual int32_t IsBareShading() const { return 0; }

 protected:
  RIRE_Pattern(RIRE_Document* document, RIRE_Object* pattern, int32_t kind, const CQV_Matrix* parent);
  // The pattern dictionary's Matrix, then the parent matrix when one was given.
  void ReadMatrix(RIRE_Object* dictionaryOwner, const CQV_Matrix* parent);

  RIRE_Object* m_pPatternObj;
  int32_t m_Kind;
  CQV_Matrix m_PatternMatrix;
  CQV_Matrix m_ParentMatrix;
  RIRE_Document* m_pDocument;
  CQV_Lock m_Lock;
};

class RIRE_TilingPattern : public RIRE_Pattern {
 public:
  RIRE_TilingPattern(RIRE_Document* document, RIRE_Object* pattern, const CQV_Matrix* parent);
  ~RIRE_TilingPattern() override;

  int32_t IsColored() const { return m_bColored; }
  int32_t GetTilingType() const { return m_TilingType; }

  int32_t m_bColored;
  CQV_FloatRect m_BBox;
  float m_XStep;
  float m_YStep;
  // The cell's form; no operation of this library fills it, and one present is destroyed with
  // the pattern through this hook of the page layer.
  void* m_pForm;
  void (*m_pDestroyForm)(void* form);
  int32_t m_TilingType;
};

class RIRE_ShadingPattern : public RIRE_Pattern {
 public:
  RIRE_ShadingPattern(RIRE_Document* document, RIRE_Object* object, int32_t bareShading,
                      const CQV_Matrix* parent);
  ~RIRE_ShadingPattern() override;

  RIRE_Object* GetCacheKey() const override { return m_bBareShading ? m_pShadingObj : m_pPatternObj; }
  int32_t IsBareShading() const override { return m_bBareShading; }

  // Under the pattern's lock; true when the shading is (now) loaded.
  bool Load();
  // Undoes Load: the functions go, the colour space goes back to the page caches.
  void ClearShading();

  RIRE_Object* GetShadingObject() const { return m_pShadingObj; }
  int32_t GetShadingType() const { return m_ShadingType; }
  RIRE_ColorSpace* GetColorSpace() const { return m_pCS; }
  RIRE_Function* const* GetFunctions() const { return m_pFunctions; }
  int32_t CountFunctions() const { return m_nFuncs; }

 private:
  RIRE_Object* m_pShadingObj;
  int32_t m_bBareShading;
  int32_t m_ShadingType;
  RIRE_ColorSpace* m_pCS;
  RIRE_CountedEntry* m_pCSRecord;
  RIRE_Object* m_pCSKey;  // the space's key in the page caches
  RIRE_Function* m_pFunctions[kMaxShadingFunctions];
  int32_t m_nFuncs;
};

// The bounding box of a mesh shading's points (types 4 to 7) in the space of the matrix; an
// empty rectangle for a null or non-stream object, no colour space, unusable data parameters,
// or any other shading type.
CQV_FloatRect GetMeshBBox(RIRE_Object* stream, int32_t shadingType, const CQV_Matrix& matrix,
                          RIRE_Function* const* functions, int32_t functionCount,
                          RIRE_ColorSpace* colorSpace);
