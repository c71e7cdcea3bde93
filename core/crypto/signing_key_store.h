// The private key that signs the add-in's settings files is not built into the program: it is
// read from a key file, the file named by the environment setting KTW_SIGNING_KEY_FILE or else
// "settings_signing_key.bin" beside the running module. The file holds the private key blob as
// the RSA functions read it (core/crypto/rsa.h).
#pragma once

#include "core/runtime/byte_string.h"
#include "core/runtime/wide_string.h"

// The environment setting that names the key file.
constexpr char kSigningKeyFileSetting[] = "KTW_SIGNING_KEY_FILE";
// The key file's name beside the module when the setting is absent.
constexpr char16_t kSigningKeyFileName[] = u"settings_signing_key.bin";

// The path the key is read from; empty when neither the setting nor the module's folder is known.
CQV_WideString SigningKeyFilePath();
// Reads the key file and checks that it is one whole private key blob (five length-prefixed
// integers filling the file exactly). False, with the key emptied, when the file is missing,
// unreadable, larger than 64 KiB or not such a blob.
bool ReadSigningKeyFile(const CQV_WideString& path, CQV_ByteString& key);
// Both steps above.
bool LoadSettingsSigningKey(CQV_ByteString& key);
