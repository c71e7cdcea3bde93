// What the page-content layer lends the font layer below it: parsing a Type 3 glyph's procedure
// into a form of page objects, that form's bounds, and destroying it and its cached bitmap.
#pragma once

// At start-up, with the other builders, on the start-up thread.
void RegisterPageContentServices();
