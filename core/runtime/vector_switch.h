// The one switch over every vector (SIMD) path of the engine: KTW_FORCE_SCALAR=1 in the
// environment sends each of them to its scalar reference, to compare against or to rule the
// vector forms out.
#pragma once

// Read at every call, so a test can flip it; a hot caller keeps the answer itself.
bool CoreScalarForced();
