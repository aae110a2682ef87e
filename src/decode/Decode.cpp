/*
 * Turns section bodies into rows, info text and data text, and formats the numbers and hex lines
 * that go with them. A TInspector reads the body from its own position, and each row it adds
 * claims the bytes read since the row before, so a decoder must read a field before adding its
 * row. DecodeSection runs the decoder found for the node and then reports a cut body. ShowSection
 * sends the results to the display with progress, while DescribeSection and DecodeRows use a quiet
 * inspector that writes to places of the caller's choosing.
 */
#include "Decode.h"

#include "IniFile.h"
#include "Registry.h"
#include "SectionIds.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace strandel {

// ---------------------------------------------------------------- reader and services

TInspector::TInspector(TApp& app, TSecNode* node)
    : TInspector(app, node, app.Display.vlData, app.Display.lblSecInfo, app.Display.memoData)
{
    // The constructor delegated to sets quiet_ to true, so it has to be turned off here, after it
    // has run.
    quiet_ = false;
}

// The three outputs are kept as references and must outlive the inspector.
TInspector::TInspector(TApp& app, TSecNode* node, TValueList& rows, std::string& info, std::string& data)
    : App(app)
    , Node(node)
    , Rec(node->Rec)
    , Body(node->Rec.Data.Memory(), node->Rec.Data.Size())
    , rows_(rows)
    , info_(info)
    , data_(data)
    , quiet_(true)
{
}

void TInspector::Read(void* dst, uint32_t n)
{
    Reading(n);
    Body.Read(dst, n);
}
uint8_t TInspector::U8()
{
    Reading(1);
    return Body.U8();
}
uint16_t TInspector::U16()
{
    Reading(2);
    return Body.U16LE();
}
uint32_t TInspector::U32()
{
    Reading(4);
    return Body.U32LE();
}
int32_t TInspector::I32()
{
    Reading(4);
    return Body.I32LE();
}
float TInspector::F32()
{
    Reading(4);
    return Body.F32LE();
}

std::string TInspector::Text(uint32_t n)
{
    // Checks the whole field first, because Skip never marks a cut. With n 300 and 270 bytes left,
    // the read of 256 below fits, and only this call notices the missing 30.
    Reading(n);
    constexpr uint32_t Buffer = 256;
    uint32_t take = std::min(n, Buffer);
    char buf[Buffer];
    Read(buf, take);
    Skip(int64_t(n) - take);
    // A field filled to its last byte has no NUL, so the search stops at the bytes taken.
    size_t len = strnlen(buf, take);
    if (App.EscapeDataText) return EscapeControlBytes(std::string_view(buf, len));
    return std::string(buf, len);
}

void TInspector::Skip(int64_t n)
{
    Body.Skip(n);
}

uint32_t TInspector::Fit(int64_t count, uint32_t entrySize) const
{
    // With 100 bytes left and 12-byte entries, a count of 20 gives 8. An entry size of 0 would
    // divide by zero, so there the count itself is returned, capped to 32 bits.
    if (count <= 0) return 0;
    if (entrySize == 0) return uint32_t(std::min<int64_t>(count, UINT32_MAX));
    return uint32_t(std::min<int64_t>(count, Remaining() / entrySize));
}

void TInspector::AddValueRow(std::string_view key, std::string_view value)
{
    // If the last row ended at byte 12 and a U32 was read since, the field is offset 12, length 4.
    // A position moved back before the last row's end gives length 0.
    const uint32_t pos = Position();
    TRowField field;
    field.Offset = rowStart_;
    field.Length = pos > rowStart_ ? pos - rowStart_ : 0;
    AddFieldRow(key, value, field);
}

void TInspector::AddFieldRow(std::string_view key, std::string_view value, const TRowField& field)
{
    // Moved on even when the row is dropped, and for rows with a field of their own too, so the
    // next plain row starts where this one stopped reading.
    rowStart_ = Position();
    if (cutShown_) return;
    if (cut_) return AddBodyEndRow(key);
    rows_.Add(key, value, field);
}

void TInspector::AddSkippedRow(std::string_view key, std::string_view value, int64_t n)
{
    // The skip has to come first so that the row covers the skipped bytes. A negative n moves
    // nothing.
    if (n > 0) Skip(n);
    AddValueRow(key, value);
}

void TInspector::AddValueRow(std::string_view key, std::string_view value, std::string hint)
{
    // After a cut read the last row is the end-of-body row or an older one, and HintLast would
    // attach the hint to that.
    if (cutShown_ || cut_) return AddValueRow(key, value);
    AddValueRow(key, value);
    rows_.HintLast(std::move(hint));
}

void TInspector::AddFieldRow(std::string_view key, std::string_view value, const TRowField& field, std::string hint)
{
    if (cutShown_ || cut_) return AddFieldRow(key, value, field);
    AddFieldRow(key, value, field);
    rows_.HintLast(std::move(hint));
}

void TInspector::AddBodyEndRow(std::string_view missing)
{
    // Set before the row is added, so this row can appear only once; it goes to rows_ directly
    // because AddFieldRow would drop it.
    cutShown_ = true;
    std::string text = "the body ends at byte " + UDec(Size());
    if (missing.empty()) {
        text += "; the rest is missing";
    } else {
        // The row's key as the field's name: "   Vertex Count:" and "[Flags]" name Vertex Count and Flags.
        while (!missing.empty() && (missing.front() == ' ' || missing.front() == '[')) missing.remove_prefix(1);
        while (!missing.empty() && (missing.back() == ' ' || missing.back() == ':' || missing.back() == ']'))
            missing.remove_suffix(1);
        text += "; '" + std::string(missing) + "' is missing";
    }
    rows_.Add(BodyEndKey, text);
}

void TInspector::ShowCut()
{
    if (cut_ && !cutShown_) AddBodyEndRow({});
}

void TInspector::SetSecInfo(const std::string& text)
{
    info_ = text;
    // A quiet inspector still stores the text and leaves out only the notice to the window.
    if (!quiet_) App.Ui.DisplayChanged();
}

std::string& TInspector::DataText()
{
    return data_;
}

namespace {
int Percent(uint32_t pos, uint32_t size)
{
    if (size == 0) return 0;
    // Adding half the size rounds to the nearest percent: 2 of 3 bytes is (200 + 1) / 3 = 67. The
    // product is 64-bit because 100 times a position above about 42.9 million passes 32 bits.
    uint64_t p = (uint64_t(std::min(pos, size)) * 100 + size / 2) / size;
    return int(p);
}
} // namespace

void TInspector::StepProgress()
{
    if (quiet_) return;
    int p = Percent(Position(), Size());
    if (p % 2 == 0) App.SetProgress(p);
}

void TInspector::ProgressToPosition()
{
    if (!quiet_) App.SetProgress(Percent(Position(), Size()));
}

void TInspector::ShowEntryBlock(int32_t count, uint32_t entrySize, std::string_view blockName,
    const std::string& status, const TEntryFormatter& entry)
{
    std::string heading = "[" + Dec(count);
    heading += blockName;
    heading += "]";
    // The product is 64-bit, so a large count cannot wrap. A negative count gives a negative
    // length, which AddSkippedRow does not move by. The status text is not set on this path.
    if (Options().SkipCoords) return AddSkippedRow(heading, "skipped", int64_t(count) * entrySize);
    // The heading shows the count as stored, even where Fit lists fewer entries below.
    AddValueRow(heading, "");
    SetSecInfo(status);
    // A count from a damaged file lists only what the body can hold.
    uint32_t n = Fit(count, entrySize);
    // The formatter sees the first bytes of an entry (an entry is at most a matrix record); the position
    // moves past all of it.
    uint8_t buf[128];
    for (uint32_t i = 1; i <= n; ++i) {
        Read(buf, std::min<uint32_t>(entrySize, sizeof buf));
        // A 200-byte entry has 128 bytes read and 72 skipped. This happens before the formatter is
        // called, so a plain row it adds covers the whole entry.
        if (entrySize > sizeof buf) Skip(entrySize - sizeof buf);
        entry(*this, i, buf);
        StepProgress();
    }
}

std::string TInspector::Hex2(uint32_t v)
{
    return FormatNum(v, false);
}

char* FormatF3(char* out, char* end, float v, char sep)
{
    // A float times 1000 is exact in a double (24 bits of mantissa times 125 * 8 stay within 53), so
    // rounding that product to an integer, ties to even as printf does, gives the digits of "%.3f" at a
    // fraction of the cost of general floating-point formatting. Big values, NaN and infinities take the
    // general path.
    const double x = std::fabs(double(v) * 1000.0);
    // NaN fails this comparison and so takes the general path. Below the limit the whole part fits
    // the 64-bit integer exactly.
    if (x < 1e15) {
        const double whole = std::floor(x);
        uint64_t n = uint64_t(whole);
        const double frac = x - whole;
        // Ties go to the even digit: 0.0625 gives 62.5 and becomes 0.062, while 0.1875 gives 187.5
        // and becomes 0.188.
        if (frac > 0.5 || (frac == 0.5 && (n & 1))) ++n;
        char* p = out;
        // The sign comes from v and not from the rounded number, so -0.0001 is written as -0.000,
        // as printf does.
        if (std::signbit(v)) *p++ = '-';
        p = std::to_chars(p, end, n / 1000).ptr;
        const unsigned f = unsigned(n % 1000);
        p[0] = sep;
        p[1] = char('0' + f / 100);
        p[2] = char('0' + f / 10 % 10);
        p[3] = char('0' + f % 10);
        return p + 4;
    }
    // The largest float has 39 digits before the point, so sign, point and decimals still fit the
    // 64 bytes the caller must provide.
    auto [stop, ec] = std::to_chars(out, end, double(v), std::chars_format::fixed, 3);
    if (ec != std::errc()) {
        std::memcpy(out, "0.000", 5);
        out[1] = sep;
        return out + 5;
    }
    for (char* c = out; c != stop; ++c)
        if (*c == '.') *c = sep;
    return stop;
}

std::string TInspector::F3(float v) const
{
    char buf[64];
    return std::string(buf, FormatF3(buf, buf + sizeof buf, v, App.DecimalSeparator));
}

std::string TInspector::F3List(const float* v, int n) const
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i) s += "; ";
        s += F3(v[i]);
    }
    return s;
}

std::string TInspector::G3(float v) const
{
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, double(v), std::chars_format::fixed, 3);
    std::string s = ec == std::errc() ? std::string(buf, end) : std::string("0");
    // Zeros are dropped only when there is a point, and the loop stops at it: 100.000 becomes 100
    // and 1.500 becomes 1.5.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A small negative such as -0.0001 has been cut down to -0 by now.
    if (s == "-0") s = "0";
    // Done last, since the trimming above looks for a plain point.
    if (App.DecimalSeparator != '.')
        for (char& c : s)
            if (c == '.') c = App.DecimalSeparator;
    return s;
}

std::string TInspector::Bytes4(const uint8_t* b)
{
    return std::to_string(b[0]) + "; " + std::to_string(b[1]) + "; " + std::to_string(b[2]) + "; "
        + std::to_string(b[3]);
}

// ---------------------------------------------------------------- hex table

void FormatHexLine(std::string& out, const uint8_t* data, uint32_t size, uint32_t line, uint32_t base)
{
    static const char digits[] = "0123456789ABCDEF";
    uint32_t start = line * 8;
    uint32_t n = start < size ? std::min<uint32_t>(8, size - start) : 0;
    char num[24];
    // Eight digits, more when an absolute offset needs them.
    out.append(num, size_t(std::snprintf(num, sizeof num, "%.8llX", (unsigned long long)(uint64_t(start) + base))));
    out += ' ';
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t b = data[start + i];
        out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    // Three blanks for each absent byte keep the text column aligned on a short last line.
    out.append(size_t(8 - n) * 3, ' ');
    out += "  ";
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t b = data[start + i];
        out += b < 32 ? '.' : char(b);
    }
}

namespace {
// Every row of the hex table of a body, joined by CR LF.
std::string HexTable(const TMemoryStream& data, uint32_t base)
{
    uint32_t lines = HexLineCount(data.Size());
    std::string out;
    // A full line takes 8 digits, a blank, 8 times 3 for the bytes, 2 blanks and 8 characters, 43
    // in all, plus CR LF.
    out.reserve(size_t(lines) * 45);
    for (uint32_t l = 0; l < lines; ++l) {
        if (l) out += "\r\n";
        FormatHexLine(out, data.Memory(), data.Size(), l, base);
    }
    return out;
}
} // namespace

std::string WriteHexTable(const TApp& app, const TSecRecord& rec)
{
    return HexTable(rec.Data, app.Options.AbsOffset ? rec.Offset : 0);
}

std::string HexViewText(const TApp& app)
{
    const TDisplay& d = app.Display;
    // Uses the base stored when the section was shown, so a later change of AbsOffset does not
    // renumber this text.
    return d.HexNode ? HexTable(d.HexNode->Rec.Data, d.HexBase) : d.memoHex;
}

std::string ValueListText(const TValueList& rows)
{
    std::string out;
    AppendValueListText(out, rows);
    return out;
}

void AppendValueListText(std::string& out, const TValueList& rows, std::string_view eol)
{
    // Room for every key and value, a blank and a line end each, made at once and then filled in.
    const size_t at = out.size();
    out.resize(at + rows.TextBytes() + rows.size() * (1 + eol.size()));
    char* const begin = out.data() + at;
    char* p = begin;
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string_view value = rows.Value(i);
        // Trimmed as Trim trims: blanks and control characters at both ends.
        while (!value.empty() && static_cast<unsigned char>(value.front()) <= ' ') value.remove_prefix(1);
        while (!value.empty() && static_cast<unsigned char>(value.back()) <= ' ') value.remove_suffix(1);
        const std::string_view key = rows.Key(i);
        std::memcpy(p, key.data(), key.size());
        p += key.size();
        if (!value.empty()) {
            *p++ = ' ';
            std::memcpy(p, value.data(), value.size());
            p += value.size();
        }
        std::memcpy(p, eol.data(), eol.size());
        p += eol.size();
    }
    // Trimming and empty values leave some of the room unused; it is cut off here.
    out.resize(at + size_t(p - begin));
}

// ---------------------------------------------------------------- the section display

void DecodeSection(TInspector& in)
{
    if (const TDecoderEntry* decoder = FindDecoder(in.Node)) {
        decoder->Decode(in);
        in.ShowCut();
        return;
    }
    // A Struct outside any section has nothing to be read as, and says nothing.
    if (in.Rec.SecType == rwStruct && !in.Node->Parent()) return;
    in.SetSecInfo("Data format unknown.");
}

namespace {
// The info line of a section that is not decoded (a foreign, empty, container or unread section): true
// when that is all there is to show.
bool DescribeWithoutDecoding(const TApp& app, const TSecNode* node, std::string& info)
{
    const TSecRecord& rec = node->Rec;
    // The order of the tests matters: an empty section or a container with a foreign version is
    // reported for its header first.
    if (rec.Version != app.Doc.FileVersion) {
        info = "An error occured, the section doesn't have a correct header!";
    } else if (rec.Size == 0) {
        info = "This section is empty.";
    } else if (rec.IsContainer) {
        info = "This section contains child sections.";
        if (uint32_t gap = app.Doc.Tree.GapSize(node)) info += " The " + ByteCount(gap) + " after them" + KeptAsTheyAre(gap) + ".";
    } else if (!rec.HasData) {
        // A section whose children could not be read (the nesting limit) keeps its body as bytes.
        if (uint32_t gap = app.Doc.Tree.GapSize(node))
            info = "The " + ByteCount(gap) + " of this section" + KeptAsTheyAre(gap) + ".";
        else
            info = "Section data cannot be read.";
    } else {
        // info is left untouched here, and the caller goes on to decode.
        return false;
    }
    return true;
}
} // namespace

void ShowSection(TApp& app, TSecNode* node)
{
    TDisplay& d = app.Display;
    TSecRecord& rec = node->Rec;
    const TOptions& o = app.Options;
    d.memoHex.clear();
    d.ShownNode = node;
    // Stays null until decoding is done, so HexViewText does not return the previous section's
    // table while messages are processed.
    d.HexNode = nullptr;
    d.memoData.clear();
    d.vlData.clear();
    ++d.ViewsVersion;
    // Written into the labels' own buffers: showing one section after another allocates nothing here.
    d.lblSecID.clear();
    AppendSecIdLabel(d.lblSecID, app, rec);
    d.lblSecName = app.SecTypeName(rec.SecType);
    d.MemoSecPath.clear();
    AppendSecPath(d.MemoSecPath, app, node);
    d.lblSecSize.clear();
    AppendSecSizeLabel(d.lblSecSize, app, rec);
    d.lblSecOffset.clear();
    AppendSecOffsetLabel(d.lblSecOffset, app, rec);
    d.lblSecInfo.clear();
    app.Ui.DisplayChanged();
    app.Ui.ProcessMessages();

    // Runs on every way out, exceptions included. Being declared before busy, it is destroyed
    // after it, and its final notice finds all fields set.
    struct Cleanup {
        TApp& app;
        ~Cleanup()
        {
            app.SetProgress(0);
            ++app.Display.ViewsVersion;
            app.Ui.DisplayChanged();
            app.Ui.ProcessMessages();
        }
    } cleanup { app };
    TBusy busy(app.Ui);
    app.SetProgress(0);

    if (!DescribeWithoutDecoding(app, node, d.lblSecInfo)) {
        TInspector in(app, node);
        std::string hexMessage;
        TSecNode* hexNode = nullptr;
        // The limit is in KB: with 100, a body of 102400 bytes still gets its table and one of
        // 102401 does not. Only the hex view is affected; the rows are decoded either way.
        if (int64_t(rec.Size) > int64_t(o.MaxSecLength) * 1024) {
            hexMessage = "Section too big (more than " + std::to_string(o.MaxSecLength) + " KB), hex disabled.";
        } else if (o.EnableHex) {
            in.SetSecInfo("Writing hex table...");
            // The view draws the table from the body as it scrolls; nothing is formatted here.
            hexNode = node;
        }
        // Removes the hex status, so a decoder that sets no info leaves the line empty.
        d.lblSecInfo.clear();
        app.Ui.ProcessMessages();
        DecodeSection(in);
        d.memoHex = hexMessage;
        d.HexNode = hexNode;
        d.HexBase = o.AbsOffset ? rec.Offset : 0;
    }
    d.ViewsEnabled = rec.HasData;
    // Showing a foreign section marks the whole document; DescribeSection only words it, which
    // keeps the document unchanged.
    if (rec.Version != app.Doc.FileVersion) app.Doc.ParseError = true;
}

void DescribeSection(TApp& app, TSecNode* node, TValueList& rows, std::string& info, std::string& data)
{
    // Emptied before the early return, so a section with only an info line does not keep rows from
    // the last call.
    rows.clear();
    info.clear();
    data.clear();
    if (DescribeWithoutDecoding(app, node, info)) return;
    TInspector in(app, node, rows, info, data);
    DecodeSection(in);
}

void AppendSecIdLabel(std::string& out, const TApp& app, const TSecRecord& rec)
{
    out += '[';
    AppendNum(out, rec.SecType, app.Options.DecSecType);
    out += ']';
}

void AppendSecSizeLabel(std::string& out, const TApp& app, const TSecRecord& rec)
{
    out += "Size: ";
    AppendNum(out, rec.Size, app.Options.DecSize);
    out += " Bytes";
}

void AppendSecOffsetLabel(std::string& out, const TApp& app, const TSecRecord& rec)
{
    out += "Offset: ";
    AppendNum(out, rec.Offset, app.Options.DecOffset);
}

TDecoded DecodeRows(TApp& app, TSecNode* node)
{
    TDecoded out;
    const TSecRecord& rec = node->Rec;
    // Only a data section of the document's version is read, as the display reads it.
    if (rec.Version != app.Doc.FileVersion || rec.Size == 0 || rec.IsContainer || !rec.HasData) return out;
    TInspector in(app, node, out.Rows, out.Info, out.Data);
    DecodeSection(in);
    return out;
}

void InstallInspector(TApp& app)
{
    // The handler holds app by reference, so it must not be called once app is gone. A null node
    // clears the display.
    app.OnShowSection = [&app](TSecNode* node) {
        if (node)
            ShowSection(app, node);
        else
            app.Display.ClearSection();
    };
}

} // namespace strandel
