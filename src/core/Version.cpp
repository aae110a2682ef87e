#include "Version.h"

#include <cstdio>

namespace strandel {

uint32_t LibIdToVersion(uint32_t stamp)
{
    uint32_t b = stamp >> 24;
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

std::optional<uint32_t> ParseHexStamp(const std::string& text)
{
    if (text.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = v * 16 + uint64_t(d);
        if (v >= 0x80000000u) return std::nullopt;
    }
    return uint32_t(v);
}

} // namespace strandel
