// Folder browsing of the shell stand-in: SHBrowseForFolderW shows nothing and answers as the
// common file dialogs do (platform/win32/common_dialogs.h: the handler, the preset reply or
// KTW_FILEDIALOG_REPLY; without them it is cancelled, as the dialog proposes no folder). The
// item list it gives back holds the chosen path; free it with CoTaskMemFree.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;
using BFFCALLBACK = int (*)(HWND window, UINT message, LPARAM lParam, LPARAM data);

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x0002;
constexpr UINT BIF_EDITBOX = 0x0010;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
constexpr int KTW_MAX_PATH = 260;

struct BROWSEINFOW {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPWSTR pszDisplayName;  // at least KTW_MAX_PATH units; gets the folder's name
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};

// Null when cancelled.
LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* info);
// Copies the path of the list into path (KTW_MAX_PATH units); FALSE for a list without one.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path);
