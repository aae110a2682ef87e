/*
 * Turns an ini file into a table of section type names sorted by ID, and converts numbers between
 * text and integers for it and for the user. Both loading overloads go through one routine that
 * differs only in whether a bad key throws or becomes a warning. Parsing is layered: catalogue
 * keys and typed section types both end in ParseInt32, which sets the limits. Formatting is
 * layered the same way, with PutNum making the characters that the string versions collect.
 */
#include "Catalogue.h"

#include "Errors.h"
#include "IniFile.h"

#include <algorithm>
#include <cstring>

namespace strandel {

std::optional<int32_t> ParseInt32(std::string_view text)
{
    bool neg = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        neg = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("$") || text.starts_with("x") || text.starts_with("X")) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    // The limit is checked after each digit, so v is below 2^32 before the next multiplication and
    // 64 bits cannot overflow. Leading zeros cost nothing.
    uint64_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = v * uint64_t(base) + uint64_t(d);
        if (v > 0xFFFFFFFFull) return std::nullopt; // more than eight significant digits, or far too big
    }
    if (base == 10) {
        // The negative side reaches one further: "-2147483648" is read, "2147483648" is not.
        if (v > (neg ? 0x80000000ull : 0x7FFFFFFFull)) return std::nullopt;
        return int32_t(neg ? -int64_t(v) : int64_t(v));
    }
    // Hexadecimal input is a bit pattern, negated modulo 2^32: "$FFFFFFFF" gives -1, and "-$1"
    // gives the same bits.
    uint32_t bits = uint32_t(v);
    return int32_t(neg ? 0u - bits : bits);
}

std::optional<uint32_t> ParseHexDigits(std::string_view text)
{
    if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
    // With "$" already in front, a prefix in the text fails as a non-digit: "0x1F" is refused at
    // its "x". "80000000" comes back negative and is refused below.
    auto v = ParseInt32("$" + std::string(text));
    if (!v || *v < 0) return std::nullopt;
    return uint32_t(*v);
}

std::optional<uint32_t> ReadTypedSecType(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    // Digits without a prefix are decimal here, unlike in a catalogue key: "16" gives 16, where
    // the key "16" gives 22.
    auto v = ParseInt32(text);
    if (!v || *v < 0) return std::nullopt;
    return uint32_t(*v);
}

uint32_t ParseTypeKey(const std::string& key)
{
    bool digits = !key.empty();
    for (char c : key)
        digits = digits && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    // Digits are checked first, so that a failure of ParseHexDigits after this can only mean the
    // value is too big.
    if (!digits) throw EConvertError("'" + key + "' is not a valid hexadecimal section type in RW_Secs.ini");
    auto v = ParseHexDigits(key);
    if (!v) throw ERangeError("Section type '" + key + "' in RW_Secs.ini is out of range (2^31 or more)");
    return *v;
}

namespace {
void Load(TSecCatalogue& cat, const std::string& iniPath, std::vector<std::string>* warnings)
{
    TIniFile ini(iniPath);
    std::string set = ini.ReadString("Main", "Set", "SectionTypes");
    // A file without this entry keeps the name the catalogue has now, which may come from an
    // earlier load.
    std::string unknown = ini.ReadString("Main", "Unknown", cat.UnknownName);
    std::vector<TSecType> types;
    for (const std::string& key : ini.ReadSection(set)) {
        if (Trim(key).starts_with("#")) continue;
        uint32_t id;
        try {
            id = ParseTypeKey(key);
        } catch (const EStrandelError& e) {
            if (!warnings) throw;
            warnings->push_back(e.what());
            continue;
        }
        types.push_back({ id, Trim(ini.ReadString(set, key, "?")) });
    }
    // SecTypeName searches by halves and needs this order; a stable sort keeps the first listed of
    // equal IDs in front.
    std::stable_sort(types.begin(), types.end(), [](const TSecType& a, const TSecType& b) { return a.ID < b.ID; });
    cat.SecTypes = std::move(types);
    cat.UnknownName = std::move(unknown);
}
} // namespace

void TSecCatalogue::LoadSectionTypes(const std::string& iniPath) { Load(*this, iniPath, nullptr); }

void TSecCatalogue::LoadSectionTypes(const std::string& iniPath, std::vector<std::string>& warnings)
{
    Load(*this, iniPath, &warnings);
}

// The reference points into the catalogue, so a later load can invalidate it.
const std::string& TSecCatalogue::SecTypeName(uint32_t type) const
{
    // The table is sorted with equal IDs in file order, so the lower bound is the first match.
    auto it = std::lower_bound(SecTypes.begin(), SecTypes.end(), type, [](const TSecType& t, uint32_t v) { return t.ID < v; });
    return it != SecTypes.end() && it->ID == type ? it->Name : UnknownName;
}

char* PutNum(char* p, uint32_t value, bool decimal)
{
    // Made backwards in a buffer of its own and copied at once (captions and labels make millions).
    char buf[16];
    char* const e = buf + sizeof buf;
    char* b = e;
    if (decimal) {
        do {
            *--b = char('0' + value % 10);
            value /= 10;
        } while (value);
    } else {
        static const char digits[] = "0123456789ABCDEF";
        do {
            *--b = digits[value & 15];
            *--b = digits[value >> 4 & 15];
            value >>= 8;
        } while (value);
        // Whole bytes, but at least two digits: a leading zero only where it stands alone before them.
        if (*b == '0' && e - b > 2) ++b;
        *--b = 'x';
        *--b = '0';
    }
    std::memcpy(p, b, size_t(e - b));
    return p + (e - b);
}

void AppendNum(std::string& out, uint32_t value, bool decimal)
{
    // PutNum writes no terminating NUL, so the length comes from the end it returns.
    char buf[MaxNumChars];
    out.append(buf, size_t(PutNum(buf, value, decimal) - buf));
}

std::string GroupThousands(uint64_t value)
{
    std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: for 1234567 before the 2
        // (six left) and the 5 (three left). The test of i keeps "123" from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string ByteCount(uint64_t n) { return GroupThousands(n) + (n == 1 ? " byte" : " bytes"); }

std::string FormatNum(uint32_t value, bool decimal)
{
    std::string s;
    AppendNum(s, value, decimal);
    return s;
}

} // namespace strandel
