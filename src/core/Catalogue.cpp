#include "Catalogue.h"

#include "Errors.h"
#include "IniFile.h"

#include <algorithm>

namespace strandel {

uint32_t ParseTypeKey(const std::string& key)
{
    uint64_t v = 0;
    bool any = false;
    for (char c : key) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else throw EConvertError("'" + key + "' is not a valid hexadecimal section type in RW_Secs.ini");
        any = true;
        v = v * 16 + uint64_t(d);
        if (v >= 0x80000000u) throw ERangeError("Section type '" + key + "' in RW_Secs.ini is out of range (2^31 or more)");
    }
    if (!any) throw EConvertError("'" + key + "' is not a valid hexadecimal section type in RW_Secs.ini");
    return uint32_t(v);
}

namespace {
void Load(TSecCatalogue& cat, const std::string& iniPath, std::vector<std::string>* warnings)
{
    TIniFile ini(iniPath);
    std::string set = ini.ReadString("Main", "Set", "SectionTypes");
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

const std::string& TSecCatalogue::SecTypeName(uint32_t type) const
{
    // The table is sorted with equal IDs in file order, so the lower bound is the first match.
    auto it = std::lower_bound(SecTypes.begin(), SecTypes.end(), type, [](const TSecType& t, uint32_t v) { return t.ID < v; });
    return it != SecTypes.end() && it->ID == type ? it->Name : UnknownName;
}

void AppendNum(std::string& out, uint32_t value, bool decimal)
{
    char buf[16];
    char* e = buf + sizeof buf;
    char* p = e;
    if (decimal) {
        do {
            *--p = char('0' + value % 10);
            value /= 10;
        } while (value);
    } else {
        static const char digits[] = "0123456789ABCDEF";
        int n = 0;
        do {
            *--p = digits[value & 15];
            value >>= 4;
            ++n;
        } while (value || n < 2);
        out += "0x";
    }
    out.append(p, size_t(e - p));
}

std::string GroupThousands(uint64_t value)
{
    std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string FormatNum(uint32_t value, bool decimal)
{
    std::string s;
    AppendNum(s, value, decimal);
    return s;
}

} // namespace strandel
