/*
 * Unpacks version stamps by shifts and masks into a packed number or dotted text, and writes and
 * reads stamps as hexadecimal.
 */
#include "Version.h"

#include "Catalogue.h"

#include <cstdio>

namespace strandel {

uint32_t LibIdToVersion(uint32_t stamp)
{
    uint32_t b = stamp >> 24;
    // An old plain stamp such as 0x310 has no upper bits set, so it gives 0x30000.
    return ((b >> 6) + 3) * 0x10000 + ((b >> 2) & 0xF) * 0x1000 + (b & 3) * 0x100 + ((stamp >> 16) & 0xFF);
}

std::string VersionText(uint32_t stamp)
{
    uint32_t b = stamp >> 24;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%X.%X.%X", (b >> 6) + 3, (b >> 2) & 0xF, b & 3, (stamp >> 16) & 0xFF);
    return buf;
}

std::string Hex8(uint32_t value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.8X", value);
    return buf;
}

std::optional<uint32_t> ParseHexStamp(const std::string& text) { return ParseHexDigits(text); }

} // namespace strandel
