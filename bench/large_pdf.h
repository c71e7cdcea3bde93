// The generated large input of the document benchmarks, used when the real manual is absent:
// pages with a content stream, a font and a link annotation each, in one classic table
// (4 objects a page, so 5000 pages give 20,002 objects).
#pragma once

#include <cstdio>
#include <string>

inline std::string GenerateLargePdf(int pages) {
  std::string out = "%PDF-1.4\n";
  std::string xref;
  auto add = [&](int num, const std::string& body) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", out.size());
    xref += entry;
    out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
  };
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += std::to_string(3 + 4 * p) + " 0 R ";
  add(1, "<< /Type /Catalog /Pages 2 0 R >>");
  add(2, "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
  for (int p = 0; p < pages; ++p) {
    const int base = 3 + 4 * p;
    add(base, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(base + 1) +
                  " 0 R /Resources << /Font << /F1 " + std::to_string(base + 2) + " 0 R >> >> /Annots [" +
                  std::to_string(base + 3) + " 0 R] >>");
    const std::string content =
        "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p) + " of the benchmark) Tj ET";
    add(base + 1, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    add(base + 2, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    add(base + 3,
        "<< /Type /Annot /Subtype /Link /Rect [72 700 200 720] /Border [0 0 0] /A << /S /URI /URI "
        "(https://example.com/" +
            std::to_string(p) + ") >> >>");
  }
  const size_t at = out.size();
  const int count = 3 + 4 * pages;
  out += "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n" + xref;
  out += "trailer\n<< /Size " + std::to_string(count) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(at) +
         "\n%%EOF\n";
  return out;
}
