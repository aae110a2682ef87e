// The text round trip: a dump's JSON lines, edited by hand or by a script, read back as value edits.
//
// Each line of a dump is one section: its index, path, type and rows (key and value, as the display shows
// them). A row whose value differs from what the section decodes to now is an edit of that row's field;
// every other row is left alone, so an unchanged dump writes nothing and the file keeps its bytes. Every
// line is checked before anything is written: a section that is not the one dumped, a read-only row that
// differs, a value out of range or a line that is not a dump's stops the whole apply with one error.
#include "Values.h"

#include "Decode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace strandel {

namespace {

using nlohmann::json;

struct TApplyError {
    std::string Text;
};

[[noreturn]] void Fail(size_t line, const std::string& text)
{
    throw TApplyError { "line " + std::to_string(line) + ": " + text };
}

// One line parsed as JSON, refusing a key that an object holds twice (the parser would keep the last one
// and hide the other).
json ParseLine(std::string_view text, size_t line)
{
    std::vector<std::set<std::string>> keys;
    std::string duplicate;
    auto callback = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            keys.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
            if (!keys.empty()) keys.pop_back();
        } else if (event == json::parse_event_t::key && !keys.empty()) {
            const std::string& k = parsed.get_ref<const std::string&>();
            if (!keys.back().insert(k).second && duplicate.empty()) duplicate = k;
        }
        return true;
    };
    json j;
    try {
        j = json::parse(text.begin(), text.end(), callback);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 5: ..." says the column.
        const size_t at = what.find("column ");
        Fail(line, "not JSON (" + (at != std::string::npos ? what.substr(at) : what) + ")");
    }
    if (!duplicate.empty()) Fail(line, "key '" + duplicate + "' is given twice");
    return j;
}

// The file's single-byte text of a JSON string (a byte n is U+00nn in a dump).
std::string Latin1(const json& s, size_t line, const std::string& what)
{
    std::optional<std::string> t = Latin1FromUtf8(s.get_ref<const std::string&>());
    if (!t) Fail(line, what + " holds a character beyond U+00FF, which no section text can hold");
    return *t;
}

uint64_t Unsigned(const json& j, size_t line, const char* key, uint64_t max)
{
    if (!j.is_number_integer() || (j.is_number_integer() && !j.is_number_unsigned() && j.get<int64_t>() < 0))
        Fail(line, "key '" + std::string(key) + "' must be a whole number from 0 to " + std::to_string(max));
    const uint64_t v = j.get<uint64_t>();
    if (v > max) Fail(line, "key '" + std::string(key) + "' must be a whole number from 0 to " + std::to_string(max));
    return v;
}

struct TDumpLine {
    size_t Line = 0;
    uint64_t Index = 0;
    uint32_t Type = 0;
    std::string Path;
    std::vector<std::pair<std::string, std::string>> Rows;
};

// A line of a dump, checked: an object with the dump's keys only, each of its type.
TDumpLine ReadDumpLine(std::string_view text, size_t line)
{
    const json j = ParseLine(text, line);
    if (!j.is_object()) Fail(line, "not a section of a dump (a JSON object per line, as dump --json prints)");
    static const std::set<std::string> known
        = { "index", "path", "type", "name", "size", "offset", "info", "rows", "fields", "data" };
    for (const auto& [key, value] : j.items())
        if (!known.count(key)) Fail(line, "unknown key '" + key + "'");
    for (const char* key : { "index", "path", "type", "rows" })
        if (!j.contains(key)) Fail(line, "key '" + std::string(key) + "' is missing");
    for (const char* key : { "path", "name", "info", "data" })
        if (j.contains(key) && !j[key].is_string()) Fail(line, "key '" + std::string(key) + "' must be a text");
    for (const char* key : { "size", "offset" })
        if (j.contains(key)) Unsigned(j[key], line, key, UINT32_MAX);
    if (j.contains("fields") && !j["fields"].is_array()) Fail(line, "key 'fields' must be a list");
    TDumpLine d;
    d.Line = line;
    d.Index = Unsigned(j["index"], line, "index", UINT32_MAX);
    d.Type = uint32_t(Unsigned(j["type"], line, "type", UINT32_MAX));
    d.Path = Latin1(j["path"], line, "key 'path'");
    const json& rows = j["rows"];
    if (!rows.is_array()) Fail(line, "key 'rows' must be a list of [key, value] pairs");
    for (size_t i = 0; i < rows.size(); ++i) {
        const json& r = rows[i];
        if (!r.is_array() || r.size() != 2 || !r[0].is_string() || !r[1].is_string())
            Fail(line, "key 'rows': row " + std::to_string(i + 1) + " must be a [key, value] pair of texts");
        d.Rows.emplace_back(Latin1(r[0], line, "key 'rows', row " + std::to_string(i + 1)),
            Latin1(r[1], line, "key 'rows', row " + std::to_string(i + 1)));
    }
    return d;
}

bool SameKeys(const TValueList& rows, const TDumpLine& d)
{
    if (rows.size() != d.Rows.size()) return false;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows.Key(i) != d.Rows[i].first) return false;
    return true;
}

// The section's rows as they were dumped: with array entries skipped or listed, whichever the dump has.
TValueList RowsLike(TApp& app, TSecNode* node, const TDumpLine& d)
{
    const bool skip = app.Options.SkipCoords;
    TValueList rows = DecodeRows(app, node).Rows;
    if (!SameKeys(rows, d)) {
        app.Options.SkipCoords = !skip;
        TValueList other = DecodeRows(app, node).Rows;
        app.Options.SkipCoords = skip;
        if (SameKeys(other, d)) return other;
    }
    return rows;
}

} // namespace

bool PrepareApply(TApp& app, std::string_view text, std::vector<TValueEdit>& edits, std::string& error)
{
    edits.clear();
    // The rows are compared as dump --json writes them: texts as they are, not escaped for a terminal.
    const bool escape = app.EscapeDataText;
    app.EscapeDataText = false;
    struct Restore {
        TApp& app;
        bool escape;
        ~Restore() { app.EscapeDataText = escape; }
    } restore { app, escape };
    try {
        std::map<uint64_t, size_t> seen; // section index -> line
        std::vector<TSecNode*> nodes;
        app.Doc.Tree.ForEach([&](const TSecNode* n) { nodes.push_back(const_cast<TSecNode*>(n)); });
        size_t line = 0;
        size_t lines = 0;
        for (size_t from = 0; from < text.size();) {
            size_t end = text.find('\n', from);
            if (end == std::string_view::npos) end = text.size();
            std::string_view l = text.substr(from, end - from);
            from = end + 1;
            ++line;
            if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
            if (l.find_first_not_of(" \t") == std::string_view::npos) continue;
            ++lines;
            const TDumpLine d = ReadDumpLine(l, line);
            if (auto [at, fresh] = seen.emplace(d.Index, line); !fresh)
                Fail(line, "section " + std::to_string(d.Index) + " is given twice (also on line " + std::to_string(at->second) + ")");
            const std::string section = "section " + std::to_string(d.Index);
            if (d.Index >= nodes.size())
                Fail(line, section + " does not exist: the file has " + std::to_string(nodes.size()) + " sections");
            TSecNode* node = nodes[d.Index];
            const std::string path = SecPath(app, node);
            if (node->Rec.SecType != d.Type || path != d.Path)
                Fail(line, section + " is no longer the one dumped: it is " + path + " (type " + std::to_string(node->Rec.SecType)
                        + "), the dump says " + d.Path + " (type " + std::to_string(d.Type) + ")");
            const TValueList rows = RowsLike(app, node, d);
            if (!SameKeys(rows, d)) {
                size_t k = 0;
                while (k < rows.size() && k < d.Rows.size() && rows.Key(k) == d.Rows[k].first) ++k;
                const std::string what = k < d.Rows.size() ? "key '" + d.Rows[k].first + "'" : "the end of its rows";
                Fail(line, section + " no longer has the rows dumped: row " + std::to_string(k + 1) + " (" + what
                        + ") differs; its fields changed shape since the dump");
            }
            const size_t first = edits.size();
            for (size_t i = 0; i < rows.size(); ++i) {
                if (rows.Value(i) == d.Rows[i].second) continue;
                TValueEdit e;
                std::string why;
                if (!PrepareEdit(node, rows, i, d.Rows[i].second, e, why))
                    Fail(line, section + ", key '" + d.Rows[i].first + "': " + why);
                // Two rows over the same bytes would write them twice, the second over the first.
                for (size_t k = first; k < edits.size(); ++k) {
                    const TRowField& o = edits[k].Field;
                    if (e.Field.Type == TFieldType::String || o.Type == TFieldType::String
                        || (e.Field.Offset < o.Offset + o.Length && o.Offset < e.Field.Offset + e.Field.Length))
                        Fail(line, section + ", key '" + d.Rows[i].first + "': its bytes are also those of '" + edits[k].Name
                                + "', edited too; change one of them");
                }
                edits.push_back(std::move(e));
            }
        }
        if (lines == 0) Fail(line, "no section: a dump has one JSON object per line, as dump --json prints");
    } catch (const TApplyError& e) {
        edits.clear();
        error = e.Text;
        return false;
    }
    return true;
}

std::string FieldJson(const TRowField& f)
{
    if (f.Type == TFieldType::None && f.Length == 0 && !f.Lock) return "null";
    std::string s = "{\"at\":" + std::to_string(f.Offset) + ",\"size\":" + std::to_string(f.Length);
    if (f.Type != TFieldType::None) s += ",\"type\":\"" + std::string(FieldTypeName(f.Type)) + "\"";
    s += f.Editable() ? ",\"edit\":true}" : ",\"edit\":false}";
    return s;
}

} // namespace strandel
