// Looking at an object's text in the source file without building the object: the writer copies
// unchanged objects byte for byte, and the document asks cheaply whether an object not yet loaded
// is a form XObject. All three find where an object ends from the parser's sorted offsets; a
// copy's references can be looked at in its bytes.
#pragma once

#include <cstdint>

class RIRE_CrossReference;

// Largest chunk handed out by ReadObjectBytesChunked.
constexpr uint32_t kRawObjectChunkSize = 0xA00000;

class RIRE_RawObjectReader {
 public:
  // The end of the object stored at offset, or false when the offset is not a known object
  // start. The caller holds the syntax parser's lock; the position is left moved.
  static bool FindObjectExtent(RIRE_CrossReference* parser, int64_t offset, int64_t& end);

  // The object's text (from the file, or from its decoded object stream) in a new buffer that the
  // caller frees with CoreMemFree; data null and size 0 when there is nothing to give.
  static void ReadObjectBytes(RIRE_CrossReference* parser, uint32_t objNum, uint8_t*& data, uint32_t& size);

  // The text of an uncompressed object in chunks of at most kRawObjectChunkSize bytes. Start
  // with a null buffer, call again while remaining is above 0, free the buffer at the end. The
  // parser's position belongs to this copy until remaining reaches 0.
  static bool ReadObjectBytesChunked(RIRE_CrossReference* parser, uint32_t objNum, uint8_t*& buffer,
                                     uint32_t& chunkSize, int64_t& remaining, int64_t& savedPosition);

  // True when the answer is known; isForm then says whether the object is a form XObject.
  static int32_t IsFormXObject(RIRE_CrossReference* parser, uint32_t objNum, int32_t* isForm);

  // Hands accept the number of every reference ("n g R") in an object's text, up to its stream
  // data or its "endobj" (the text may start with its "n g obj" header). True when accept took
  // them all and the text was seen to its end; with more to come, text that stops inside the
  // object is not.
  static bool AcceptsEveryReference(const uint8_t* text, uint32_t size, bool moreToCome,
                                    bool (*accept)(void* context, uint32_t objNum), void* context);
};
