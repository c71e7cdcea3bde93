// Gives the document's metadata stream a proper XMP packet with room to grow: a short existing
// packet is wrapped and padded, a missing one is created.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"

class RIRE_Creator;
class RIRE_Stream;

// XML text up to this length is wrapped and padded; longer packets are written unchanged.
constexpr int32_t kShortPacketLimit = 3072;

// The packet's fixed texts.
CQV_ByteString XMPPacketHeader();
CQV_ByteString XMPPacketPadding();
CQV_ByteString XMPPacketTrailer();
// The XML of a new, empty packet.
CQV_ByteString EmptyXMPText();

// Writes the metadata stream (or, with stream null, a new one) as an indirect object under
// objNum; the result of RIRE_Creator::WriteIndirectObject.
int32_t WriteMetadataPacket(RIRE_Creator* creator, uint32_t objNum, RIRE_Stream* stream);
