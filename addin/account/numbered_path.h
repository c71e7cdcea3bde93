// Free file names for new files: the wanted name, or the first "_<n>" variant of it that no
// file has yet.
#pragma once

#include <string>

// The path itself when no file has its name, else the first free name + "_<n>" + extension.
std::u16string UniqueNumberedPath(const std::u16string& path);
