// A small ini file reader and writer: sections begun by "[Name]", lines "key=value".
//
// Keeps sections and keys in file order; names compare case-insensitively (ASCII); on read the first of
// two equal keys wins. Blanks around names and values are trimmed, one pair of double quotes around a
// value is removed, lines starting with ";" are comments and lines without "=" are skipped. Writing keeps
// the order of what was read and appends new keys at the end of their section. Text is kept byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace strandel {

class TIniFile {
public:
    TIniFile() = default;
    // Reads the file; a missing or unreadable file gives an empty ini.
    explicit TIniFile(std::string path);

    const std::string& FileName() const { return path_; }
    void Parse(const std::string& text);

    std::optional<std::string> Value(const std::string& section, const std::string& key) const;
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // An integer in decimal (or "0x"/"$" hexadecimal); anything else gives def.
    long long ReadInteger(const std::string& section, const std::string& key, long long def) const;
    // True when the value is a non-zero integer; a value that is not an integer gives def.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    // Key names of a section in file order, duplicates included.
    std::vector<std::string> ReadSection(const std::string& section) const;
    bool SectionExists(const std::string& section) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, long long value)
    {
        WriteString(section, key, std::to_string(value));
    }
    void WriteBool(const std::string& section, const std::string& key, bool value)
    {
        WriteString(section, key, value ? "1" : "0");
    }
    void EraseSection(const std::string& section);

    std::string Text() const;
    // Writes the whole file (CR LF line ends) safely (see WriteFileSafely).
    void UpdateFile() const;

private:
    struct Entry {
        std::string key, value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        std::unordered_map<std::string, size_t> first; // upper-cased key -> its first entry
    };
    const Section* Find(const std::string& name) const;
    Section& Add(const std::string& name);
    static void AddEntry(Section& s, std::string key, std::string value);
    void Reindex();
    std::string path_;
    std::vector<Section> sections_;
    std::unordered_map<std::string, size_t> index_; // upper-cased section name -> section
};

// ASCII case-insensitive equality.
bool SameText(std::string_view a, std::string_view b);
// Removes leading and trailing characters up to the blank (control characters and blanks).
std::string Trim(const std::string& s);
// ASCII lower case (names the games compare without case: textures, archive entries).
std::string Lower(std::string_view s);

} // namespace strandel
