/*
 * Edits single entries inside three kinds of section bodies: 2d effects, night vertex colours and
 * the textures of a material's effects. A walker first checks the raw bytes and gives back
 * offsets, counts or a copy; an edit then builds a complete new body from them and hands it to
 * WriteBody, the one place here that changes a record. The edits come in two layers under the same
 * names: those with an error string check their arguments and do the work, and those without it
 * ask the user in input boxes, call the first layer and show its message. Offsets and spans from a
 * walk describe the old body, so each edit walks again and uses the result before the record is
 * assigned.
 */
#include "Entries.h"

#include "ByteIO.h"
#include "Decode.h"
#include "Edit.h"
#include "IniFile.h"
#include "History.h"
#include "SectionIds.h"
#include "Values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace strandel {

namespace {

using TBody = std::vector<uint8_t>;

std::string Num(uint64_t v)
{
    return std::to_string(v);
}

std::string HexStamp(uint32_t v)
{
    // The prefix, eight digits and the ending zero take 11 bytes, so any 32-bit value fits.
    char s[12];
    std::snprintf(s, sizeof s, "0x%08X", v);
    return s;
}

// A whole decimal number without sign.
std::optional<uint64_t> ParseCount(std::string_view s)
{
    s = TrimBlanks(s);
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Comparing the end refuses trailing text: "12a" reads as 12 but stops at the "a". A number
    // too large for 64 bits comes back as an error code, and an unsigned target takes no minus
    // sign.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Reads one whole number with an optional fraction, so "0,5" and "+0.5" both give 0.5, while
// "1,000.5" becomes "1.000.5" and is refused at its second point. Negative values and the words
// "inf" and "nan" pass here; ScaleNightColors is what turns them down.
std::optional<double> ParseFactor(std::string_view s)
{
    std::string t(TrimBlanks(s));
    // std::from_chars takes a leading minus but no plus, so a plus is removed first.
    if (!t.empty() && t.front() == '+') t.erase(0, 1);
    // The value list writes the locale's decimal separator; either is read.
    std::replace(t.begin(), t.end(), ',', '.');
    double v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

// A message of a step that cannot be made: "STEP: reason", the reason's sentence going on after the colon.
std::string Because(const std::string& step, std::string reason)
{
    // Lowers the first letter when it is a plain capital, so "The section is not a 2d effect
    // section." reads on after "Delete 2d Effect: ". Reasons that already start small pass
    // unchanged.
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = char(reason[0] - 'A' + 'a');
    return step + ": " + reason;
}

// The body of a section that holds data: none (with the reason) when it holds sections or its data is
// missing. A section without data and without a size holds nothing yet.
std::optional<std::span<const uint8_t>> DataOf(const TSecNode* node, const char* what, std::string* why)
{
    // The span returned on success views the record's own memory and copies nothing, so a caller
    // has to finish building its new body before the record is assigned.
    const TSecRecord& rec = node->Rec;
    if (rec.IsContainer || node->HasChildren()) {
        if (why) *why = std::string("The ") + what + " section holds sections, not data.";
        return std::nullopt;
    }
    if (!rec.HasData) {
        if (rec.Size != 0) {
            if (why) *why = std::string("The ") + what + " section's data is missing: the file ends before it.";
            return std::nullopt;
        }
        // An empty span is a success, not a failure. The 2d effect walk takes it as a section with
        // no entries, whereas the other two walkers refuse it as too short.
        return std::span<const uint8_t>();
    }
    return std::span<const uint8_t>(rec.Data.Memory(), rec.Data.Size());
}

// Writes a new body as one step. A reader of the saved file takes a section for a list of sections when
// bytes 8 to 11 of its body equal the file's version stamp, so a body that would read that way is
// refused. With nothing changed no step is made.
bool WriteBody(TApp& app, TSecNode* node, const std::string& step, const TBody& body, std::string& error)
{
    // A body shorter than 12 bytes has no bytes 8 to 11 that could be mistaken for a stamp.
    if (body.size() >= 12) {
        // What lies here depends on the section: the y position of the first 2d effect, the colour
        // of the second vertex, or, in the material effects, the word after the type of slot 1.
        // Plain user data can therefore hit the stamp by chance.
        const uint32_t word = U32LE(body.data() + 8);
        const TSecTree& tree = app.Doc.Tree;
        // The first top section may carry another version than the document, so both are compared.
        // With no top section the document's version stands in for it.
        const uint32_t first = tree.TopCount() ? tree.Top(0)->Rec.Version : app.Doc.FileVersion;
        if (word == app.Doc.FileVersion || word == first) {
            error = step + ": bytes 8 to 11 of the section would equal the file's version stamp " + HexStamp(word)
                + ", and a reader would take its data for sections. Nothing was changed.";
            return false;
        }
    }
    // The command is opened after the check above, so a refused body leaves neither a step nor a
    // changed record. The record is named to the command before its data is replaced, and the
    // commit comes last.
    TCommand cmd(app, step);
    cmd.ChangeRecord(node);
    TSecRecord& rec = node->Rec;
    rec.Data.Assign(body.data(), body.size());
    // A section that held nothing had this flag clear, and DataOf would go on treating it as
    // without data unless it is set along with the bytes.
    rec.HasData = true;
    app.Doc.Tree.Changed(node);
    cmd.CommitIfChanged(true);
    // Success is also reported when the new body equals the old one; callers learn only that
    // nothing was refused.
    return true;
}

// ---------------------------------------------------------------- 2d effects

// The data sizes are those of the decoder's field tables: a light in the 80-byte form with its look
// direction (the form of the game's own files), an interior without the rotation only one tool adds.
constexpr TEffect2dKind Kinds2d[] = {
    { 0, "Light", 80 },
    { 1, "Particle", 24 },
    { 3, "Ped Attractor", 56 },
    { 4, "Sun Glare", 0 },
    { 5, "Interior", 32 },
    { 6, "Enter/Exit", 44 },
    { 7, "Road Sign", 88 },
    { 8, "Slot Machine Wheel", 4 },
    { 9, "Cover Point", 12 },
    { 10, "Escalator", 40 },
};

// An entry: its 20-byte head (position, type, data size) and its data.
struct TEntry {
    // At is the offset of the head within the body, and Length counts head and data together, so a
    // light with 80 bytes of data has a Length of 100.
    uint32_t At, Length;
};
// The result of a checked walk. Body is a view of the record, not a copy, and the entries lie back
// to back from byte 4 in file order. For an empty body TailAt stays 0, which equals the body's
// size and so means no tail.
struct TEffectWalk {
    std::span<const uint8_t> Body;
    std::vector<TEntry> Entries;
    uint32_t TailAt = 0; // bytes after the last entry, kept as they are
};

// Proves that the count, each head and each data block lie inside the body, so later code can
// slice by At and Length without checking again. With a count of 2 and data sizes of 80 and 24,
// the entries start at 4 and 104 with lengths 100 and 44, and TailAt becomes 148.
std::optional<TEffectWalk> Walk2dEffects(const TSecNode* node, std::string* why)
{
    // A caller that needs just a yes or no passes a null why. The returned nullopt converts to the
    // optional of the enclosing function, which lets each failure be a single return.
    auto fail = [why](std::string text) {
        if (why) *why = std::move(text);
        return std::nullopt;
    };
    if (!Is2dEffectSection(node)) return fail("The section is not a 2d effect section.");
    const auto body = DataOf(node, "2d effect", why);
    if (!body) return std::nullopt;
    TEffectWalk w;
    w.Body = *body;
    const uint32_t size = uint32_t(body->size());
    // No bytes at all counts as zero entries, so that an entry can be added to a new section.
    if (size == 0) return w;
    if (size < 4) return fail("The 2d effect section holds " + Num(size) + " bytes, too few for its entry count.");
    const uint32_t count = U32LE(body->data());
    // The count comes from the file and may be far too large. Capping it by the number of heads
    // that could fit keeps a bad count from reserving huge memory before the loop refuses it.
    w.Entries.reserve(std::min<uint32_t>(count, size / 20));
    // From here on at never passes size, so the subtractions size - at cannot wrap below zero.
    uint32_t at = 4;
    for (uint32_t k = 0; k < count; ++k) {
        const std::string entry = "Entry " + Num(k + 1) + " of " + Num(count);
        if (size - at < 20)
            return fail(entry + " of the 2d effect section runs past its end: its head would start at byte " + Num(at)
                + " of " + Num(size) + ".");
        const uint32_t dataSize = U32LE(body->data() + at + 16);
        // The data size is compared with what is left instead of being added to at, because that
        // sum could wrap in 32 bits and make a huge size look small.
        if (dataSize > size - at - 20)
            return fail(entry + " of the 2d effect section runs past its end: it says it holds " + Num(dataSize)
                + " bytes of data, " + Num(size - at - 20) + " are left.");
        w.Entries.push_back({ at, 20 + dataSize });
        at += 20 + dataSize;
    }
    w.TailAt = at;
    return w;
}

// The body with the entries in the given order (pieces of the old body or new bytes) and the old tail.
TBody Rebuild2dEffects(const TEffectWalk& w, const std::vector<std::span<const uint8_t>>& entries)
{
    TByteWriter b;
    // The count is taken from the given list, so a command only has to insert, erase or swap spans
    // and the number written always fits them.
    b.U32(uint32_t(entries.size()));
    for (const auto& e : entries) b.Raw(e);
    if (w.TailAt < w.Body.size()) b.Raw(std::span(w.Body).subspan(w.TailAt));
    return b.Take();
}

// Gives one view per entry, head included, in file order. The views point into the old body and
// are meant to be rearranged and passed to Rebuild2dEffects before the record changes.
std::vector<std::span<const uint8_t>> EntryBytes(const TEffectWalk& w)
{
    std::vector<std::span<const uint8_t>> out;
    for (const TEntry& e : w.Entries) out.push_back(w.Body.subspan(e.At, e.Length));
    return out;
}

// Walks the section for a command on entry index; none with the message when it cannot.
std::optional<TEffectWalk> WalkForEntry(
    const TSecNode* node, uint32_t index, const std::string& step, std::string& error)
{
    std::string why;
    auto w = Walk2dEffects(node, &why);
    if (!w) {
        error = Because(step, why);
    } else if (w->Entries.empty()) {
        // An empty section gets its own message, since the one below would offer entries 1 to 0.
        error = step + ": the 2d effect section holds no entries.";
        w.reset();
    } else if (index >= w->Entries.size()) {
        // Indexes count from 0 and messages from 1. Widening before the addition keeps the largest
        // 32-bit index from being shown as entry 0.
        error = step + ": there is no entry " + Num(uint64_t(index) + 1) + "; the 2d effect section holds entries 1 to "
            + Num(w->Entries.size()) + ".";
        w.reset();
    }
    return w;
}

// ---------------------------------------------------------------- night vertex colours

std::optional<uint32_t> NightColorsOf(const TSecNode* node, std::string* why)
{
    auto fail = [why](std::string text) {
        if (why) *why = std::move(text);
        return std::nullopt;
    };
    if (!IsNightColorsSection(node)) return fail("The section is not a night vertex colours section.");
    const auto body = DataOf(node, "night vertex colours", why);
    if (!body) return std::nullopt;
    if (body->size() < 4)
        return fail("The night vertex colours section holds no colours: it is shorter than its flag.");
    // Real files hold a leftover pointer in the flag; only 0 means that no colours follow.
    if (U32LE(body->data()) == 0) return fail("The night vertex colours section holds no colours: its flag is 0.");
    // After the 4-byte flag each colour takes 4 bytes, and a remainder of fewer than 4 is left
    // out: a body of 30 bytes holds 6 colours.
    const uint32_t held = uint32_t((body->size() - 4) / 4);
    const int64_t vertices = OwningGeometryVertices(node);
    // A negative result means there is no vertex count to compare with, so all the colours held
    // are counted.
    if (vertices < 0) return held;
    if (vertices > held)
        return fail("The night vertex colours section holds " + Num(held) + " colours, fewer than the "
            + Num(uint64_t(vertices)) + " vertices of its geometry.");
    // When more colours are held than the geometry has vertices, the surplus is not counted. The
    // edits stop at this number and carry the extra bytes along unchanged.
    return uint32_t(vertices);
}

// Walks the section for a command; the body and the count, or none with the message.
struct TNightWalk {
    // This is a copy of the whole body, flag and surplus bytes included, so a command can change
    // it in place and the record stays as it was if the write is refused. Count may be smaller
    // than the number of colours the bytes have room for.
    TBody Body;
    uint32_t Count = 0;
};
std::optional<TNightWalk> WalkNight(const TSecNode* node, const std::string& step, std::string& error)
{
    std::string why;
    const auto count = NightColorsOf(node, &why);
    if (!count) {
        error = Because(step, why);
        return std::nullopt;
    }
    // A flag other than 0 with nothing after it passes NightColorsOf with a count of 0, so it has
    // to be caught here.
    if (*count == 0) {
        error = step + ": the night vertex colours section holds no colours.";
        return std::nullopt;
    }
    const TSecRecord& rec = node->Rec;
    return TNightWalk { TBody(rec.Data.Memory(), rec.Data.Memory() + rec.Data.Size()), *count };
}

// Overwrites one colour in a body from WalkNight. The vertex counts from 0 and is not checked
// here, so the caller must keep it below Count; vertex 5 lands on bytes 24 to 27. When the colour
// has no alpha, the old alpha byte stays.
void PutColor(TBody& body, uint32_t vertex, const TNightColor& c)
{
    uint8_t* p = body.data() + 4 + 4 * size_t(vertex);
    p[0] = c.R;
    p[1] = c.G;
    p[2] = c.B;
    if (c.A) p[3] = *c.A;
}

// ---------------------------------------------------------------- material effects

std::string SlotTypeName(uint32_t type)
{
    switch (type) {
    case 1:
        return "Bump Map";
    case 2:
        return "Environment Map";
    case 4:
        return "Dual Texture";
    default:
        return "type " + Num(type);
    }
}

// A child of an embedded texture section.
struct TChild {
    // At is the offset of the child's 12-byte header within the whole effects body, not within the
    // texture. Size leaves that header out, so the child covers 12 + Size bytes.
    uint32_t At, Type, Size, Version;
};

// The children of the texture section at [at, end) of the body; false when they do not fill it exactly.
bool TextureChildren(std::span<const uint8_t> body, uint32_t at, uint32_t end, std::vector<TChild>& children)
{
    // Skips the texture's own header; its children follow directly.
    uint32_t q = at + 12;
    while (q < end) {
        if (end - q < 12) return false;
        const TChild c { q, U32LE(&body[q]), U32LE(&body[q + 4]), U32LE(&body[q + 8]) };
        // Measured against the bytes left after the header, so q cannot pass end, and since each
        // round moves on by at least 12 bytes the loop ends. When this fails, the children found
        // so far stay in the list.
        if (c.Size > end - q - 12) return false;
        children.push_back(c);
        q += 12 + c.Size;
    }
    return true;
}

// The text ends at the first zero or at the end of the section, whichever comes first, so a String
// that lacks its zero byte is not read beyond its size.
std::string StringText(std::span<const uint8_t> body, const TChild& c)
{
    const auto* p = reinterpret_cast<const char*>(&body[c.At + 12]);
    return std::string(p, strnlen(p, c.Size));
}

// Fills in what a present texture holds: name, mask and filter when it is a Struct and two Strings.
void ReadTexture(std::span<const uint8_t> body, TEffectTexture& t)
{
    std::vector<TChild> children;
    if (!TextureChildren(body, t.TexAt, t.TexEnd, children)) return;
    bool filter = false;
    int strings = 0;
    for (const TChild& c : children) {
        // The first Struct of at least 4 bytes supplies the filter; later ones are passed over.
        if (c.Type == rwStruct && !filter && c.Size >= 4) {
            t.Filter = U32LE(&body[c.At + 12]);
            filter = true;
        } else if (c.Type == rwString) {
            // Order gives the meaning: the first String is the name, the second the mask. Further
            // ones are counted but not read.
            if (strings < 2) (strings == 0 ? t.Name : t.Mask) = StringText(body, c);
            ++strings;
        }
    }
    t.Readable = filter && strings >= 2;
    // A texture with a Struct but a single String would otherwise keep a name while being marked
    // unreadable.
    if (!t.Readable) {
        t.Name.clear();
        t.Mask.clear();
    }
}

// Lists the places for textures in file order, both filled and empty ones, and the index in this
// list is the place number the commands take. Slot 1 as a bump map and slot 2 as an environment
// map give three places: texture A, texture B and the one of slot 2.
std::optional<std::vector<TEffectTexture>> WalkEffectTextures(const TSecNode* node, std::string* why)
{
    auto fail = [why](std::string text) {
        if (why) *why = std::move(text);
        return std::nullopt;
    };
    if (!IsMaterialEffectsSection(node)) return fail("The section is not the material effects of a material.");
    const auto data = DataOf(node, "material effects", why);
    if (!data) return std::nullopt;
    const std::span<const uint8_t> body = *data;
    const uint32_t size = uint32_t(body.size());
    std::vector<TEffectTexture> places;
    // The first 4 bytes, the effect type, are stepped over unread; what follows is decided by the
    // type of each slot.
    uint32_t p = 4;
    if (size < p) return fail("The material effects end before their effect type.");
    for (uint32_t slot = 1; slot <= 2; ++slot) {
        const std::string name = "effect slot " + Num(slot);
        if (size - p < 4) return fail("The material effects end before the type of " + name + ".");
        const uint32_t type = U32LE(&body[p]);
        p += 4;
        // The switch sets how many bytes of plain fields come first and how many texture words
        // follow them. Both stay 0 for a slot without data.
        uint32_t fields = 0, textures = 0;
        switch (type) {
        case 0:
        case 5: // a UV transform's matrices come from the UV animation: no data
            break;
        case 1:
            fields = 4, textures = 2; // coefficient
            break;
        case 2:
            fields = 8, textures = 1; // coefficient, use of the frame buffer's alpha
            break;
        case 4:
            fields = 8, textures = 1; // source and destination blend
            break;
        default:
            // Without knowing the type there is no telling where the slot ends, so nothing after
            // it could be found either.
            return fail(
                "The material effects cannot be read past " + name + ": its type " + Num(type) + " is unknown.");
        }
        // As p is moved only after such a check, it stays at or below size and size - p cannot
        // wrap.
        if (size - p < fields) return fail("The material effects end inside " + name + ".");
        p += fields;
        for (uint32_t which = 0; which < textures; ++which) {
            TEffectTexture t;
            t.Slot = slot;
            t.SlotType = type;
            t.Which = which;
            if (size - p < 4) return fail("The material effects end before the texture word of " + t.Label() + ".");
            t.FlagAt = p;
            p += 4;
            t.Present = U32LE(&body[t.FlagAt]) != 0;
            if (t.Present) {
                // The word only claims that a texture follows; a full header of the texture type
                // has to be there too.
                if (size - p < 12 || U32LE(&body[p]) != rwTexture)
                    return fail("The texture of " + t.Label() + " is not there, though its word says it is.");
                const uint32_t texSize = U32LE(&body[p + 4]);
                if (texSize > size - p - 12)
                    return fail("The texture of " + t.Label() + " runs past the end of the material effects.");
                t.TexAt = p;
                t.TexEnd = p + 12 + texSize;
                // An unreadable texture does not stop the walk. Its size is enough to step over
                // it, and with TexAt and TexEnd set it can still be cleared.
                ReadTexture(body, t);
                p = t.TexEnd;
            }
            // Empty places are listed as well, because setting a texture needs their FlagAt to
            // know where to insert.
            places.push_back(std::move(t));
        }
    }
    // Bytes after the second slot are not looked at, and the edits copy them along.
    return places;
}

// Checks a texture or mask name; empty when it may be written.
std::string CheckTextureName(std::string_view text, const char* what)
{
    if (text.size() > MaxTextureName)
        return std::string("the ") + what + " '" + Latin1ToUtf8(text) + "' is " + Num(text.size())
            + " characters long; the game keeps at most " + Num(MaxTextureName) + ".";
    // Where char is signed, the Latin-1 letters from 0x80 up would be negative and seem to lie
    // below 0x20, hence the cast. The test also refuses a zero byte, at which StringText would cut
    // the name short.
    for (char ch : text)
        if (static_cast<unsigned char>(ch) < 0x20) return std::string("the ") + what + " holds a control character.";
    return {};
}

// A String section: the text, a zero byte, zeros up to a multiple of 4.
void PutString(TByteWriter& b, std::string_view text, uint32_t version)
{
    // Adding 4 before rounding down always leaves room for a zero: 10 characters take 12 bytes, 8
    // also take 12, and an empty text takes 4.
    const uint32_t size = uint32_t(text.size() + 4) & ~3u;
    b.Header(rwString, size, version).Fixed(text, size);
}

// Finds the place for a command; none with the message when it cannot.
std::optional<TEffectTexture> PlaceFor(const TSecNode* node, size_t place, const std::string& step, std::string& error)
{
    std::string why;
    const auto places = WalkEffectTextures(node, &why);
    if (!places) {
        error = Because(step, why);
        return std::nullopt;
    }
    // Happens when both slots have a type that carries no texture.
    if (places->empty()) {
        error = step + ": the material effects hold no place for a texture.";
        return std::nullopt;
    }
    if (place >= places->size()) {
        error = step + ": there is no texture place " + Num(uint64_t(place) + 1)
            + "; the material effects have places 1 to " + Num(places->size()) + ".";
        return std::nullopt;
    }
    // Returned as a copy, since the list ends with this function.
    return (*places)[place];
}

// ---------------------------------------------------------------- asking

// A number from 1 to count asked in an input box (with the lines of a list under the question), as an
// index from 0. The box starts empty, so a cancelled box gives no answer. None when there is no answer or
// it is no such number (then said in a message).
std::optional<uint32_t> AskNumber(TApp& app, const std::string& caption, const std::string& question, uint32_t count,
    const char* what, const std::vector<std::string>& list = {})
{
    std::string prompt = question + " (1 to " + Num(count) + "):";
    for (const std::string& line : list) prompt += "\r\n" + line;
    const std::string answer = app.Ui.InputBox(caption, prompt, "");
    // A blank answer counts as a cancelled box and gets no message.
    if (TrimBlanks(answer).empty()) return std::nullopt;
    const auto n = ParseCount(answer);
    // The range is tested on the 64-bit value, so a very large answer cannot shrink into the range
    // when it is narrowed. Of 5 entries, "3" gives index 2, while "0" and "6" are refused.
    if (!n || *n < 1 || *n > count) {
        app.Ui.ShowMessage(caption + ": '" + answer + "' is no " + what + " number from 1 to " + Num(count) + ".");
        return std::nullopt;
    }
    return uint32_t(*n - 1);
}

// A texture place as a line of a list: "Slot 1, Environment Map: 'vehicleenvmap128'".
std::string PlaceLine(const TEffectTexture& t)
{
    return t.Label() + ": " + (!t.Present ? "none" : t.Readable ? "'" + Latin1ToUtf8(t.Name) + "'" : "unreadable");
}

// Lets a command end in a single return: it passes the result on and shows the message on failure.
// The error comes in by reference and is read in here, after the edit given as the other argument
// has filled it, so the order in which the arguments are evaluated does not matter.
bool Report(TApp& app, bool ok, const std::string& error)
{
    if (!ok) app.Ui.ShowMessage(error);
    return ok;
}

// Each name serves as the caption of the boxes, as the start of the error messages and as the name
// of the step given to WriteBody.
constexpr const char* StepAdd2d = "Add 2d Effect";
constexpr const char* StepDuplicate2d = "Duplicate 2d Effect";
constexpr const char* StepDelete2d = "Delete 2d Effect";
constexpr const char* StepMoveUp2d = "Move 2d Effect Up";
constexpr const char* StepMoveDown2d = "Move 2d Effect Down";
constexpr const char* StepSetNight = "Set Night Color";
constexpr const char* StepSetAllNight = "Set All Night Colors";
constexpr const char* StepScaleNight = "Scale Night Colors";
constexpr const char* StepSetTexture = "Set Effect Texture";
constexpr const char* StepClearTexture = "Clear Effect Texture";

} // namespace

// ---------------------------------------------------------------- 2d effects

std::span<const TEffect2dKind> Effect2dKinds()
{
    return Kinds2d;
}

// Searches by type because the type numbers have gaps and are no positions in the table: type 3 is
// its third row, and 2 gives null.
const TEffect2dKind* FindEffect2dKind(uint32_t type)
{
    for (const TEffect2dKind& k : Kinds2d)
        if (k.Type == type) return &k;
    return nullptr;
}

// Takes either a type number or a name from the table. Text that is a number is judged as a number
// alone and is not tried as a name afterwards.
std::optional<uint32_t> ParseEffect2dType(std::string_view text)
{
    text = TrimBlanks(text);
    if (const auto n = ParseCount(text)) {
        // Without the limit, 4294967296 would narrow to 0 and be taken for a light.
        if (*n <= UINT32_MAX && FindEffect2dKind(uint32_t(*n))) return uint32_t(*n);
        return std::nullopt;
    }
    for (const TEffect2dKind& k : Kinds2d)
        if (SameText(text, k.Name)) return k.Type;
    return std::nullopt;
}

// Gives the data alone, without the 20-byte head. A light gets usable values, the other known
// types get zeros of their table size (none for a sun glare), and an unknown type gives an empty
// result, so Add2dEffect checks the type beforehand.
std::vector<uint8_t> DefaultEffect2dData(uint32_t type)
{
    const TEffect2dKind* kind = FindEffect2dKind(type);
    TByteWriter w;
    if (type == 0) {
        // The street lamp of the game's own models, in white: corona seen up to 100 units away, light
        // reaching 12, corona 2.5 and shadow 8 units wide, shown by day and by night.
        w.U8(255).U8(255).U8(255).U8(200);
        w.F32(100.0f).F32(12.0f).F32(2.5f).F32(8.0f);
        w.U8(0); // corona always on
        w.U8(0); // no reflection on wet roads
        w.U8(0); // no lens flare
        w.U8(40); // shadow colour multiplier
        w.U8(0x60); // flags 1: day, night
        w.Fixed("coronastar", 24).Fixed("shad_exp", 24);
        w.U8(0); // shadow Z distance
        w.U8(0); // flags 2
        w.U8(0).U8(0).U8(100); // look direction: up
        // Fills up to the 80 bytes the table states: 4 for the colour, 16 for the floats, 5 single
        // bytes, 48 for the two names, 2 more bytes, 3 for the direction and these 2.
        w.Zeros(2);
    } else if (kind) {
        w.Zeros(kind->DataSize);
    }
    return w.Take();
}

bool Is2dEffectSection(const TSecNode* node)
{
    return node && node->Rec.SecType == rw2dEffect;
}

// None means the section cannot be read, which is different from 0 for a readable section without
// entries.
std::optional<uint32_t> Count2dEffects(const TSecNode* node, std::string* why)
{
    const auto w = Walk2dEffects(node, why);
    if (!w) return std::nullopt;
    return uint32_t(w->Entries.size());
}

bool Add2dEffect(TApp& app, TSecNode* node, uint32_t type, std::string& error)
{
    std::string why;
    // WalkForEntry would refuse an empty section, and adding must work there, so the walk is made
    // directly.
    const auto w = Walk2dEffects(node, &why);
    if (!w) {
        error = Because(StepAdd2d, why);
        return false;
    }
    if (!FindEffect2dKind(type)) {
        error = std::string(StepAdd2d) + ": " + Num(type) + " is no type of 2d effect.";
        return false;
    }
    const std::vector<uint8_t> data = DefaultEffect2dData(type);
    TByteWriter writer;
    writer.F32(0).F32(0).F32(0).U32(type).U32(uint32_t(data.size())).Raw(data); // at 0, 0, 0
    // The list below holds only a view of these bytes, so this buffer has to live until the body
    // is rebuilt.
    const TBody entry = writer.Take();
    auto entries = EntryBytes(*w);
    // The new entry goes behind the last one but ahead of any tail bytes, which Rebuild2dEffects
    // writes at the end.
    entries.emplace_back(entry);
    return WriteBody(app, node, StepAdd2d, Rebuild2dEffects(*w, entries), error);
}

bool Duplicate2dEffect(TApp& app, TSecNode* node, uint32_t index, std::string& error)
{
    const auto w = WalkForEntry(node, index, StepDuplicate2d, error);
    if (!w) return false;
    auto entries = EntryBytes(*w);
    // The span is copied out first, since inserting can move the list's elements. The bytes it
    // points to lie in the old body and do not move.
    const std::span<const uint8_t> copy = entries[index];
    // The copy goes right behind its original, so the entries after it move up by one.
    entries.insert(entries.begin() + index + 1, copy);
    return WriteBody(app, node, StepDuplicate2d, Rebuild2dEffects(*w, entries), error);
}

bool Delete2dEffect(TApp& app, TSecNode* node, uint32_t index, std::string& error)
{
    const auto w = WalkForEntry(node, index, StepDelete2d, error);
    if (!w) return false;
    auto entries = EntryBytes(*w);
    // Removing the last remaining entry is allowed and leaves a count of 0, followed by the tail
    // if there is one.
    entries.erase(entries.begin() + index);
    return WriteBody(app, node, StepDelete2d, Rebuild2dEffects(*w, entries), error);
}

bool Move2dEffect(TApp& app, TSecNode* node, uint32_t index, bool up, std::string& error)
{
    const std::string step = up ? StepMoveUp2d : StepMoveDown2d;
    const auto w = WalkForEntry(node, index, step, error);
    if (!w) return false;
    // WalkForEntry has refused an empty section, so this cannot wrap.
    const size_t last = w->Entries.size() - 1;
    if (up ? index == 0 : index == last) {
        error = step + ": entry " + Num(uint64_t(index) + 1) + " is already the " + (up ? "first." : "last.");
        return false;
    }
    auto entries = EntryBytes(*w);
    // The views are swapped instead of the bytes, because neighbouring entries can differ in
    // length.
    std::swap(entries[index], entries[up ? index - 1 : index + 1]);
    return WriteBody(app, node, step, Rebuild2dEffects(*w, entries), error);
}

// ---------------------------------------------------------------- night vertex colours

std::optional<TNightColor> ParseNightColor(std::string_view text, std::string& why)
{
    std::vector<std::string_view> parts;
    size_t i = 0;
    auto separator = [](char c) { return c == ';' || c == ',' || c == ' ' || c == '\t'; };
    // Cuts the text at any run of separators, so "255; 0, 10" gives three parts and doubled or
    // trailing separators do no harm.
    while (i < text.size()) {
        while (i < text.size() && separator(text[i])) ++i;
        const size_t from = i;
        while (i < text.size() && !separator(text[i])) ++i;
        if (i > from) parts.push_back(text.substr(from, i - from));
    }
    uint8_t v[4] = {};
    // Either count is a colour. The loop stops at the first part that is not a whole number up to
    // 255, and the same message covers both faults.
    bool ok = parts.size() == 3 || parts.size() == 4;
    for (size_t k = 0; ok && k < parts.size(); ++k) {
        const auto n = ParseCount(parts[k]);
        ok = n && *n <= 255;
        if (ok) v[k] = uint8_t(*n);
    }
    if (!ok) {
        why = "'" + std::string(text)
            + "' is no colour: give red; green; blue and, if it should change, alpha, each "
              "a whole number from 0 to 255.";
        return std::nullopt;
    }
    TNightColor c { v[0], v[1], v[2], {} };
    // With three parts alpha stays unset, which tells PutColor to leave the old byte alone; that
    // is not the same as an alpha of 0.
    if (parts.size() == 4) c.A = v[3];
    return c;
}

bool IsNightColorsSection(const TSecNode* node)
{
    return node && node->Rec.SecType == rwNightColors;
}

std::optional<uint32_t> CountNightColors(const TSecNode* node, std::string* why)
{
    return NightColorsOf(node, why);
}

bool SetNightColor(TApp& app, TSecNode* node, uint32_t vertex, const TNightColor& color, std::string& error)
{
    auto w = WalkNight(node, StepSetNight, error);
    if (!w) return false;
    // PutColor does not check its vertex, so this test is what keeps the write inside the body.
    if (vertex >= w->Count) {
        error = std::string(StepSetNight) + ": there is no vertex " + Num(uint64_t(vertex) + 1)
            + "; the night vertex colours are numbered 1 to " + Num(w->Count) + ".";
        return false;
    }
    PutColor(w->Body, vertex, color);
    return WriteBody(app, node, StepSetNight, w->Body, error);
}

bool SetAllNightColors(TApp& app, TSecNode* node, const TNightColor& color, std::string& error)
{
    auto w = WalkNight(node, StepSetAllNight, error);
    if (!w) return false;
    for (uint32_t v = 0; v < w->Count; ++v) PutColor(w->Body, v, color);
    return WriteBody(app, node, StepSetAllNight, w->Body, error);
}

bool ScaleNightColors(TApp& app, TSecNode* node, double factor, std::string& error)
{
    // isfinite is needed beside the sign test because a NaN compares false with 0 and would slip
    // through.
    if (!std::isfinite(factor) || factor < 0) {
        error = std::string(StepScaleNight) + ": the factor must be a number of 0 or more.";
        return false;
    }
    auto w = WalkNight(node, StepScaleNight, error);
    if (!w) return false;
    for (uint32_t v = 0; v < w->Count; ++v) {
        uint8_t* p = w->Body.data() + 4 + 4 * size_t(v);
        // The cap comes before the rounding so that the result fits a byte: 200 times 2 gives 255,
        // and 101 times 0.5 is 50.5 and rounds to 51. The capping loses detail, so scaling by 2
        // and then by 0.5 turns 200 into 128. The fourth byte, alpha, is not touched.
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(std::min(255.0, p[c] * factor)));
    }
    return WriteBody(app, node, StepScaleNight, w->Body, error);
}

// ---------------------------------------------------------------- material effects

std::string TEffectTexture::Label() const
{
    std::string s = "Slot " + Num(Slot) + ", " + SlotTypeName(SlotType);
    // Of the slot types, the bump map alone has two texture places, so it alone needs the letter.
    if (SlotType == 1) s += Which == 0 ? " texture A" : " texture B";
    return s;
}

bool IsMaterialEffectsSection(const TSecNode* node)
{
    if (!node || node->Rec.SecType != rwMatFx) return false;
    // As the decoder tells the forms apart: an atomic's or world sector's section is the enable word; one
    // outside an extension is told by its 4-byte body.
    const TSecNode* ext = node->Parent();
    // The owner is the section around the extension, two levels up. It stays 0 when the section
    // does not sit in an extension or the extension has no parent.
    const uint32_t owner = ext && ext->Rec.SecType == rwExtension && ext->Parent() ? ext->Parent()->Rec.SecType : 0;
    if (owner == rwMaterial) return true;
    if (owner == rwAtomic || owner == rwWorldSector) return false;
    // Also reached for an extension with some other owner. A size of 0 passes here, and the walk
    // then reports that the effect type is missing.
    return node->Rec.Size != 4;
}

std::optional<std::vector<TEffectTexture>> EffectTextures(const TSecNode* node, std::string* why)
{
    return WalkEffectTextures(node, why);
}

// Puts a texture into a place or renames the one that is there. Name and mask are Latin-1 bytes,
// not UTF-8; the mask may be empty, the name may not.
bool SetEffectTexture(
    TApp& app, TSecNode* node, size_t place, std::string_view name, std::string_view mask, std::string& error)
{
    const auto t = PlaceFor(node, place, StepSetTexture, error);
    if (!t) return false;
    const std::string step = StepSetTexture;
    if (name.empty()) {
        error = step + ": a texture needs a name; to remove the texture, clear it.";
        return false;
    }
    for (auto [text, what] : { std::pair { name, "name" }, std::pair { mask, "mask" } }) {
        if (const std::string why = CheckTextureName(text, what); !why.empty()) {
            error = Because(step, why);
            return false;
        }
    }
    const TSecRecord& rec = node->Rec;
    const std::span<const uint8_t> body(rec.Data.Memory(), rec.Data.Size());
    TByteWriter texture;
    uint32_t from = 0, to = 0; // the bytes of the old body the new texture stands in for
    if (t->Present) {
        // Unless the children could be read, there is no telling which of them are the name and
        // the mask to replace.
        if (!t->Readable) {
            error = step + ": the texture of " + t->Label()
                + " cannot be read as a Struct and two Strings; clear it and set it again.";
            return false;
        }
        // The children as they are, with new name and mask.
        std::vector<TChild> children;
        // The result needs no check: Readable is set only after the same walk over the same bytes
        // succeeded.
        TextureChildren(body, t->TexAt, t->TexEnd, children);
        TByteWriter inner;
        int strings = 0;
        for (const TChild& c : children) {
            if (c.Type == rwString && strings < 2) {
                // The first two Strings are rewritten with the versions they had, in the order
                // ReadTexture took them.
                PutString(inner, strings++ == 0 ? name : mask, c.Version);
            } else {
                // Everything else is copied with its header, so the filter, extensions and surplus
                // Strings survive a rename.
                inner.Raw(body.subspan(c.At, 12 + size_t(c.Size)));
            }
        }
        // The size is counted anew, since names of other lengths change it, while the version is
        // taken from the old texture's header.
        texture.Header(rwTexture, uint32_t(inner.Size()), U32LE(&body[t->TexAt + 8])).Raw(inner.Get());
        from = t->TexAt;
        to = t->TexEnd;
    } else {
        // There is no old texture to copy versions from, so the section's own version is used
        // throughout.
        const uint32_t v = rec.Version;
        TByteWriter inner;
        inner.Header(rwStruct, 4, v).U32(NewEffectTextureFilter);
        PutString(inner, name, v);
        PutString(inner, mask, v);
        inner.Header(rwExtension, 0, v);
        // For the name "abc" and no mask the children take 16 + 16 + 16 + 12 = 60 bytes, which
        // makes a texture of 72 with its header.
        texture.Header(rwTexture, uint32_t(inner.Size()), v).Raw(inner.Get());
        // Equal ends mean a pure insertion, directly after the place's texture word, where the
        // walk expects the texture.
        from = to = t->FlagAt + 4;
    }
    TBody out(body.begin(), body.begin() + from);
    out.insert(out.end(), texture.Get().begin(), texture.Get().end());
    out.insert(out.end(), body.begin() + to, body.end());
    // The word lies ahead of the replaced bytes in both cases, so its old offset still holds in
    // the new body. Any other value than 0 that stood there becomes 1.
    PutU32LE(out.data() + t->FlagAt, 1);
    return WriteBody(app, node, step, out, error);
}

bool ClearEffectTexture(TApp& app, TSecNode* node, size_t place, std::string& error)
{
    const auto t = PlaceFor(node, place, StepClearTexture, error);
    if (!t) return false;
    if (!t->Present) {
        error = std::string(StepClearTexture) + ": " + t->Label() + " has no texture.";
        return false;
    }
    const TSecRecord& rec = node->Rec;
    // Leaves out the texture from its header to its end and keeps the slot's type and fields, so
    // the place remains and can be filled again. The texture need not be readable for this.
    TBody out(rec.Data.Memory(), rec.Data.Memory() + t->TexAt);
    out.insert(out.end(), rec.Data.Memory() + t->TexEnd, rec.Data.Memory() + rec.Data.Size());
    PutU32LE(out.data() + t->FlagAt, 0);
    return WriteBody(app, node, StepClearTexture, out, error);
}

// ---------------------------------------------------------------- the commands

bool Can2dEffects(const TSecNode* node, uint32_t atLeast)
{
    // Testing the section type first spares a walk over sections of another kind. With atLeast 0
    // the question is just whether the section can be read.
    const auto n = Is2dEffectSection(node) ? Count2dEffects(node) : std::nullopt;
    return n && *n >= atLeast;
}

bool CanNightColors(const TSecNode* node)
{
    const auto n = IsNightColorsSection(node) ? CountNightColors(node) : std::nullopt;
    return n && *n > 0;
}

bool CanSetEffectTexture(const TSecNode* node)
{
    const auto places = IsMaterialEffectsSection(node) ? EffectTextures(node) : std::nullopt;
    return places && !places->empty();
}

// Setting needs a place of any sort, clearing needs one that is filled.
bool CanClearEffectTexture(const TSecNode* node)
{
    const auto places = IsMaterialEffectsSection(node) ? EffectTextures(node) : std::nullopt;
    return places && std::ranges::any_of(*places, &TEffectTexture::Present);
}

bool Add2dEffect(TApp& app, TSecNode* node)
{
    // Zero is enough, as an entry can be added to a section that has none.
    if (!Can2dEffects(node, 0)) return false;
    std::string prompt = "Type of the new entry (its number or name):";
    for (const TEffect2dKind& k : Kinds2d) prompt += "\r\n" + Num(k.Type) + "  " + k.Name;
    const std::string answer = app.Ui.InputBox(StepAdd2d, prompt, "");
    if (TrimBlanks(answer).empty()) return false;
    const auto type = ParseEffect2dType(answer);
    if (!type) {
        app.Ui.ShowMessage(std::string(StepAdd2d) + ": '" + answer + "' is no type of 2d effect.");
        return false;
    }
    std::string error;
    return Report(app, Add2dEffect(app, node, *type, error), error);
}

bool Duplicate2dEffect(TApp& app, TSecNode* node)
{
    if (!Can2dEffects(node, 1)) return false;
    // The count can be dereferenced because Can2dEffects has just made the same walk with success.
    // The same holds for the other commands that ask for a number.
    const auto index = AskNumber(app, StepDuplicate2d, "Entry to duplicate", *Count2dEffects(node), "entry");
    if (!index) return false;
    std::string error;
    return Report(app, Duplicate2dEffect(app, node, *index, error), error);
}

bool Delete2dEffect(TApp& app, TSecNode* node)
{
    if (!Can2dEffects(node, 1)) return false;
    const auto index = AskNumber(app, StepDelete2d, "Entry to delete", *Count2dEffects(node), "entry");
    if (!index) return false;
    std::string error;
    return Report(app, Delete2dEffect(app, node, *index, error), error);
}

bool Move2dEffect(TApp& app, TSecNode* node, bool up)
{
    // With a single entry there is nowhere to move it, so two are needed.
    if (!Can2dEffects(node, 2)) return false;
    const std::string step = up ? StepMoveUp2d : StepMoveDown2d;
    const auto index
        = AskNumber(app, step, up ? "Entry to move up" : "Entry to move down", *Count2dEffects(node), "entry");
    if (!index) return false;
    std::string error;
    return Report(app, Move2dEffect(app, node, *index, up, error), error);
}

bool SetNightColor(TApp& app, TSecNode* node)
{
    if (!CanNightColors(node)) return false;
    const auto vertex
        = AskNumber(app, StepSetNight, "Vertex whose night colour to set", *CountNightColors(node), "vertex");
    if (!vertex) return false;
    // The box starts with the colour the vertex has: accepted unchanged (or cancelled) it changes nothing.
    const uint8_t* p = node->Rec.Data.Memory() + 4 + 4 * size_t(*vertex);
    // Written in the form ParseNightColor reads, alpha included. Deleting the fourth number leaves
    // the vertex's alpha as it is.
    const std::string now = Num(p[0]) + "; " + Num(p[1]) + "; " + Num(p[2]) + "; " + Num(p[3]);
    const std::string answer
        = app.Ui.InputBox(StepSetNight, "Colour of vertex " + Num(*vertex + 1) + " (red; green; blue; alpha):", now);
    if (TrimBlanks(answer).empty()) return false;
    std::string error;
    const auto color = ParseNightColor(answer, error);
    // Here error holds only the reason from ParseNightColor, so the step's name is put in front;
    // messages from the edit itself already carry it.
    if (!color) return Report(app, false, std::string(StepSetNight) + ": " + error);
    return Report(app, SetNightColor(app, node, *vertex, *color, error), error);
}

bool SetAllNightColors(TApp& app, TSecNode* node)
{
    if (!CanNightColors(node)) return false;
    // The box starts empty because the vertices can have different colours and there is no single
    // one to show.
    const std::string answer = app.Ui.InputBox(
        StepSetAllNight, "Colour for every vertex (red; green; blue, and alpha when it should change too):", "");
    if (TrimBlanks(answer).empty()) return false;
    std::string error;
    const auto color = ParseNightColor(answer, error);
    if (!color) return Report(app, false, std::string(StepSetAllNight) + ": " + error);
    return Report(app, SetAllNightColors(app, node, *color, error), error);
}

bool ScaleNightColors(TApp& app, TSecNode* node)
{
    if (!CanNightColors(node)) return false;
    const std::string answer = app.Ui.InputBox(StepScaleNight,
        "Factor for red, green and blue of every colour (0.5 darkens by half, 2 brightens to twice, alpha stays):", "");
    if (TrimBlanks(answer).empty()) return false;
    const auto factor = ParseFactor(answer);
    if (!factor) return Report(app, false, std::string(StepScaleNight) + ": '" + answer + "' is no number.");
    std::string error;
    return Report(app, ScaleNightColors(app, node, *factor, error), error);
}

bool SetEffectTexture(TApp& app, TSecNode* node)
{
    if (!CanSetEffectTexture(node)) return false;
    const std::vector<TEffectTexture> places = *EffectTextures(node);
    size_t place = 0;
    // With one place there is nothing to choose, and the question is skipped.
    if (places.size() > 1) {
        std::vector<std::string> list;
        for (size_t i = 0; i < places.size(); ++i) list.push_back(Num(i + 1) + "  " + PlaceLine(places[i]));
        const auto chosen = AskNumber(app, StepSetTexture, "Texture to set", uint32_t(places.size()), "texture", list);
        if (!chosen) return false;
        place = *chosen;
    }
    const TEffectTexture& t = places[place];
    // The boxes start with what is there: accepted unchanged (or cancelled) they change nothing.
    const std::string notLatin1
        = std::string(StepSetTexture) + ": texture names hold single-byte (Latin-1) characters only.";
    const std::string name(TrimBlanks(app.Ui.InputBox(StepSetTexture,
        "Texture name for " + t.Label() + " (at most " + Num(MaxTextureName) + " characters):", Latin1ToUtf8(t.Name))));
    // An empty name ends the command before the mask is asked for. For the mask an empty answer is
    // a valid choice.
    if (name.empty()) return false;
    const auto name1 = Latin1FromUtf8(name);
    if (!name1) return Report(app, false, notLatin1);
    const auto mask1
        = Latin1FromUtf8(TrimBlanks(app.Ui.InputBox(StepSetTexture, "Mask name (empty for none):", Latin1ToUtf8(t.Mask))));
    if (!mask1) return Report(app, false, notLatin1);
    std::string error;
    return Report(app, SetEffectTexture(app, node, place, *name1, *mask1, error), error);
}

bool ClearEffectTexture(TApp& app, TSecNode* node)
{
    if (!CanClearEffectTexture(node)) return false;
    const std::vector<TEffectTexture> all = *EffectTextures(node);
    // Maps the numbers shown to real places, since empty ones are left out of the list. If places
    // 0 and 2 are filled, the answer "2" becomes index 1 and leads to place 2.
    std::vector<size_t> present;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].Present) present.push_back(i);
    // CanClearEffectTexture has found at least one filled place, so front is there.
    size_t place = present.front();
    if (present.size() > 1) {
        std::vector<std::string> list;
        for (size_t i = 0; i < present.size(); ++i) list.push_back(Num(i + 1) + "  " + PlaceLine(all[present[i]]));
        const auto chosen
            = AskNumber(app, StepClearTexture, "Texture to clear", uint32_t(present.size()), "texture", list);
        if (!chosen) return false;
        place = present[*chosen];
    }
    std::string error;
    return Report(app, ClearEffectTexture(app, node, place, error), error);
}

} // namespace strandel
