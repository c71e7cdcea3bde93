// Replays a drawing written with PDF's path, clip, colour and line-style operators through a
// device driver, so that one text gives both our render and, wrapped in a PDF page by
// drawing_pdf.py, mutool's. Operators: q Q cm, m l c v y h re, f F f* S s B B* b b* n, W W*, w J j
// M d, rg RG g G. Unknown words are skipped; a missing operand counts as 0. The fuzz target
// feeds it arbitrary text.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/graphics/device/render_device_driver.h"
#include "core/graphics/path_data.h"
#include "core/runtime/geometry.h"

class DrawingPlayer {
 public:
  // pageHeight: the page is drawn upside down onto the device, as PDF's y axis runs up; 0 keeps
  // the page's coordinates as device pixels.
  DrawingPlayer(IQV_RenderDeviceDriver* driver, float pageHeight) : m_pDriver(driver) {
    if (pageHeight != 0) m_Device = CQV_Matrix(1, 0, 0, -1, 0, pageHeight);
    m_States.push_back(State());
  }

  // Fill mode flags added to every path draw and clip (anti-aliasing, full cover, device-space
  // strokes), and the alpha flag word passed with every draw.
  void SetDrawFlags(uint32_t fillModeFlags, uint32_t alphaFlag) {
    m_FillModeFlags = fillModeFlags & ~kFillRuleMask;
    m_AlphaFlag = alphaFlag;
  }

  // Stops after maxOperators operators (the fuzz target bounds its work with it).
  void Play(const std::string& text, size_t maxOperators = SIZE_MAX) {
    size_t at = 0, operators = 0;
    while (at < text.size() && operators < maxOperators) {
      const char ch = text[at];
      if (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') {
        ++at;
        continue;
      }
      if (ch == '[' || ch == ']') {
        if (ch == '[') m_ArrayStart = m_Operands.size();
        ++at;
        continue;
      }
      size_t end = at;
      while (end < text.size() && text[end] != ' ' && text[end] != '\n' && text[end] != '\r' &&
             text[end] != '\t' && text[end] != '[' && text[end] != ']')
        ++end;
      const std::string word = text.substr(at, end - at);
      at = end;
      char* stop = nullptr;
      const float number = std::strtof(word.c_str(), &stop);
      if (stop && *stop == 0) {
        if (m_Operands.size() < 64) m_Operands.push_back(number);
        continue;
      }
      ++operators;
      Operator(word);
      m_Operands.clear();
      m_ArrayStart = SIZE_MAX;
    }
  }

 private:
  struct State {
    CQV_Matrix ctm;
    uint32_t fill = 0xFF000000;
    uint32_t stroke = 0xFF000000;
    float width = 1, miter = 10, phase = 0;
    int32_t cap = 0, join = 0;
    std::vector<float> dashes;
  };

  float Arg(size_t index) const {
    const size_t count = m_Operands.size();
    return index < count ? m_Operands[index] : 0.0f;
  }
  // The last n operands, so that extra ones before them do not shift the meaning.
  float Last(size_t n, size_t index) const {
    const size_t count = m_Operands.size();
    return count >= n ? m_Operands[count - n + index] : Arg(index);
  }
  // Channels are truncated as mupdf does (0.1 gives 25), so that flat areas match it exactly.
  // A style number (cap, join) as an integer 0 to 3; out of range or not a number gives 0.
  static int32_t SmallInt(float v) { return v >= 0 && v < 4 ? int32_t(v) : 0; }
  static uint32_t Rgb(float r, float g, float b) {
    auto channel = [](float v) { return uint32_t(!(v > 0) ? 0 : v >= 1 ? 255 : v * 255 + 0.001f); };
    return 0xFF000000 | channel(r) << 16 | channel(g) << 8 | channel(b);
  }
  void AddPoint(float x, float y, uint32_t flag) {
    const int32_t n = m_Path.GetPointCount();
    if (n >= 100000 || !m_Path.AddPointCount(1)) return;
    m_Path.SetPoint(n, x, y, flag);
    m_CurrentX = x, m_CurrentY = y;
  }
  void ClosePath() {
    const int32_t n = m_Path.GetPointCount();
    if (n == 0) return;
    CQV_PathPoint& last = m_Path.GetWritablePoints()[n - 1];
    last.m_Flag |= kPathCloseFigure;
  }
  void Paint(bool fill, bool evenOdd, bool stroke) {
    State& s = m_States.back();
    CQV_Matrix matrix = s.ctm;
    matrix.Concat(m_Device);
    if (m_ClipPending) {
      m_pDriver->ClipToFilledPath(&m_Path, &matrix,
                                  (m_ClipEvenOdd ? kFillRuleEvenOdd : kFillRuleWinding) | m_FillModeFlags);
      m_ClipPending = false;
    }
    if (fill || stroke) {
      CQV_GraphStateData graphState;
      graphState.m_LineWidth = s.width;
      graphState.m_LineCap = s.cap;
      graphState.m_LineJoin = s.join;
      graphState.m_MiterLimit = s.miter;
      graphState.m_DashPhase = s.phase;
      graphState.SetDashCount(int32_t(s.dashes.size()));
      for (size_t i = 0; i < s.dashes.size() && graphState.m_pDashArray; ++i)
        graphState.m_pDashArray[i] = s.dashes[i];
      const uint32_t fillMode = fill ? (evenOdd ? kFillRuleEvenOdd : kFillRuleWinding) : kFillRuleNone;
      m_pDriver->DrawPath(&m_Path, &matrix, stroke ? &graphState : nullptr, s.fill, s.stroke, fillMode, 0,
                          nullptr, kBlendTypeNormal);
    }
    m_Path.SetPointCount(0);
  }
  void Operator(const std::string& op) {
    State& s = m_States.back();
    if (op == "q") {
      if (m_States.size() < 256) {
        m_States.push_back(s);
        m_pDriver->SaveClipState();
        ++m_Saved;
      }
    } else if (op == "Q") {
      if (m_Saved > 0) {
        m_States.pop_back();
        m_pDriver->RestoreClipState(false);
        --m_Saved;
      }
    } else if (op == "cm") {
      s.ctm.Concat(CQV_Matrix(Last(6, 0), Last(6, 1), Last(6, 2), Last(6, 3), Last(6, 4), Last(6, 5)), true);
    } else if (op == "m") {
      AddPoint(Last(2, 0), Last(2, 1), kPathMoveTo);
    } else if (op == "l") {
      AddPoint(Last(2, 0), Last(2, 1), kPathLineTo);
    } else if (op == "c") {
      AddPoint(Last(6, 0), Last(6, 1), kPathBezierTo);
      AddPoint(Last(6, 2), Last(6, 3), kPathBezierTo);
      AddPoint(Last(6, 4), Last(6, 5), kPathBezierTo);
    } else if (op == "v") {
      const float x = m_CurrentX, y = m_CurrentY;
      AddPoint(x, y, kPathBezierTo);
      AddPoint(Last(4, 0), Last(4, 1), kPathBezierTo);
      AddPoint(Last(4, 2), Last(4, 3), kPathBezierTo);
    } else if (op == "y") {
      AddPoint(Last(4, 0), Last(4, 1), kPathBezierTo);
      AddPoint(Last(4, 2), Last(4, 3), kPathBezierTo);
      AddPoint(Last(4, 2), Last(4, 3), kPathBezierTo);
    } else if (op == "h") {
      ClosePath();
    } else if (op == "re") {
      const float x = Last(4, 0), y = Last(4, 1);
      if (m_Path.GetPointCount() < 100000) m_Path.AppendRect(x, y, x + Last(4, 2), y + Last(4, 3));
    } else if (op == "f" || op == "F") {
      Paint(true, false, false);
    } else if (op == "f*") {
      Paint(true, true, false);
    } else if (op == "S") {
      Paint(false, false, true);
    } else if (op == "s") {
      ClosePath();
      Paint(false, false, true);
    } else if (op == "B" || op == "B*") {
      Paint(true, op == "B*", true);
    } else if (op == "b" || op == "b*") {
      ClosePath();
      Paint(true, op == "b*", true);
    } else if (op == "n") {
      Paint(false, false, false);
    } else if (op == "W" || op == "W*") {
      m_ClipPending = true;
      m_ClipEvenOdd = op == "W*";
    } else if (op == "w") {
      s.width = Last(1, 0);
    } else if (op == "J") {
      s.cap = SmallInt(Last(1, 0));
      if (s.cap > 2) s.cap = 0;
    } else if (op == "j") {
      s.join = SmallInt(Last(1, 0));
      if (s.join > 2) s.join = 0;
    } else if (op == "M") {
      s.miter = Last(1, 0);
    } else if (op == "d") {
      const size_t start = m_ArrayStart < m_Operands.size() ? m_ArrayStart : m_Operands.size();
      s.dashes.assign(m_Operands.begin() + long(start), m_Operands.end());
      if (!s.dashes.empty() && m_ArrayStart != SIZE_MAX) {
        s.phase = s.dashes.back();
        s.dashes.pop_back();
      }
    } else if (op == "rg") {
      s.fill = Rgb(Last(3, 0), Last(3, 1), Last(3, 2));
    } else if (op == "RG") {
      s.stroke = Rgb(Last(3, 0), Last(3, 1), Last(3, 2));
    } else if (op == "g") {
      s.fill = Rgb(Last(1, 0), Last(1, 0), Last(1, 0));
    } else if (op == "G") {
      s.stroke = Rgb(Last(1, 0), Last(1, 0), Last(1, 0));
    }
  }

  IQV_RenderDeviceDriver* m_pDriver;
  CQV_Matrix m_Device;
  std::vector<State> m_States;
  std::vector<float> m_Operands;
  size_t m_ArrayStart = SIZE_MAX;
  int32_t m_Saved = 0;
  CQV_PathData m_Path;
  float m_CurrentX = 0, m_CurrentY = 0;
  bool m_ClipPending = false;
  bool m_ClipEvenOdd = false;
  uint32_t m_FillModeFlags = 0;
  uint32_t m_AlphaFlag = 0;
};
