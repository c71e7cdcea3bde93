// The signed-in user's picture: downloaded from the service's address with that address's own
// scheme, at most kAvatarMaxBytes, within bounded waits, into a unique file of the download
// folder, then copied over the user's cache file under the picture mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr size_t kAvatarMaxBytes = 2u * 1024u * 1024u;
constexpr unsigned kAvatarMutexWaitMs = 5000;
extern const char16_t kAvatarMutexName[];

// The cache file of a user: documents\Varne files\Reader\<e-mail as one folder name>\avatar.png,
// or the temporary folder when the address gives no usable folder name.
std::u16string AvatarCachePath(const std::u16string& email);

// The cache file's path when a picture was downloaded (even when the copy failed), empty when
// none was. stillConnected is asked between blocks; a false answer abandons the download and
// leaves everything as it was (answer empty, aborted set).
std::u16string FetchUserAvatar(const std::u16string& avatarUrl, const std::u16string& email,
                               const std::function<bool()>& stillConnected, bool* aborted);

// The bytes of a cached picture, read under the picture mutex so that no other add-in replaces
// the file half-way. False when it cannot be read or is larger than kAvatarMaxBytes.
bool ReadUserAvatarFile(const std::u16string& path, std::vector<uint8_t>& bytes);
