/*
 * Sets system colours and the high-contrast flags, then checks what the dialog helpers report, and
 * checks the size that FitComboDropHeight gives a real combo box. Outside Windows the fixture
 * resets the emulated system parameters after each test; on Windows it saves and restores the four
 * colours the tests change. Expected values are therefore fixed numbers only where the defaults
 * are known.
 */
#include "services/util/dialog_colors.h"

#include <gtest/gtest.h>

#include <iterator>

#include "platform/win32/controls.h"
#include "platform/win32/gdi.h"
#include "platform/win32/system_info.h"
#include "platform/win32/window_system.h"

namespace {

// SetSysColors takes parallel arrays, so the addresses of the two parameters serve as arrays of
// one element.
void SetColor(int index, COLORREF colour) {
  SetSysColors(1, &index, &colour);
}

#ifndef _WIN32
void SetHighContrastFlags(DWORD flags) {
  HIGHCONTRASTW contrast = {sizeof contrast, flags, nullptr};
  SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof contrast, &contrast, 0);
}
#endif

class DialogColors : public ::testing::Test {
 protected:
#ifdef _WIN32
  // Windows' colours belong to the whole session: put back the ones the cases change.
  static constexpr int kChanged[] = {COLOR_HIGHLIGHTTEXT, COLOR_HIGHLIGHT, COLOR_INFOTEXT, COLOR_INFOBK};
  // Must read the colours before a test changes them; TearDown puts them back in one call, in the
  // same order as kChanged.
  void SetUp() override {
    for (size_t i = 0; i < std::size(kChanged); ++i) saved_[i] = GetSysColor(kChanged[i]);
  }
  void TearDown() override {
    SetSysColors(static_cast<int>(std::size(kChanged)), kChanged, saved_);
  }
  COLORREF saved_[std::size(kChanged)] = {};
#else
  void TearDown() override {
    KtwResetSystemParameters();
  }
#endif
};

}  // namespace

TEST_F(DialogColors, PairsStoreTextThenBackgroundAndReturnTheLast) {
  // All twelve colour parts differ, so a swapped pair or a mixed-up channel cannot pass unnoticed.
  SetColor(COLOR_HIGHLIGHTTEXT, RGB(1, 2, 3));
  SetColor(COLOR_HIGHLIGHT, RGB(4, 5, 6));
  SetColor(COLOR_INFOTEXT, RGB(7, 8, 9));
  SetColor(COLOR_INFOBK, RGB(10, 11, 12));
  COLORREF text = 0, background = 0;
  EXPECT_EQ(GetHighlightColors(&text, &background), RGB(4, 5, 6));
  EXPECT_EQ(text, RGB(1, 2, 3));
  EXPECT_EQ(background, RGB(4, 5, 6));
  // Either part of a pair may be left out: with a null background pointer the background is still
  // returned.
  EXPECT_EQ(GetTooltipColors(&text, nullptr), RGB(10, 11, 12));
  EXPECT_EQ(text, RGB(7, 8, 9));
#ifdef _WIN32
  // The session's own colours are not known in advance here, so the helpers are compared with
  // GetSysColor.
  EXPECT_EQ(GetWindowColor(nullptr), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(GetButtonColors(&text, nullptr), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(text, GetSysColor(COLOR_BTNTEXT));
#else
  // The stand-in starts from the Windows defaults.
  KtwResetSystemParameters();
  EXPECT_EQ(GetWindowColor(nullptr), RGB(255, 255, 255));
  EXPECT_EQ(GetButtonColors(&text, nullptr), RGB(240, 240, 240));
  EXPECT_EQ(text, RGB(0, 0, 0));
#endif
}

// The on bit decides; the rest of the word only says which hot keys are offered, so a word
// other than Windows' usual 127 still means high contrast when the on bit is set.
TEST_F(DialogColors, HighContrastFollowsTheOnBit) {
#ifdef _WIN32
  GTEST_SKIP() << "it sets high contrast, which on Windows changes it for the whole session, and makes it "
                  "unreadable through a hook of the stand-in";
#else
  EXPECT_FALSE(IsHighContrastOn());  // Windows' word while off: 126
  // The on bit is the lowest one: 127 is 126 + 1, so these two words differ in that bit alone. The
  // bare bit without the others must also count as on.
  const struct {
    DWORD flags;
    bool on;
  } cases[] = {{127, true},
               {126, false},
               {HCF_HIGHCONTRASTON, true},
               {HCF_HIGHCONTRASTON | HCF_AVAILABLE, true},
               {0, false}};
  for (const auto& c : cases) {
    SetHighContrastFlags(c.flags);
    EXPECT_EQ(IsHighContrastOn(), c.on) << c.flags;
  }
  // High contrast is switched on first, so the false below can only come from the setting being
  // unreadable.
  SetHighContrastFlags(127);
  KtwSetHighContrastReadable(false);
  EXPECT_FALSE(IsHighContrastOn());
#endif
}

TEST_F(DialogColors, ComboDropHeightFitsTheItemsAndKeepsThePlace) {
  HWND combo =
      CreateWindowExW(0, u"ComboBox", u"", WS_POPUP, 30, 40, 120, 24, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(combo, nullptr) << GetLastError();
  RECT client = {};
  // Taken before the call below, because the expected width and height are worked out from the
  // size the box had then.
  ASSERT_TRUE(GetClientRect(combo, &client));
  const int item = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(item, 0);
  ASSERT_TRUE(FitComboDropHeight(combo, 5));
  RECT placed = {};
  ASSERT_TRUE(GetWindowRect(combo, &placed));
  // A popup without a parent is placed in screen coordinates, so the 30 and 40 given at creation
  // can be compared with GetWindowRect directly.
  EXPECT_EQ(placed.left, 30);
  EXPECT_EQ(placed.top, 40);
  EXPECT_EQ(placed.right - placed.left, client.right - client.left);
  // Room for five items, the closed box and four edges. With items of 16, a client height of 20
  // and edges of 2 this would be 80 + 20 + 8 = 108.
  EXPECT_EQ(placed.bottom - placed.top,
            item * 5 + (client.bottom - client.top) + 4 * GetSystemMetrics(SM_CYEDGE));
  DestroyWindow(combo);
  EXPECT_FALSE(FitComboDropHeight(nullptr, 5));
}
