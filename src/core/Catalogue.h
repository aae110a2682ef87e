// The section type catalogue (RW_Secs.ini) and the rules by which section numbers become text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace strandel {

struct TSecType {
    uint32_t ID = 0;
    std::string Name;
};

class TSecCatalogue {
public:
    // Sorted by ID; equal IDs in the order the file lists them.
    std::vector<TSecType> SecTypes;
    std::string UnknownName = "UNKNOWN";

    // Rebuilds the catalogue from an ini file. A missing file gives an empty list. A key that is not a
    // hexadecimal number below 2^31 throws EConvertError or ERangeError naming the key, and the
    // catalogue stays as it was (the new one is built aside and swapped in at the end).
    void LoadSectionTypes(const std::string& iniPath);
    // The same, but a bad key is skipped and described in warnings: the catalogue is what could be read.
    void LoadSectionTypes(const std::string& iniPath, std::vector<std::string>& warnings);
    // Name of the first entry with this ID; UnknownName when there is none.
    const std::string& SecTypeName(uint32_t type) const;
};

// Decimal digits, or "0x" and at least two upper-case hexadecimal digits.
std::string FormatNum(uint32_t value, bool decimal);
// Appends FormatNum(value, decimal) to out.
void AppendNum(std::string& out, uint32_t value, bool decimal);
// Writes FormatNum(value, decimal) at p (room for MaxNumChars); returns the end.
constexpr size_t MaxNumChars = 12;
char* PutNum(char* p, uint32_t value, bool decimal);
// Reads a signed 32-bit integer as the settings, the catalogue, the version input and the type chooser
// write them: an optional "+" or "-", then decimal digits within the signed 32-bit range, or hexadecimal
// digits (either case) after "$", "0x", "0X", "x" or "X", up to eight significant ones filling all 32 bits
// (eight digits with the top bit set read as a negative number). Nothing may come before or after.
std::optional<int32_t> ParseInt32(std::string_view text);
// Hexadecimal digits alone (no prefix, no sign) with a value from 0 to 0x7FFFFFFF.
std::optional<uint32_t> ParseHexDigits(std::string_view text);

// The section type typed into the type chooser: blanks and control characters around it are dropped, then
// the text is read by ParseInt32 ("0x" counts as "$"); a negative value is no type. 0 to 0x7FFFFFFF.
std::optional<uint32_t> ReadTypedSecType(std::string_view text);

// Decimal digits in groups of three: 1234567 gives "1,234,567".
std::string GroupThousands(uint64_t value);
// "1 byte", "2,048 bytes".
std::string ByteCount(uint64_t n);
// What the user is told of bytes kept as they are: " is kept as it is" for one, else " are kept as they are".
inline const char* KeptAsTheyAre(uint64_t n) { return n == 1 ? " is kept as it is" : " are kept as they are"; }
// Reads a key of the catalogue: hexadecimal digits only, value below 2^31.
uint32_t ParseTypeKey(const std::string& key);

} // namespace strandel
