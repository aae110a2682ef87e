// Version stamps. A RenderWare library ID stamp packs major-3 (bits 30-31), minor (26-29), revision
// (24-25) and build (16-23); the low 16 bits are not interpreted. Old files carry a plain version such as
// 0x310 whose upper half is 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace strandel {

constexpr uint32_t StampRW33 = 0x0C02FFFF;
constexpr uint32_t StampRW34 = 0x1003FFFF;
constexpr uint32_t StampRW35 = 0x1400FFFF;
constexpr uint32_t StampRW36 = 0x1803FFFF;
constexpr uint32_t StampOld310 = 0x310;

// Packed versions as LibIdToVersion gives them.
constexpr uint32_t VersionRW33 = 0x33000; // RW 3.3: skins hold their inverse bone matrices

// Packed version whose hexadecimal digits read major, minor, revision, build: 0x1003FFFF gives 0x34003.
uint32_t LibIdToVersion(uint32_t stamp);
// "3.4.0.3": major in decimal, the rest in upper-case hexadecimal.
std::string VersionText(uint32_t stamp);
// The stamp as 8 upper-case hexadecimal digits.
std::string Hex8(uint32_t value);
// Reads hexadecimal digits only (no prefix, no blanks) with a value below 0x80000000.
std::optional<uint32_t> ParseHexStamp(const std::string& text);

} // namespace strandel
