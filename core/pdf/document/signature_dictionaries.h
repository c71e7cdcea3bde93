// Which dictionaries are signature or document time-stamp dictionaries: the writer keeps them out
// of object streams and never encrypts their /Contents, and the object reader repairs a signature
// value dictionary that lacks its /Type.
#pragma once

#include <cstdint>

class RIRE_Dictionary;

// objNum and parent (the field whose /V may refer to dict) are optional. A signature value
// without /Type receives /Type /DocTimeStamp (RFC 3161 time stamp) or /Type /Sig.
int32_t IsSignatureDictionary(RIRE_Dictionary* dict, uint32_t objNum, const RIRE_Dictionary* parent);
