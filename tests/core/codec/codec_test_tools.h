// Helpers shared by the codec tests: outside tools run as oracles, temporary files, and
// buffers owned by the core allocator.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/runtime/memory_manager.h"
#include "testing/test_files.h"

inline Bytes ToBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

inline Bytes TakeCoreBuffer(uint8_t* data, uint32_t size) {
  Bytes bytes(data, data + size);
  CoreMemFree(data);
  return bytes;
}

// Runs a shell command and returns its standard output; *status gets the exit status.
inline Bytes RunCommand(const std::string& command, int* status) {
  Bytes output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    *status = -1;
    return output;
  }
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    output.insert(output.end(), buffer, buffer + count);
  *status = pclose(pipe);
  return output;
}

// Fails the test with an install hint when a tool is missing.
inline bool RequireTool(const std::string& tool, const std::string& package) {
  int status = 0;
  RunCommand("command -v " + tool + " >/dev/null 2>&1", &status);
  if (status != 0)
    ADD_FAILURE() << tool << " is missing: install " << package << " (apt-get install " << package << ")";
  return status == 0;
}

// Debian's Python with its standard modules.
inline const char* Python() {
  return "/usr/bin/python3";
}

// A minimal valid PDF whose objects 3, 4, ... are the given streams (dictionary entries,
// data), for asking qpdf to decode them.
struct PdfStream {
  std::string entries;
  Bytes data;
};

inline Bytes MakePdfWithStreams(const std::vector<PdfStream>& streams) {
  std::string out = "%PDF-1.5\n";
  std::vector<size_t> offsets;
  auto add = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  // The catalog refers to every stream so that rewriting tools keep them.
  std::string refs;
  for (size_t i = 0; i < streams.size(); ++i) refs += std::to_string(i + 3) + " 0 R ";
  add("<< /Type /Catalog /Pages 2 0 R /Streams [" + refs + "] >>");
  add("<< /Type /Pages /Kids [] /Count 0 >>");
  for (const PdfStream& stream : streams) {
    add("<< /Length " + std::to_string(stream.data.size()) + " " + stream.entries + " >>\nstream\n" +
        std::string(stream.data.begin(), stream.data.end()) + "\nendstream");
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t offset : offsets) {
    std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return ToBytes(out);
}

// qpdf's decoding of object number in the file.
inline Bytes QpdfFilteredStream(const std::string& file, int object, int* status) {
  return RunCommand("qpdf --show-object=" + std::to_string(object) + " --filtered-stream-data " + file,
                    status);
}
