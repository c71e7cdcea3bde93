// Hands this library's colour spaces, patterns and ICC profiles to the document layer's page
// caches and the page module's stock spaces. Called once at start-up, before the PDF engine
// is started (StartPdfEngine), so that the page module it installs has them.
#pragma once

void RegisterColorBuilders();
