// Identity scripts at the head of the open action chain: building, recognising, removing,
// cycles in the chain, and what the script does when run (node as the script engine).
#include <gtest/gtest.h>

#include <string>

#include "core/pdf/document/ostrel_info.h"
#include "core/pdf/document/pdf_action.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"
#include "tests/core/pdf/document/security_test_support.h"

namespace {

// Extra objects should be numbered from 4: inserting into a map leaves existing keys alone, so one
// numbered 1 to 3 would be silently ignored.
std::string PdfWith(const std::string& catalogExtra, const std::map<int, std::string>& extra = {}) {
  std::map<int, std::string> objects = {{1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>"},
                                        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}};
  objects.insert(extra.begin(), extra.end());
  return BuildTestPdf(objects, "/Root 1 0 R");
}

RIRE_Dictionary* OpenAction(RIRE_Document* document) {
  return document->GetCatalog()->GetDict("OpenAction");
}

std::string ScriptOf(RIRE_Dictionary* action) {
  const CQV_ByteString text = RIRE_ActionHandle(action).GetJavaScript().UTF8Encode();
  return std::string(text.c_str(), text.GetLength());
}

TEST(IdentityScript, DocumentWithoutOpenActionGetsOneActionOnce) {
  TestOpenedPdf opened(PdfWith(""));
  ASSERT_EQ(opened.Result(), kParseSuccess);
  RIRE_Document* document = opened.Document();
  RIRE_OstrelInfo info(document);
  // Two requests are registered, but they must end up in one action: the count returned is 1 and
  // that action's script has both calls.
  info.AddScriptRequest(kIdentityScriptUpdate, "https://svc/update");
  info.AddScriptRequest(kIdentityScriptReceive, "https://svc/get?x=1");
  EXPECT_EQ(info.AddIdentityScripts(), 1);
  RIRE_Dictionary* action = OpenAction(document);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(RIRE_ActionHandle(action).GetActionType(), kActionJavaScript);
  EXPECT_FALSE(action->HasKey("Next"));
  const std::string script = ScriptOf(action);
  // An address without a query gets a "?" at the end, so parameters can follow directly; the one
  // that already has "?x=1" is written as it is.
  EXPECT_NE(script.find("OPDFUpdataVarne(\"https://svc/update?\");\n"), std::string::npos) << script;
  EXPECT_NE(script.find("OPDFReceiveVarne(\"https://svc/get?x=1\");\n"), std::string::npos) << script;
  EXPECT_EQ(info.IsIdentityScriptAction(action), 1);

  const uint32_t number = action->GetObjNum();
  // Adding again must find the calls already in place: the open action keeps its object number
  // instead of a second script being put in front.
  EXPECT_EQ(info.AddIdentityScripts(), 1);
  EXPECT_EQ(OpenAction(document)->GetObjNum(), number);
}

TEST(IdentityScript, DestinationArrayMovesIntoGoToActionAfterScript) {
  TestOpenedPdf opened(PdfWith("/OpenAction [3 0 R /Fit]"));
  ASSERT_EQ(opened.Result(), kParseSuccess);
  RIRE_OstrelInfo info(opened.Document());
  info.AddScriptRequest(kIdentityScriptUpdate, "https://svc/u");
  ASSERT_EQ(info.AddIdentityScripts(), 1);
  RIRE_ActionHandle head(OpenAction(opened.Document()));
  ASSERT_EQ(head.GetActionType(), kActionJavaScript);
  // A destination array isn't an action and can't be chained, so it is wrapped in a GoTo action
  // under D, and that action follows the script. The page still opens where it did before.
  ASSERT_EQ(head.CountSubActions(), 1);
  RIRE_ActionHandle go = head.GetSubAction(0);
  EXPECT_EQ(go.GetActionType(), kActionGoTo);
  RIRE_Array* destination = go.GetDict()->GetArray("D");
  ASSERT_NE(destination, nullptr);
  EXPECT_EQ(destination->GetCount(), 2);
  EXPECT_EQ(destination->GetString(1), "Fit");
}

TEST(IdentityScript, RemovingLeavesEmptyScriptBeforeEarlierActionOrDropsOpenAction) {
  TestOpenedPdf earlier(PdfWith("/OpenAction 4 0 R", {{4, "<< /S /Named /N /NextPage >>"}}));
  ASSERT_EQ(earlier.Result(), kParseSuccess);
  RIRE_OstrelInfo info(earlier.Document());
  info.AddScriptRequest(kIdentityScriptUpdate, "https://svc/u");
  info.SetID(kOstrelDocID, "d");
  // No call to AddIdentityScripts is needed here; writing the info puts the requested scripts in
  // as well.
  info.WriteToDocument(1);
  RIRE_ActionHandle head(OpenAction(earlier.Document()));
  EXPECT_EQ(head.GetSubAction(0).GetDict()->GetObjNum(), 4u);
  info.RemoveFromDocument(kOstrelDocID);
  RIRE_ActionHandle after(OpenAction(earlier.Document()));
  EXPECT_EQ(after.GetActionType(), kActionJavaScript);
  // The head of the chain stays as a script action without a script, so that action 4 behind it is
  // still reached under its old number.
  EXPECT_FALSE(after.GetDict()->HasKey("JS"));
  EXPECT_EQ(after.GetSubAction(0).GetDict()->GetObjNum(), 4u);

  TestOpenedPdf bare(PdfWith(""));
  ASSERT_EQ(bare.Result(), kParseSuccess);
  RIRE_OstrelInfo other(bare.Document());
  other.AddScriptRequest(kIdentityScriptReceive, "https://svc/r");
  other.AddIdentityScripts();
  ASSERT_NE(OpenAction(bare.Document()), nullptr);
  other.RemoveIdentityScripts();
  // With no earlier action there is nothing to keep, so the whole entry goes and not just the
  // script.
  EXPECT_FALSE(bare.Document()->GetCatalog()->HasKey("OpenAction"));
}

TEST(IdentityScript, DirectEarlierActionStaysInChain) {
  // The earlier action is written directly in the catalog and has no number to refer to, so it
  // must be carried over into the chain before its entry is replaced.
  TestOpenedPdf opened(PdfWith("/OpenAction << /S /Named /N /FirstPage >>"));
  ASSERT_EQ(opened.Result(), kParseSuccess);
  RIRE_OstrelInfo info(opened.Document());
  info.AddScriptRequest(kIdentityScriptUpdate, "https://svc/u");
  info.AddIdentityScripts();
  RIRE_ActionHandle next = RIRE_ActionHandle(OpenAction(opened.Document())).GetSubAction(0);
  ASSERT_FALSE(next.IsNull());
  EXPECT_EQ(next.GetDict()->GetString("N"), "FirstPage");
}

TEST(IdentityScript, ArrayOpenActionAtTopIsNotSearchedForRemoval) {
  // The action in the array has both markers and would be a candidate for removal; only its place
  // in a top-level array keeps it.
  TestOpenedPdf opened(
      PdfWith("/OpenAction [4 0 R]", {{4, "<< /S /JavaScript /JS (oPDF:cDocID oPDF:cVersionID) >>"}}));
  ASSERT_EQ(opened.Result(), kParseSuccess);
  RIRE_OstrelInfo info(opened.Document());
  info.RemoveIdentityScripts();
  RIRE_Array* open = opened.Document()->GetCatalog()->GetArray("OpenAction");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->GetCount(), 1);
}

TEST(IdentityScript, CyclicNextChainsTerminate) {
  // 4 -> 5 -> 4 and a self loop at 6 inside an array.
  TestOpenedPdf opened(
      PdfWith("/OpenAction 4 0 R", {{4, "<< /S /JavaScript /JS (oPDF:cDocID oPDF:cVersionID) /Next 5 0 R >>"},
                                    {5, "<< /S /Named /N /NextPage /Next [4 0 R 6 0 R] >>"},
                                    {6, "<< /S /Named /N /PrevPage /Next 6 0 R >>"}}));
  ASSERT_EQ(opened.Result(), kParseSuccess);
  RIRE_OstrelInfo info(opened.Document());
  // The address looked for occurs nowhere, so no early match can end the search: it has to go
  // round both cycles and still stop with 0.
  EXPECT_EQ(info.ChainHasIdentityCall(OpenAction(opened.Document()), kIdentityScriptUpdate, "\"absent?\""),
            0);
  info.AddScriptRequest(kIdentityScriptUpdate, "https://svc/u");
  EXPECT_EQ(info.AddIdentityScripts(), 1);
  info.RemoveIdentityScripts();
  // The chain had other actions before the script was added, so removing the scripts must not take
  // the open action away.
  EXPECT_NE(OpenAction(opened.Document()), nullptr);
}

TEST(IdentityScript, RecognisesExistingCallsByMarkersAndQuotedAddress) {
  TestOpenedPdf opened(
      PdfWith("/OpenAction 4 0 R",
              {{4, "<< /S /JavaScript /JS (var a = /oPDF:cVersionID/; go\\(\"https://svc/u?\"\\);) >>"}}));
  ASSERT_EQ(opened.Result(), kParseSuccess);
  RIRE_OstrelInfo info(opened.Document());
  RIRE_Dictionary* action = OpenAction(opened.Document());
  // The marker and the address in quotes are enough for either kind of script, and the function
  // name isn't compared. Another address or the unknown kind 3 gives 0.
  EXPECT_EQ(info.ActionHasIdentityCall(action, kIdentityScriptUpdate, "\"https://svc/u?\""), 1);
  EXPECT_EQ(info.ActionHasIdentityCall(action, kIdentityScriptReceive, "\"https://svc/u?\""), 1);
  EXPECT_EQ(info.ActionHasIdentityCall(action, kIdentityScriptReceive, "\"https://other?\""), 0);
  EXPECT_EQ(info.ActionHasIdentityCall(action, 3, "\"https://svc/u?\""), 0);
  // A script may contain an identity call without counting as an identity script itself, so
  // removal can tell a foreign script from its own.
  EXPECT_EQ(info.IsIdentityScriptAction(action), 0);
  // Already present: the open action stays as it was.
  info.AddScriptRequest(kIdentityScriptReceive, "https://svc/u");
  info.AddIdentityScripts();
  EXPECT_EQ(OpenAction(opened.Document())->GetObjNum(), 4u);
}

// Runs the script in node with a stand-in document and gives the submitted URLs, one a line.
std::string RunScript(const std::string& script, const std::string& metadata) {
  TestTempFolder folder;
  WriteTestFile(folder.File("script.js"), script);
  WriteTestFile(folder.File("meta.xml"), metadata);
  // The context offers just the three names the script needs from a viewer. submitForm prints
  // instead of sending, and any other viewer object, such as app, is undefined, so using it ends
  // node with an error that the exit code shows.
  WriteTestFile(folder.File("run.js"),
                "const fs = require('fs'); const vm = require('vm');\n"
                "const context = { metadata: fs.readFileSync(process.argv[3], 'utf8'),\n"
                "  XMLData: { parse: (text) => ({ saveXML: () => text }) },\n"
                "  submitForm: (o) => console.log(o.cURL + ' ' + JSON.stringify(o.aFields)) };\n"
                "vm.runInNewContext(fs.readFileSync(process.argv[2], 'utf8'), context);\n");
  int code = 0;
  // Error output is joined to the result, so a script error appears in the failure message and
  // can't pass for an empty result.
  const std::string out = RunTestCommand("node '" + folder.File("run.js") + "' '" + folder.File("script.js") +
                                             "' '" + folder.File("meta.xml") + "' 2>&1",
                                         &code);
  EXPECT_EQ(code, 0) << out;
  return out;
}

TEST(IdentityScript, ScriptSubmitsIdentifiersAndKeepsHostileAddressInert) {
  REQUIRE_TEST_TOOL("node", "nodejs");
  TestOpenedPdf opened(PdfWith(""));
  ASSERT_EQ(opened.Result(), kParseSuccess);
  RIRE_OstrelInfo info(opened.Document());
  // The address holds a closing quote, a further call and a final backslash. Put into the script
  // unescaped, it would end the string early and run the rest as code.
  const char hostile[] = "https://svc/u\");app.launchURL(\"https://evil/\\";
  info.AddScriptRequest(kIdentityScriptUpdate, hostile);
  info.AddScriptRequest(kIdentityScriptReceive, "https://svc/r?k=v&");
  info.AddIdentityScripts();
  const std::string script = ScriptOf(OpenAction(opened.Document()));
  const std::string metadata =
      "<rdf:Description x oPDF:cDocID=\"/cDocID/a b&c\" oPDF:cVersionID=\"/cVersionID/v=1\"/>";
  const std::string out = RunScript(script, metadata);
  // Getting the address back unchanged shows that it stayed one string. The update call sends both
  // identifiers and the receive call only the document's. They are percent-encoded, so
  // "/cVersionID/v=1" becomes "%2FcVersionID%2Fv%3D1". An address ending in "&" gets no further
  // separator.
  EXPECT_EQ(out, std::string(hostile) +
                     "?versionId=%2FcVersionID%2Fv%3D1&documentId=%2FcDocID%2Fa%20b%26c [\"varne\"]\n"
                     "https://svc/r?k=v&documentId=%2FcDocID%2Fa%20b%26c [\"varne\"]\n");
  // Without both identifiers nothing is submitted.
  EXPECT_EQ(RunScript(script, "<rdf:Description oPDF:cDocID=\"/cDocID/a\"/>"), "");
}

}  // namespace
