// PDF function objects map m input numbers to n outputs: the tint transforms of Separation and
// DeviceN spaces and the colour functions of shadings. The base handles Domain and Range; the
// types are sampled (0), exponential (2), stitching (3) and the calculator (4, in
// ps_function.h).
#pragma once

#include <cstdint>

#include "core/pdf/document/stream_loader.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/lock.h"

class RIRE_Document;
class RIRE_Object;

class RIRE_Function : public CQV_Object {
 public:
  // A dictionary or stream whose FunctionType is 0, 2, 3 or 4; null for anything else or when
  // the function cannot be read.
  static RIRE_Function* Load(RIRE_Document* document, RIRE_Object* object);

  virtual ~RIRE_Function();
  RIRE_Function(const RIRE_Function&) = delete;
  RIRE_Function& operator=(const RIRE_Function&) = delete;

  // inputs (count of them, clipped to the Domain in place) to CountOutputs() results, clipped
  // to the Range. False for a wrong input count (outCount then untouched) and when the
  // evaluation itself fails.
  bool Call(float* inputs, int32_t count, float* results, int32_t& outCount);

  int32_t CountInputs() const { return m_nInputs; }
  int32_t CountOutputs() const { return m_nOutputs; }
  CQV_Lock* GetLock() { return &m_Lock; }

 protected:
  RIRE_Function();
  virtual bool InitFromObject(RIRE_Object* object) = 0;
  virtual bool Evaluate(float* inputs, float* results) = 0;

  CQV_Lock m_Lock;
  int32_t m_nInputs;
  int32_t m_nOutputs;
  float* m_pDomains;
  float* m_pRanges;

 private:
  bool InitFunction(RIRE_Object* object);
};

// (x - xmin) x (ymax - ymin) / (xmax - xmin) + ymin in single precision; a zero-width source
// interval gives ymin.
float Interpolate(float x, float xmin, float xmax, float ymin, float ymax);

class RIRE_SampledFunc : public RIRE_Function {
 public:
  RIRE_SampledFunc();
  ~RIRE_SampledFunc() override;

 protected:
  bool InitFromObject(RIRE_Object* object) override;
  bool Evaluate(float* inputs, float* results) override;

 private:
  struct InputInfo {
    float encodeMax;
    float encodeMin;
    uint32_t size;
  };
  struct OutputInfo {
    float decodeMax;
    float decodeMin;
  };
  float ReadSample(uint64_t sampleIndex, int32_t output) const;

  InputInfo* m_pInputs;
  OutputInfo* m_pOutputs;
  uint32_t m_BitsPerSample;
  uint32_t m_SampleMax;
  RIRE_StreamLoader m_Samples;
  uint64_t m_SampleBits;
};

class RIRE_ExpIntFunc : public RIRE_Function {
 public:
  RIRE_ExpIntFunc();
  ~RIRE_ExpIntFunc() override;

 protected:
  bool InitFromObject(RIRE_Object* object) override;
  bool Evaluate(float* inputs, float* results) override;

 private:
  float m_Exponent;
  float* m_pBeginValues;
  float* m_pEndValues;
  int32_t m_nOrigOutputs;
};

class RIRE_StitchFunc : public RIRE_Function {
 public:
  explicit RIRE_StitchFunc(RIRE_Document* document);
  ~RIRE_StitchFunc() override;

 protected:
  bool InitFromObject(RIRE_Object* object) override;
  bool Evaluate(float* inputs, float* results) override;

 private:
  int32_t m_nSubs;
  RIRE_Function** m_pSubFunctions;
  float* m_pBounds;
  float* m_pEncode;
  RIRE_Document* m_pDocument;
  int32_t m_bFirstBound;
};
