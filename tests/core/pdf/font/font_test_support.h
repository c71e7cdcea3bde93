// Helpers of the font tests: the engine up (the data file's entries inflate through its Flate
// module) and a CMap registry of the test's own reading the data file made by the build.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/pdf/document/engine_startup.h"
#include "core/pdf/font/cmap_registry.h"

class FixedDataSource : public IRIRE_CJKDataSource {
 public:
  explicit FixedDataSource(std::string path) : m_Path(std::move(path)) {}
  CQV_ByteString GetDataFilePath() override { return CQV_ByteString(m_Path.c_str()); }
  int32_t RequestDataModule() override {
    ++requests;
    return grant ? 1 : 0;
  }
  int requests = 0;
  bool grant = false;

 private:
  std::string m_Path;
};

class FontEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartPdfEngine());
    registry = new RIRE_CMapRegistry;
    registry->SetDataSource(&source);
  }
  void TearDown() override {
    delete registry;
    StopPdfEngine();
  }
  FixedDataSource source{KTW_CJK_DATA_FILE};
  RIRE_CMapRegistry* registry = nullptr;
};
