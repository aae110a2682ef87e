#include "Inspect.h"

namespace strandel {
void DecodeSkin(TInspector&) { }
void DecodeHAnim(TInspector&) { }
void DecodeUserData(TInspector&) { }
void DecodeBinMesh(TInspector&) { }
} // namespace strandel
