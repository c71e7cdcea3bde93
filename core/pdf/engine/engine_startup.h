// The one place that starts and stops the PDF engine of the process: the builders of the colour,
// image and font layers handed to the page caches, the codec module set, the graphics root, which
// holds the same codec set, and the module manager with its page and render modules. It sits
// above those layers so that each of them stays below the others' names.
#pragma once

struct CCodec_ModuleSet;

// True when the engine is up (also when it was already). A second start while the engine is up
// does nothing. Call it on the start-up thread.
bool StartPdfEngine();
// Destroys the codec set, then the module manager, then the graphics root; each only when
// present. The last document must be closed before.
void StopPdfEngine();
// The codec set made by StartPdfEngine, or null while the engine is down.
CCodec_ModuleSet* GetEngineCodecModules();
