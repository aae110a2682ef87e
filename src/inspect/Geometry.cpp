#include "Inspect.h"

namespace strandel {
void DecodeGeometryStruct(TInspector&) { }
} // namespace strandel
