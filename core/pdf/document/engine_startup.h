// The one place that starts and stops the PDF engine of the process: the codec module set, the
// module manager with its page and render modules, and (once the graphics engine exists) the
// graphics engine's module, which receives the same codec set.
#pragma once

struct CCodec_ModuleSet;

// True when the engine is up (also when it was already). A second start while the engine is up
// does nothing.
bool StartPdfEngine();
// Destroys the codec set, then the module manager, then the graphics engine's module; each only
// when present. The last document must be closed before.
void StopPdfEngine();
// The codec set made by StartPdfEngine, or null while the engine is down.
CCodec_ModuleSet* GetEngineCodecModules();
