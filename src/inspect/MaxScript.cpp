#include "Inspect.h"

namespace strandel {
void GenerateMaxScript(TInspector&) { }
} // namespace strandel
