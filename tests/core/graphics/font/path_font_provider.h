// A font-file provider over a list of paths (or the files of a folder, in name order), that
// counts how often a file was opened.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/graphics/font/scanned_face.h"
#include "core/runtime/file_stream.h"

class PathFontProvider : public IQV_FontFileProvider {
 public:
  explicit PathFontProvider(std::vector<std::string> paths) : m_Paths(std::move(paths)) {}

  static PathFontProvider Folder(const std::string& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return PathFontProvider(paths);
  }

  int32_t CountFontFiles() override { return static_cast<int32_t>(m_Paths.size()); }
  IQV_FileRead* OpenFontFile(int32_t index) override {
    ++m_Opened;
    if (index < 0 || index >= CountFontFiles()) return nullptr;
    return CreateFileRead(m_Paths[index].c_str());
  }

  std::vector<std::string> m_Paths;
  int m_Opened = 0;
};
