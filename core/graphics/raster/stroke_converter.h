// Vertex sources that run another source's figures one by one through a generator: the stroke
// converter (a CQV_Stroker) and the dash converter (a CQV_Dasher). A source offers
// Rewind(pathId) and NextVertex(&x, &y) returning the command, as CQV_VertexStorage does.
#pragma once

#include <cstdint>

#include "core/graphics/raster/dasher.h"
#include "core/graphics/raster/stroker.h"
#include "core/graphics/raster/vertex_storage.h"

template <class Generator, class Source>
class CQV_GeneratorConverter {
 public:
  explicit CQV_GeneratorConverter(Source& source) : m_pSource(&source) {}

  Generator& GetGenerator() { return m_Generator; }

  void Rewind(uint32_t pathId) {
    m_pSource->Rewind(pathId);
    m_Status = kInitial;
  }

  uint32_t NextVertex(float* x, float* y) {
    for (;;) {
      if (m_Status == kInitial) {
        m_LastCmd = m_pSource->NextVertex(&m_StartX, &m_StartY);
        m_Status = kAccumulate;
      }
      if (m_Status == kAccumulate) {
        if ((m_LastCmd & 0x7F) == kPathCmdStop) {
          // A generator may have vertices left over for after the last figure.
          if constexpr (requires { m_Generator.FinishVertex(x, y); }) return m_Generator.FinishVertex(x, y);
          return kPathCmdStop;
        }
        m_Generator.RemoveAll();
        m_Generator.AddVertex(m_StartX, m_StartY, kPathCmdMoveTo);
        for (;;) {
          float vx, vy;
          const uint32_t cmd = m_pSource->NextVertex(&vx, &vy);
          if (IsVertexCommand(cmd)) {
            m_LastCmd = cmd;
            if ((cmd & 0x7F) == kPathCmdMoveTo) {
              m_StartX = vx;
              m_StartY = vy;
              break;
            }
            m_Generator.AddVertex(vx, vy, cmd);
          } else if ((cmd & 0x7F) == kPathCmdStop) {
            m_LastCmd = kPathCmdStop;
            break;
          } else if (IsEndPolyCommand(cmd)) {
            m_Generator.AddVertex(vx, vy, cmd);
            break;
          }
        }
        m_Generator.Rewind(0);
        m_Status = kGenerate;
      }
      const uint32_t cmd = m_Generator.NextVertex(x, y);
      if ((cmd & 0x7F) != kPathCmdStop) return cmd;
      m_Status = kAccumulate;
    }
  }

 private:
  enum Status { kInitial, kAccumulate, kGenerate };

  Source* m_pSource;
  Generator m_Generator;
  Status m_Status = kInitial;
  uint32_t m_LastCmd = kPathCmdStop;
  float m_StartX = 0;
  float m_StartY = 0;
};

using CQV_DashConverter = CQV_GeneratorConverter<CQV_Dasher, CQV_VertexStorage>;
template <class Source>
using CQV_StrokeConverter = CQV_GeneratorConverter<CQV_Stroker, Source>;
