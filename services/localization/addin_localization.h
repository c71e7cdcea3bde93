// The add-in's messages and the start of its localization: every message the add-in shows
// takes its text from the current UI language and goes through the localization service, whose
// message box translates the button captions.
#pragma once

#include <string>

#include "platform/win32/types.h"
#include "platform/win32/window_types.h"
#include "services/localization/localization.h"

// The UI language whose boxes are right-aligned and read right to left.
constexpr int32_t kRightToLeftLanguageId = 49002;

// Called by the module entry on process attach with AddinAppType; returns 1.
int InitAddinLocalization(int32_t appType, HINSTANCE module);

// String entries 0..4, the default caption and the button captions from the current language;
// false without the localization service or its language.
bool SetProductTexts(int32_t appType);

// Null texts count as empty; an empty caption is the default caption.
int LocalizedMessageBox(HWND owner, const WCHAR* text, const WCHAR* caption, UINT flags);
int MessageBoxById(HWND owner, UINT stringId, UINT flags);

// A WH_CALLWNDPROC hook on the current thread that lays out new windows right to left until the
// first notification reaches the active window. 1 when installed.
int InstallRtlLayoutHook();
LRESULT RtlLayoutHook(int code, WPARAM wParam, LPARAM lParam);

// The service and language object the add-in holds (null before InitAddinLocalization).
Localization::CLocalization* GetAddinLocalization();
Localization::ILanguage* GetAddinLanguage();
// The add-in language's string of the id; empty before the language is loaded.
std::u16string LanguageText(int32_t id);

// "%s" of the caption pattern filled with the product name, at most 199 units. A pattern from
// a language file is outside input: only a single string conversion is filled in; a pattern
// with any other conversion is shown as it stands instead of driving the formatter.
std::u16string FormatDefaultCaption(const std::u16string& pattern, const std::u16string& productName);
