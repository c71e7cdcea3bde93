/*
 * Holds the add-in's English texts in two constant tables of id and text, and files both under one
 * module handle. Code elsewhere refers to a text by its number alone, so an id must keep its
 * meaning when the wording changes. Several texts carry a %s that their user fills in, and a new
 * wording has to keep the same placeholders. On platforms other than Windows, DllMain registers
 * the tables before it sets up localization.
 */
#include "addin/host/module_strings.h"

#include "platform/win32/module_resources.h"

namespace {

// The ids of this table and the next do not overlap, and a new text needs an id free in both,
// since they are registered for the same module. Order carries no meaning: the second table lists
// 309 to 312 ahead of 300. Equal texts under different ids, such as 360 and 361, are separate
// entries, so that one can change without the other.
const KTW_STRING_ENTRY kEnglishStrings[] = {
    {256, u"%s Add-in"}, {258, u"Varne Reader PDF Printer"}, {600, u"OK"}, {601, u"Cancel"}, {602, u"Yes"},
    {603, u"No"},
};

// The ribbon's texts and the messages of the create road.
const KTW_STRING_ENTRY kCreateRoadStrings[] = {
    {214, u"RMS Protection"},
    // The product name: captions ("%s Add-in") and the sign-in tip name it.
    {227, u"Varne PDF Rivider"},
    {231, u"Varne Software Inc."},
    {253, u"VARNE READER PDF"},
    {260, u"&Standard Redaction"},
    {261, u"&RMS Redaction"},
    {277, u"PDF Rivider was unable to save the file. Please save the file yourself and try again."},
    {309, u"Ostrel Info"},
    {310, u"Document Homepage"},
    {312, u"Open the homepage of this document"},
    {300, u"Create a PDF with marked objects completely removed from the document"},
    {301, u"Create a PDF with only RMS-approved users allowed to view redacted content"},
    {302, u"The RMS-protected redacted PDF could not be created, so no PDF was saved."},
    {303, u"Redaction"},
    {304, u"Mark for Redaction"},
    {305, u"Mark Area"},
    {306, u"Mark Selected Objects"},
    {307, u"Remove All Marks"},
    {308, u"Create Redacted PDF"},
    {331, u"Create PDF"},
    {333, u"Create and email"},
    {351, u"Convert the current document to PDF "},
    {353, u"Convert the current document to PDF and attach to an email"},
    {359, u"Failed to open document homepage."},
    {360, u"Sign In"},
    {361, u"Sign In"},
    {362,
     u"Sign in to a Varne Account to make sure that you can properly use OstrelPDF files. (OstrelPDF files "
     u"will be generated when you choose to automatically create them in %s)"},
    {363, u"View your Varne account information"},
    {364, u"Personal Homepage"},
    {365, u"Sign Out"},
    {367, u"Are you sure you want to sign out?"},
    {368, u"Sign Out"},
    {369, u"Failed to open personal homepage."},
    {371, u"This file already exist, do you want to replace it?"},
    {374, u"Preserve Document Properties"},
    {375, u"Convert the original document properties to PDF document properties"},
    {377, u"Signed In"},
    {379, u"Prompt for File Name"},
    {380, u"Customize the PDF file name during creation"},
    {381, u"Support PDF/A-1b Standard"},
    {382, u"Create PDF/A compliant file"},
    {383, u"View PDF Results"},
    {384, u"Immediately open PDF after creation"},
    {385, u"General Settings"},
    {386,
     u"Could not write to the file. It might be an invalid path, or the file is in use by another "
     u"application.\nDo you want to try another file?"},
    {387, u"Sorry, failed to launch your default email client software."},
    {388, u"Can't print blank excel document."},
    {390, u"Remove OstrelID"},
    {391, u"Remove the OstrelPDF ID from this file"},
    {392, u"Are you sure to remove the OstrelPDF ID?"},
    {396, u"Can't find %s."},
    {418,
     u"Your document needs to be saved before converting.\nDo you wish to save the document and continue?"},
    {452,
     u"An unexpected error occurred while printing the excel file. Please try again or choose another file."},
    {473, u"Missing %s."},
    {484, u"Varne PDF Rivider Version %s"},
    {802, u"Varne Reader PDF "},
    {823, u"Get save filename error!"},
    {853,
     u"Could not write to the file. It might be an invalid path, or the file is in use by another "
     u"application."},
    {930, u"Special Features"},
    {931, u"PDF2Word"},
    {932, u"Convert PDF file to Word"},
    {933, u"Translation"},
    {934, u"Provide professional translation services"},
};

}  // namespace

// Needs the same handle that later lookups pass, which is the instance DllMain received. The
// tables are static constants, so their entries and texts stay valid as long as the module is
// loaded.
void RegisterModuleStrings(HINSTANCE module) {
  // The division yields the number of entries, here 6, and follows the table when rows are added.
  // It works only on the array itself, not on a pointer to it.
  KtwRegisterStringTable(module, kEnglishStrings, sizeof(kEnglishStrings) / sizeof(kEnglishStrings[0]));
  // A second registration for the same handle adds the larger table to the first one.
  KtwRegisterStringTable(module, kCreateRoadStrings,
                         sizeof(kCreateRoadStrings) / sizeof(kCreateRoadStrings[0]));
}
