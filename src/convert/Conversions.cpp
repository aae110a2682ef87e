// The conversion table. Each conversion defines its entry beside its code; this file only lists them.
#include "Conversions.h"

namespace strandel {

extern const TConversion DffToRW34Conversion;      // FrameNames.cpp
extern const TConversion TxdToXboxConversion;      // TxdXbox.cpp
extern const TConversion TxdToPcConversion;        // TxdPc.cpp
extern const TConversion UserDataFramesConversion; // FrameNames.cpp

std::span<const TConversion* const> Conversions()
{
    static const TConversion* const all[] = { &DffToRW34Conversion, &TxdToXboxConversion, &TxdToPcConversion, &UserDataFramesConversion };
    return all;
}

const TConversion* FindConversion(std::string_view name)
{
    for (const TConversion* c : Conversions())
        if (name == c->Name) return c;
    return nullptr;
}

} // namespace strandel
