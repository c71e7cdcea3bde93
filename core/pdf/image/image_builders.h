// Hands this library's image records to the document layer's page caches. Called once at
// start-up, before the PDF engine is started (StartPdfEngine).
#pragma once

void RegisterImageBuilders();
