// Helpers shared by the XML reader and writer tests: a compact dump of a tree, in-memory file
// faces, and the outside oracles (xmllint, Python's ElementTree).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/runtime/stream.h"
#include "core/runtime/wide_string.h"
#include "core/runtime/xml_element.h"

namespace xmltest {

// Copies by length, so zero bytes inside the view survive.
inline std::string Bytes(const CQV_ByteStringView& view) {
  return std::string(view.GetChars(), static_cast<size_t>(view.GetLength()));
}

inline std::string Bytes(const CQV_ByteString& text) {
  return Bytes(text.AsView());
}

// UTF-16 as printable ASCII: units outside 0x20..0x7E appear as \uXXXX.
inline std::string Escaped(const CQV_WideStringView& text) {
  std::string out;
  for (int32_t i = 0; i < text.GetLength(); ++i) {
    WCHAR unit = text[i];
    if (unit >= 0x20 && unit < 0x7F && unit != '\\') {
      out += static_cast<char>(unit);
    } else {
      // Room for the backslash, the u, four hex digits and the terminator, seven bytes for a
      // 16-bit unit.
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", unsigned{unit});
      out += code;
    }
  }
  return out;
}

// tag[attr=value,...](child,...) with texts in single quotes and gaps as _; "null" for none.
inline std::string Dump(const CXML_Element* element) {
  // Lets a failed parse be compared as a string like any other result.
  if (!element) return "null";
  std::string out = Bytes(element->GetTag(true));
  // An element without attributes gets no brackets, and one without children no parentheses, so an
  // empty <r/> is plain "r".
  if (element->CountAttributes() > 0) {
    out += '[';
    for (int32_t i = 0; i < element->CountAttributes(); ++i) {
      const CXML_AttrItem* item = element->GetAttributeAt(i);
      if (i) out += ',';
      // Name and prefix are stored apart. The colon is added only when there is a prefix, giving
      // "p:x" or just "x".
      if (item->m_Prefix.m_Length)
        out += Bytes(CQV_ByteStringView(item->m_Prefix.m_pText, item->m_Prefix.m_Length)) + ":";
      out += Bytes(CQV_ByteStringView(item->m_Name.m_pText, item->m_Name.m_Length));
      out += '=';
      out += Escaped(CQV_WideStringView(item->m_Value.m_pText, item->m_Value.m_Length));
    }
    out += ']';
  }
  if (element->ChildCount() > 0) {
    out += '(';
    for (int32_t i = 0; i < element->ChildCount(); ++i) {
      if (i) out += ',';
      switch (element->GetChildKind(i)) {
        case CXML_Element::Element:
          // Recurses once per nesting level, so the stack use grows with the depth of the tree.
          out += Dump(element->GetChildElement(i));
          break;
        case CXML_Element::Content:
          out += "'" + Escaped(element->GetChildText(i)) + "'";
          break;
        // A child of another kind still takes its place in the list, so the positions of its
        // siblings stay readable.
        default:
          out += '_';
      }
    }
    out += ')';
  }
  return out;
}

// Takes ownership of the tree. The dump is a separate string and outlives it, and a null element
// is fine because deleting null does nothing.
inline std::string DumpAndDelete(CXML_Element* element) {
  std::string out = Dump(element);
  delete element;
  return out;
}

inline std::string ParseDump(const std::string& text, bool keepWhitespace = false) {
  return DumpAndDelete(CXML_Element::Parse(text.data(), text.size(), keepWhitespace));
}

// A read-only file over bytes held in memory; optionally refuses reads at or after an offset.
class MemoryFileRead : public IQV_FileRead {
 public:
  // The default of -1 turns the failure off. An offset of 0 would refuse every read.
  explicit MemoryFileRead(std::string bytes, int64_t failFrom = -1)
      : m_Bytes(std::move(bytes)), m_FailFrom(failFrom) {}
  // Does nothing, because the tests keep these objects on the stack.
  void Release() override {}
  int32_t IsEOF() override { return m_Position >= GetSize(); }
  int64_t GetPosition() override { return m_Position; }
  // Sequential reads deliver nothing and the position stays at 0; only ReadBlockAt hands out
  // bytes.
  uint64_t ReadBlock(void*, uint64_t) override { return 0; }
  int64_t GetSize() override { return static_cast<int64_t>(m_Bytes.size()); }
  int32_t SetRange(int64_t, int64_t) override { return 0; }
  void ClearRange() override {}
  int32_t ReadBlockAt(void* buffer, int64_t offset, uint64_t size) override {
    // Counted before the checks, so refused reads are included.
    ++m_Reads;
    // Only the start of the read is compared. With a limit of 32768 the first block, 0 to 32767,
    // succeeds and the next one fails.
    if (m_FailFrom >= 0 && offset >= m_FailFrom) return 0;
    // There are no short reads: a request past the end fails as a whole, so the caller must size
    // its last block exactly.
    if (offset < 0 || offset + static_cast<int64_t>(size) > GetSize()) return 0;
    std::copy_n(m_Bytes.data() + offset, size, static_cast<char*>(buffer));
    return 1;
  }
  int m_Reads = 0;

 private:
  std::string m_Bytes;
  int64_t m_FailFrom;
  int64_t m_Position = 0;
};

// Collects what is written, one entry per WriteBlock call.
class MemoryFileWrite : public IQV_FileWrite {
 public:
  void Release() override {}
  int32_t WriteBlock(const void* buffer, uint64_t size) override {
    // Copies the bytes, so the writer may reuse its buffer straight after the call.
    m_Blocks.emplace_back(static_cast<const char*>(buffer), size);
    return 1;
  }
  int32_t Flush() override { return 1; }
  int64_t GetSize() override {
    int64_t total = 0;
    for (const auto& block : m_Blocks) total += static_cast<int64_t>(block.size());
    return total;
  }
  // Writing at an offset is refused, so the blocks joined in order are the whole output.
  int32_t WriteBlockAt(const void*, int64_t, uint64_t) override { return 0; }
  std::string All() const {
    std::string all;
    for (const auto& block : m_Blocks) all += block;
    return all;
  }
  std::vector<std::string> m_Blocks;
};

// The process id separates test programs running at once; within one process the name alone tells
// files apart. Process 123 and "lenient.xml" give /tmp/ktw_xml_123_lenient.xml when TMPDIR is
// unset or empty.
inline std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/ktw_xml_" + std::to_string(::getpid()) + "_" + name;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are on disk before a
  // command opens the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

inline bool ToolPresent(const char* tool) {
  std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Runs a shell command, returning its exit status and standard output.
inline int RunCommand(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  // Called after the output has been read to its end. It waits for the command and returns a wait
  // status, not an exit code.
  int status = ::pclose(pipe);
  if (output) *output = text;
  // A command ended by a signal has no exit code and gives -1, the same as one that could not be
  // started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// xmllint's verdict on the bytes as a whole document; a message when it is not installed.
inline ::testing::AssertionResult WellFormed(const std::string& bytes, const std::string& name) {
  // A missing tool is a failure, not a skip, so the check cannot silently drop out.
  if (!ToolPresent("xmllint"))
    return ::testing::AssertionFailure() << "xmllint is missing: install libxml2-utils";
  std::string path = TempPath(name);
  WriteFile(path, bytes);
  std::string output;
  // xmllint reports on standard error, which popen does not capture unless it is redirected.
  int status = RunCommand("xmllint --noout '" + path + "' 2>&1", &output);
  // Removed before the verdict is examined, so neither outcome leaves the file behind.
  std::remove(path.c_str());
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "xmllint rejects " << name << ":\n" << output << "\n" << bytes;
}

// Python's ElementTree view of a document: namespaces resolved, attributes sorted, texts stripped
// and whitespace-only texts dropped, one line per element.
inline std::string ElementTreeView(const std::string& bytes, const std::string& name) {
  const char* python = "/usr/bin/python3";
  std::string script = TempPath(name + ".py");
  std::string data = TempPath(name + ".xml");
  WriteFile(data, bytes);
  // ElementTree stores text after a child as that child's tail, so the script prints it after the
  // child, at the child's indent. For <r>a<b/>c</r> the lines are r with 'a', then b with '', then
  // tail 'c'.
  WriteFile(script,
            "import sys, xml.etree.ElementTree as ET\n"
            "def walk(e, depth):\n"
            "    t = (e.text or '').strip()\n"
            "    print('  ' * depth + e.tag, sorted(e.attrib.items()), repr(t))\n"
            "    for c in e:\n"
            "        walk(c, depth + 1)\n"
            "        tail = (c.tail or '').strip()\n"
            "        if tail: print('  ' * (depth + 1) + 'tail', repr(tail))\n"
            "walk(ET.parse(sys.argv[1]).getroot(), 0)\n");
  std::string output;
  int status = RunCommand(std::string(python) + " '" + script + "' '" + data + "' 2>&1", &output);
  std::remove(script.c_str());
  std::remove(data.c_str());
  // The error text is returned in place of the view, so a comparison with an expected view fails
  // and shows the cause.
  if (status != 0) return "python3 failed (install python3 at /usr/bin/python3): " + output;
  return output;
}

}  // namespace xmltest
