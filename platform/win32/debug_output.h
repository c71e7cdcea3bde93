// OutputDebugString of the Windows stand-in: the texts are kept in an in-process list that tests
// read, and also written to stderr (one line each) when the environment has KTW_DEBUG_OUTPUT=1.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

void OutputDebugStringW(LPCWSTR text);
// The narrow text is in the ANSI code page.
void OutputDebugStringA(LPCSTR text);

std::vector<std::u16string> KtwDebugOutput();
void KtwClearDebugOutput();
