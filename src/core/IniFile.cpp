/*
 * Turns ini text into sections held in file order, and back into text. Parse fills sections_
 * through Add and AddEntry, which also record positions in hash maps keyed by upper-cased names;
 * lookups go through Find and Value to those maps. Changes stay in memory until UpdateFile writes
 * Text() to path_. Because the maps hold positions, not pointers, they survive growth of the
 * vectors but not an erase.
 */
#include "IniFile.h"

#include "Catalogue.h"
#include "Errors.h"
#include "FileUtil.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace strandel {

// Folds a-z to A-Z by value ('a', 97, becomes 65); other bytes must match exactly. Upper folds the
// same way, so EraseSection and index_ agree on which names are equal.
bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

namespace {
std::string Upper(const std::string& s)
{
    std::string u = s;
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return u;
}
} // namespace

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

TIniFile::TIniFile(std::string path)
    : path_(std::move(path))
{
    // Binary mode leaves line ends as they are: Parse splits at LF and Trim drops the CR. If
    // opening fails, path_ is already set for a later UpdateFile.
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    std::ostringstream ss;
    ss << in.rdbuf();
    Parse(ss.str());
}

void TIniFile::Parse(const std::string& text)
{
    sections_.clear();
    index_.clear();
    Section* cur = nullptr;
    size_t pos = 0;
    // The last line needs no LF: nl then becomes text.size(), and pos goes one past it, which ends
    // the loop.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = Trim(text.substr(pos, nl - pos));
        pos = nl + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            std::string name = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            auto it = index_.find(Upper(name));
            // A repeated header continues the earlier section. cur stays valid because within this
            // loop only Add grows sections_, and cur is set anew right then.
            cur = it != index_.end() ? &sections_[it->second] : &Add(name);
            continue;
        }
        size_t eq = line.find('=');
        if (!cur || eq == std::string::npos) continue;
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        // The size test keeps a lone quote from counting as both ends. Quotes come off after
        // trimming, so blanks inside them stay.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (!key.empty()) AddEntry(*cur, std::move(key), std::move(value));
    }
}

TIniFile::Section& TIniFile::Add(const std::string& name)
{
    index_.emplace(Upper(name), sections_.size());
    sections_.push_back({ name, {}, {} });
    return sections_.back();
}

void TIniFile::AddEntry(Section& s, std::string key, std::string value)
{
    // emplace leaves an existing key alone: after x=1 and X=2, first still maps X to entry 0 and
    // Value gives 1. This must precede push_back, while entries.size() is the new entry's position
    // and key is not yet moved from.
    s.first.emplace(Upper(key), s.entries.size());
    s.entries.push_back({ std::move(key), std::move(value) });
}

void TIniFile::Reindex()
{
    index_.clear();
    for (size_t i = 0; i < sections_.size(); ++i) index_.emplace(Upper(sections_[i].name), i);
}

const TIniFile::Section* TIniFile::Find(const std::string& name) const
{
    auto it = index_.find(Upper(name));
    return it == index_.end() ? nullptr : &sections_[it->second];
}

bool TIniFile::SectionExists(const std::string& section) const { return Find(section) != nullptr; }

std::optional<std::string> TIniFile::Value(const std::string& section, const std::string& key) const
{
    if (const Section* s = Find(section))
        if (auto it = s->first.find(Upper(key)); it != s->first.end()) return s->entries[it->second].value;
    return std::nullopt;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    auto v = Value(section, key);
    return v ? *v : def;
}

long long TIniFile::ReadInteger(const std::string& section, const std::string& key, long long def) const
{
    auto v = Value(section, key);
    if (!v) return def;
    auto n = ParseInt32(*v);
    return n ? *n : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    long long v = ReadInteger(section, key, def ? 1 : 0);
    return v != 0;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const
{
    std::vector<std::string> keys;
    if (const Section* s = Find(section))
        for (const auto& e : s->entries) keys.push_back(e.key);
    return keys;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    Section* s = const_cast<Section*>(Find(section));
    if (!s) s = &Add(section);
    // Among duplicates this changes the first entry, the one Value reads.
    if (auto it = s->first.find(Upper(key)); it != s->first.end()) {
        s->entries[it->second].value = value;
        return;
    }
    AddEntry(*s, key, value);
}

void TIniFile::EraseSection(const std::string& section)
{
    for (auto it = sections_.begin(); it != sections_.end(); ++it)
        if (SameText(it->name, section)) {
            sections_.erase(it);
            // Erasing moves later sections down: with three sections, erasing number 1 makes
            // number 2 the new 1, while index_ would still say 2.
            Reindex();
            return;
        }
}

// A blank line separates sections: A with x=1, then an empty B, gives [A], x=1, a blank line and
// [B].
std::string TIniFile::Text() const
{
    std::string out;
    bool first = true;
    for (const auto& s : sections_) {
        if (!first) out += "\r\n";
        first = false;
        out += "[" + s.name + "]\r\n";
        for (const auto& e : s.entries) out += e.key + "=" + e.value + "\r\n";
    }
    return out;
}

void TIniFile::UpdateFile() const { WriteFileSafely(path_, Text()); }

} // namespace strandel
