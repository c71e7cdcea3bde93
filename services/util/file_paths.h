// File and path functions of the add-in's utilities: the spooler-host test, file-name cleaning,
// temporary paths, the per-product DRM folders under the user's documents, a search by
// extension, whole-file reading and ANSI conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/wide_string.h"
#include "platform/win32/types.h"

// The host program is the print spooler's 64-bit host (its path ends in splwow64.exe, any case).
bool IsInSplwow64();

// Every character of :/\*?<>| and the double quote is replaced in place; null is ignored.
void ReplaceInvalidFileNameChars(WCHAR* text, WCHAR replacement);

// The characters a file name may not hold and the control codes 1..31 become "_", and the name
// is cut to its first 150 units.
CQV_WideString MakeValidFileName(CQV_WideString name);

// A path in the temporary folder (long form; empty when it cannot be had). With the time stamp:
// folder + prefix + local time "YYYYMMDD-HHMMSSmmm" + "." + extension ("tmp" when null), and no
// file is made. Without: the platform's new unique temporary file from the prefix, its
// extension replaced by the one given unless that is empty or "tmp" (the platform's file stays
// under its own name).
std::u16string MakeTempFilePath(const WCHAR* prefix, const WCHAR* extension, bool timeStamp);

// documents\Varne files\<product>\<subFolder>, each level made when missing; a "Temp" sub-folder
// made here is hidden. The product folder: 2 "Reader", 3 "VADU", 6 "ReaderPlus", else "Corvane".
// Empty when the folder does not exist afterwards.
std::u16string GetDrmFolder(int32_t appType, std::u16string subFolder);

// Adds to output, for every file of folder whose extension (the text after its last '.', at most
// 50 units) equals one of extensions exactly, its path relative to the first folder searched:
// relativePrefix, a backslash and the name (the name alone when the prefix is empty). With
// recursion, sub-folders are searched too, linked folders excepted (they may lead back up the
// tree). False when folder cannot be listed.
bool FindFilesByExtension(const std::u16string& folder, const std::vector<std::u16string>& extensions,
                          std::vector<std::u16string>& output, bool recursive, std::u16string relativePrefix);

// The file's bytes up to the first zero byte, decoded from UTF-8. False when it cannot be opened,
// measured or read, or is too large for one string.
bool ReadFileToString(CQV_WideString path, CQV_WideString& output);

// The text in the ANSI code page (null: empty).
std::string WideToAnsi(const WCHAR* text);
