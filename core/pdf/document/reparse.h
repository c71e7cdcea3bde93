// Re-parsing a newer version of a file under a live document: every file-held stream of the
// document is pointed at its data in the new file, and its dictionary takes what the file now
// says while its Resources dictionary keeps its identity for everything that points at it.
#pragma once

#include <cstdint>

class RIRE_CrossReference;
class RIRE_Dictionary;
class RIRE_Document;
class RIRE_ObjectHolder;
class RIRE_Stream;

class RIRE_StreamReloader {
 public:
  // The parser's ReloadStream: true when the stream was bound to the new file.
  static int32_t ReloadStream(RIRE_CrossReference* parser, RIRE_Document* document, RIRE_Stream* stream);
  // The caller holds the syntax parser's lock.
  static int32_t ReloadStreamAt(RIRE_CrossReference* parser, RIRE_ObjectHolder* holder,
                                RIRE_Document* document, int64_t offset, RIRE_Stream* stream);
  static void MergeReloadedStreamDict(RIRE_Document* document, RIRE_Dictionary* target,
                                      RIRE_Dictionary* source);
};
