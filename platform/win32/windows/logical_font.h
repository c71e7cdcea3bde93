// The fields of a logical font (LOGFONTA or LOGFONTW) from CreateFont's arguments, which the
// SDK's CreateFont sets the same way; the face name is the caller's to copy.
#pragma once

#include <cstring>

#include "platform/win32/types.h"

template <typename LogFont>
LogFont KtwLogicalFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                       DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                       DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily) {
  LogFont logFont;
  std::memset(&logFont, 0, sizeof logFont);
  logFont.lfHeight = height;
  logFont.lfWidth = width;
  logFont.lfEscapement = escapement;
  logFont.lfOrientation = orientation;
  logFont.lfWeight = weight;
  logFont.lfItalic = static_cast<BYTE>(italic);
  logFont.lfUnderline = static_cast<BYTE>(underline);
  logFont.lfStrikeOut = static_cast<BYTE>(strikeOut);
  logFont.lfCharSet = static_cast<BYTE>(charSet);
  logFont.lfOutPrecision = static_cast<BYTE>(outPrecision);
  logFont.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  logFont.lfQuality = static_cast<BYTE>(quality);
  logFont.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  return logFont;
}
