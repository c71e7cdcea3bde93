// Shared by the platform/office tests: small workbooks made with Python's zipfile, and a sink
// that records the events it is given.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"

// A fresh folder for one test.
inline std::string OfficeTestFolder(const std::string& name) {
  std::string folder = std::string(::testing::TempDir()) + "ktw_office_" + name;
  std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
  return folder;
}

// Writes an .xlsx with the given worksheets (the first holds a value; a name "chart:X" makes a chart
// sheet X) and custom XML items.
inline void MakeWorkbook(const std::string& path, const std::vector<std::string>& sheets,
                         const std::vector<std::string>& items = {}) {
  std::string script = path + ".py";
  std::ofstream py(script);
  py << "import zipfile,sys\nsheets="
     << "[";
  for (const auto& s : sheets) py << "'" << s << "',";
  py << "]\nitems=[";
  for (const auto& i : items) py << "'''" << i << "''',";
  py << R"(]
ns='http://schemas.openxmlformats.org/'
ct='<Types xmlns="'+ns+'package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
wb='<workbook xmlns="'+ns+'spreadsheetml/2006/main" xmlns:r="'+ns+'officeDocument/2006/relationships"><sheets>'
rels='<Relationships xmlns="'+ns+'package/2006/relationships">'
with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:
  for i,s in enumerate(sheets,1):
    if s.startswith('chart:'):
      s=s[6:]
      ct+='<Override PartName="/xl/chartsheets/sheet%d.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml"/>'%i
      wb+='<sheet name="%s" sheetId="%d" r:id="rId%d"/>'%(s,i,i)
      rels+='<Relationship Id="rId%d" Type="'%i+ns+'officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet%d.xml"/>'%i
      z.writestr('xl/chartsheets/sheet%d.xml'%i,'<chartsheet xmlns="'+ns+'spreadsheetml/2006/main"/>')
      continue
    ct+='<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'%i
    wb+='<sheet name="%s" sheetId="%d" r:id="rId%d"/>'%(s,i,i)
    rels+='<Relationship Id="rId%d" Type="'%i+ns+'officeDocument/2006/relationships/worksheet" Target="worksheets/sheet%d.xml"/>'%i
    data='<row r="1"><c r="A1"><v>1</v></c></row>' if i==1 else ''
    z.writestr('xl/worksheets/sheet%d.xml'%i,'<worksheet xmlns="'+ns+'spreadsheetml/2006/main"><sheetData>'+data+'</sheetData></worksheet>')
  for i,x in enumerate(items,1):
    rels+='<Relationship Id="rIdc%d" Type="'%i+ns+'officeDocument/2006/relationships/customXml" Target="../customXml/item%d.xml"/>'%i
    z.writestr('customXml/item%d.xml'%i,x)
  z.writestr('[Content_Types].xml',ct+'</Types>')
  z.writestr('_rels/.rels','<Relationships xmlns="'+ns+'package/2006/relationships"><Relationship Id="rId1" Type="'+ns+'officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
  z.writestr('xl/workbook.xml',wb+'</sheets></workbook>')
  z.writestr('xl/_rels/workbook.xml.rels',rels+'</Relationships>')
  z.writestr('docProps/core.xml','<cp:coreProperties xmlns:cp="'+ns+'package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Budget</dc:title><dc:creator>Ann</dc:creator></cp:coreProperties>')
)";
  py.close();
  int rc = std::system(("/usr/bin/python3 '" + script + "' '" + path + "'").c_str());
  ASSERT_EQ(rc, 0) << "making a workbook needs python3 (apt-get install python3)";
}

// Runs a command and returns what it printed (stdout and stderr).
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int rc = pclose(pipe);
  if (status) *status = rc;
  return out;
}

// Rewrites the .xlsx at path with its entries edited by editLines: Python statements over
// `items`, a dict of every entry's name to its bytes, which is written back whole (entries
// stored) once they have run.
inline void EditWorkbookEntries(const std::string& path, const std::string& editLines) {
  const std::string script = path + ".edit.py";
  std::ofstream(script) << R"(import zipfile,sys
src=zipfile.ZipFile(sys.argv[1]); items={n:src.read(n) for n in src.namelist()}; src.close()
)" << editLines << R"(
with zipfile.ZipFile(sys.argv[1],'w') as z:
  for n,b in items.items(): z.writestr(n,b)
)";
  int status = -1;
  const std::string output = RunCommand("/usr/bin/python3 '" + script + "' '" + path + "'", &status);
  ASSERT_EQ(status, 0) << "editing a workbook needs python3 (apt-get install python3): " << output;
}

// An event sink that records the DISPIDs it receives, tagged with its own name.
class RecordingSink final : public IDispatch {
 public:
  RecordingSink(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
  STDMETHOD(QueryInterface)(REFIID, void** ppv) override {
    *ppv = static_cast<IDispatch*>(this);
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return 2; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(GetTypeInfoCount)(UINT* c) override {
    *c = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT*, EXCEPINFO*, UINT*) override {
    std::string entry = m_name + ":" + std::to_string(id);
    // The first argument names the workbook when it is one.
    if (dp && dp->cArgs > 0 && dp->rgvarg[dp->cArgs - 1].vt == VT_DISPATCH) {
      IDispatch* object = dp->rgvarg[dp->cArgs - 1].pdispVal;
      VARIANT name;
      VariantInit(&name);
      DISPPARAMS none = {nullptr, nullptr, 0, 0};
      if (object &&
          SUCCEEDED(
              object->Invoke(0x6E, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &name, nullptr, nullptr)) &&
          name.vt == VT_BSTR) {
        for (const OLECHAR* p = name.bstrVal; *p; ++p)
          entry += (p == name.bstrVal ? ":" : "") + std::string(1, char(*p));
      }
      VariantClear(&name);
    }
    if (cancelSave && id == 0x623 && dp->cArgs == 3 && dp->rgvarg[0].vt == (VT_BOOL | VT_BYREF))
      *dp->rgvarg[0].pboolVal = VARIANT_TRUE;
    m_log->push_back(entry);
    return S_OK;
  }
  bool cancelSave = false;

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
};

// GoogleTest has its own on Windows.
#ifndef ASSERT_HRESULT_SUCCEEDED
#define ASSERT_HRESULT_SUCCEEDED(expr) ASSERT_GE(static_cast<long>(expr), 0L)
#define EXPECT_HRESULT_SUCCEEDED(expr) EXPECT_GE(static_cast<long>(expr), 0L)
#endif
