// Packing small objects into object streams and describing the file with cross-reference
// streams (saves with kCreateObjectStreams). One builder lives for the length of such a save.
#pragma once

#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/binary_buffer.h"
#include "core/runtime/engine_object.h"

class RIRE_Creator;
class RIRE_Object;

// An object stream is written once it holds this many bytes of member text.
constexpr int32_t kObjectStreamTextLimit = 0x40000;
// An incremental save writes the entries gathered so far as an intermediate cross-reference
// stream once this many numbers are waiting.
constexpr int32_t kIntermediateXRefCount = 10000;

// The members of the object stream being filled.
struct RIRE_ObjectStreamBuilder {
  CQV_TypedArray<uint32_t> m_MemberNumbers;
  CQV_ByteTextBuffer m_ObjectText;
  CQV_TypedArray<uint32_t> m_MemberOffsets;
  uint32_t m_StreamNumber = 0;

  void Clear();
};

class RIRE_XRefStreamBuilder : public CQV_Object {
 public:
  explicit RIRE_XRefStreamBuilder(RIRE_Creator* creator);

  // kObjectPlaced, kObjectNotEligible, kObjectSkipped or -1.
  int32_t OfferObject(uint32_t objNum, RIRE_Object* object);
  // The bytes of a source object that sat in a source object stream: kObjectPlaced,
  // kObjectNotEligible or -1.
  int32_t OfferRawObject(uint32_t objNum, const uint8_t* data, uint32_t size);
  // Called for every number written as an indirect object. False when writing failed.
  bool RegisterNumber(uint32_t objNum);
  // Writes the pending object stream, if any. False when writing failed.
  bool FlushObjectStream();
  // The cross-reference stream of the save; with trailer entries for the final one.
  bool WriteXRefStream(bool final);

  int64_t m_PreviousOffset = 0;
  int64_t m_LargestOffset = 0;

 private:
  // In an incremental save, writes the entries gathered so far once there are enough of them.
  bool CheckIntermediate();
  bool IsEligible(uint32_t objNum, const RIRE_Object* object) const;
  bool AddMember(uint32_t objNum, const RIRE_Object* object, const uint8_t* raw, uint32_t size);
  bool SetMember(uint32_t objNum, uint32_t streamNum, uint32_t index);
  void AppendEntry(uint8_t type, uint64_t field2, uint32_t field3, int32_t width);

  RIRE_Creator* m_pCreator;
  RIRE_ObjectStreamBuilder m_ObjectStream;
  // For every object number placed in an object stream: that stream's number and the index in
  // it; 0 marks a number that is not a member.
  CQV_TypedArray<uint32_t> m_MemberStream;
  CQV_TypedArray<uint32_t> m_MemberIndex;
  // Numbers written since the last cross-reference stream of an incremental save.
  CQV_TypedArray<uint32_t> m_Registered;
  CQV_BinaryBuffer m_Data;
};
