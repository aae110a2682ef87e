// Decoders of the small fixed-layout structures of models and texture dictionaries, and of string and
// frame name sections.
#include "Inspect.h"

namespace strandel {
void DecodeString(TInspector&) { }
void DecodeFrameName(TInspector&) { }
void DecodeTextureStruct(TInspector&) { }
void DecodeMaterialStruct(TInspector&) { }
void DecodeMaterialListStruct(TInspector&) { }
void DecodeFrameListStruct(TInspector&) { }
void DecodeClumpStruct(TInspector&) { }
void DecodeAtomicStruct(TInspector&) { }
void DecodeTextureNativeStruct(TInspector&) { }
void DecodeTexDictStruct(TInspector&) { }
void DecodeGeometryListStruct(TInspector&) { }
} // namespace strandel
