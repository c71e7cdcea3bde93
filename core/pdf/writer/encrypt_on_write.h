// What the writer does about encryption beyond encrypting each value: deriving the keys again
// when the file identifier changes under the password security, and copying the document's
// cloud identity into the encryption dictionary before any object is written.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"

class RIRE_Creator;

// Re-derives the keys of the standard password security for the creator's new identifier array
// and gives the creator its own crypto handler for them. When that fails the save is failed
// (the creator's stage becomes -1): writing on with the old keys would make a file that no
// password opens.
void RekeyCreatorForNewIdentifier(RIRE_Creator* creator);

// Makes the next save encrypt with the standard password security: revision 2 to 4 (RC4 40 or
// 128 bits, or AES-128 at revision 4) or 6 (AES-256). Builds the encryption dictionary, derives
// the keys for the identifier the save will write and gives the creator the crypto handler.
// False when the revision is not one of those or the keys cannot be made.
bool SetStandardEncryption(RIRE_Creator* creator, int32_t revision, const CQV_ByteStringView& userPassword,
                           const CQV_ByteStringView& ownerPassword, int32_t permissions);

// 1 when identity entries were set in the encryption dictionary, 0 when there was nothing to do.
int32_t CopyIdentityToEncryptDict(RIRE_Creator* creator);
