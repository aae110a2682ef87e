// Section inspection: what the window shows for the selected section -- header labels, path, info
// panel, hex table, value list and data view -- and the decoders that read section bodies.
#pragma once

#include "App.h"
#include "ByteIO.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace strandel {

// Installs ShowSection as the application's section display.
void InstallInspector(TApp& app);

// Fills every display field for the node.
void ShowSection(TApp& app, TSecNode* node);

// One line of the hex table: the 8 bytes from line*8 on (fewer on the last line) of a body of size
// bytes, numbered from base. No line end.
void FormatHexLine(std::string& out, const uint8_t* data, uint32_t size, uint32_t line, uint32_t base);
inline uint32_t HexLineCount(uint32_t size)
{
    return size / 8 + (size % 8 ? 1 : 0);
}
// The whole hex table of a record's body, lines joined by CR LF, numbered by the options' AbsOffset.
std::string WriteHexTable(const TApp& app, const TSecRecord& rec);
// The text of the hex view as shown: the table of the display's node, or the message in its place.
std::string HexViewText(const TApp& app);
// The value list as the text export writes it: per row the key, a blank and the trimmed value (the key
// alone when the value is empty), CR LF after every line.
std::string ValueListText(const TValueList& rows);
// The same appended to out, with the line ends given.
void AppendValueListText(std::string& out, const TValueList& rows, std::string_view eol = "\r\n");

// Writes v as "%.3f" with the given decimal separator into [out, end) (at least 64 bytes) and returns
// the end of the text.
char* FormatF3(char* out, char* end, float v, char decimalSeparator);

// The 56-byte frame of a frame list.
struct TFrameRecord {
    float Rotation[9];
    float Position[3];
    int32_t Parent;
    uint32_t Integer;
};
static_assert(sizeof(TFrameRecord) == 56);

// The key of the row that says where a body ends that a decoder read beyond (see TInspector).
constexpr const char* BodyEndKey = "[End of Body]";

// The decoding context of one section: a bounds-checked reader over the body and the display services.
// Reads past the end of the body deliver zeros for the missing bytes and never touch other memory.
//
// A body that ends inside a field says so: a read that asks for bytes beyond the end marks the body as
// cut, the next row added becomes the one row "[End of Body]" with "the body ends at byte N; 'KEY' is
// missing" (KEY the key of the row it stands for, without brackets, indent and colon), and every row after
// it is dropped. A decoder reads a field and then adds its row, so the row named is the first field that
// is not whole; the zeros read after it are never shown.
//
// Every row knows the bytes it was read from: a row added with AddFieldRow names its field, any other row
// stands for the bytes read since the row before it (a type-less, read-only field).
class TInspector {
public:
    // Rows, info and data text go to the application's display, with progress shown.
    TInspector(TApp& app, TSecNode* node);
    // Rows, info and data text go to the given places; no progress, nothing shown.
    TInspector(TApp& app, TSecNode* node, TValueList& rows, std::string& info, std::string& data);

    TApp& App;
    TSecNode* Node;
    TSecRecord& Rec;
    // The body, read from a position of the inspector's own: showing a section changes nothing in it.
    TByteReader Body;

    const TOptions& Options() const { return App.Options; }
    uint32_t FileVersion() const { return App.Doc.FileVersion; }

    // --- reading
    uint32_t Position() const { return uint32_t(Body.Position()); }
    uint32_t Size() const { return uint32_t(Body.Size()); }
    // Bytes from the position to the end (0 when the position is past the end).
    uint32_t Remaining() const { return uint32_t(Body.Remaining()); }
    // Copies n bytes; the bytes beyond the end of the body are zero. The position moves past what was read.
    void Read(void* dst, uint32_t n);
    uint8_t U8();
    uint16_t U16();
    int32_t I32();
    uint32_t U32();
    float F32();
    // Reads n bytes (the position moves past all of them) and returns the text up to the first NUL, cut
    // to the 256 bytes of the text buffer the format was read into.
    std::string Text(uint32_t n);
    // Moves the position; negative and oversized moves are clamped to the body.
    void Skip(int64_t n);
    void SetPosition(uint32_t p) { Body.SetPosition(p); }
    // How many entries of entrySize bytes the rest of the body can hold, for a count read from the data:
    // never more than asked, never negative.
    uint32_t Fit(int64_t count, uint32_t entrySize) const;

    // Whether a read asked for bytes beyond the end of the body.
    bool Cut() const { return cut_; }
    // Adds the end-of-body row when a read was cut and no row has been added since (a decoder that stops
    // after a value it does not show); DecodeSection calls it after the decoder.
    void ShowCut();

    // --- display services
    // Adds a row; after a cut read the end-of-body row instead, and after that nothing.
    void AddValueRow(std::string_view key, std::string_view value);
    // The same, with what the row's number means as its hint (when the row is shown).
    void AddValueRow(std::string_view key, std::string_view value, std::string hint);
    // Moves past n bytes that are not listed and adds a row that stands for them (a row's bytes are those
    // read since the row before it).
    void AddSkippedRow(std::string_view key, std::string_view value, int64_t n);
    // Adds the row of a field whose bytes and type are known.
    void AddFieldRow(std::string_view key, std::string_view value, const TRowField& field);
    // The same, with what the row's number means as its hint (when the row is shown).
    void AddFieldRow(std::string_view key, std::string_view value, const TRowField& field, std::string hint);
    void SetSecInfo(const std::string& text);
    // The data-view text.
    std::string& DataText();
    // Sets the progress bar to the position in the body, on even percentages only.
    void StepProgress();
    // Sets the progress bar to the position in the body.
    void ProgressToPosition();
    // The list-or-skip pattern for long arrays. The heading is "[" + count + blockName + "]". With
    // SkipCoords on its value is "skipped" and the position moves past count * entrySize bytes; with it off
    // the heading has an empty value and each entry (numbered from 1) is read and formatted into a row.
    using TEntryFormatter = std::function<void(TInspector&, uint32_t index, const uint8_t* entry)>;
    void ShowEntryBlock(int32_t count, uint32_t entrySize, std::string_view blockName, const std::string& status,
        const TEntryFormatter& entry);

    // --- notations
    static std::string Dec(int32_t v) { return std::to_string(v); }
    static std::string UDec(uint32_t v) { return std::to_string(v); }
    static std::string Hex2(uint32_t v);
    // "%.3f" with the locale's decimal separator.
    std::string F3(float v) const;
    // Several f3 values joined by "; ".
    std::string F3List(const float* v, int n) const;
    // "0.###": at most three decimals, trailing zeros dropped.
    std::string G3(float v) const;
    // "%d; %d; %d; %d" of four bytes.
    static std::string Bytes4(const uint8_t* b);

private:
    // Notes a read of n bytes from the position.
    void Reading(uint64_t n)
    {
        if (n > Remaining()) cut_ = true;
    }
    void AddBodyEndRow(std::string_view missing);

    bool cut_ = false;
    bool cutShown_ = false;
    TValueList& rows_;
    std::string& info_;
    std::string& data_;
    bool quiet_ = false;
    // Where the bytes of the next plain row begin.
    uint32_t rowStart_ = 0;
};

// The layout of a Skin PLG body (bone weights of a geometry). Two layouts are in use: the older one keeps a
// 4-byte marker before each bone's 64-byte inverse matrix; the newer one has a list of the used bones
// after the header, bare 64-byte matrices and split data (bone limit, mesh count, RLE size and, for a
// non-zero mesh count, the remap tables) after them. The vertex count is not stored in the skin: it is
// the owning geometry's.
struct TSkinLayout {
    uint32_t Bones = 0; // byte 0
    uint32_t UsedBones = 0; // byte 1: the used-bone list (the older layout writes 0 and has no list)
    int64_t Vertices = 0; // the geometry's vertex count, or derived from the body when there is no geometry
    bool FromGeometry = false;
    bool SplitData = false; // the newer layout
    uint32_t MatricesAt = 0; // body offset of the first matrix record
    uint32_t MatrixRecord = 68; // 68 (marker and matrix) or 64
};
// The vertex count in the Struct of the geometry whose Extension holds the node; -1 when the node does not
// sit in a geometry's extension or the geometry has no struct.
int64_t OwningGeometryVertices(const TSecNode* node);
// The same for any 32-bit field of the geometry's Struct header (offset 12: the morph target count).
int64_t OwningGeometryField(const TSecNode* node, size_t offset);
// Reads the layout of a skin body. The layout whose size equals the body wins; where both fit (three bones,
// no used-bone list) the marker decides; where none does, a used-bone list or a file of RW 3.4 or later
// means the newer layout.
TSkinLayout ReadSkinLayout(const TSecNode* skin, uint32_t fileVersion);

// The name (which 0) or mask (which 1) of a PS2 texture native, whose header Struct is given: the text of
// the first or second String section of the texture native, at most 32 bytes; "" when there is none.
std::string Ps2TextureName(const TSecNode* structNode, int which);
// The name of a texture native whose header Struct is given, on any platform: the header's 32-byte name
// field up to its first zero, or for PS2 the first String section.
std::string TextureNativeName(const TSecNode* structNode);

// A section's rows, info and data view as the display would show them, without touching the display.
struct TDecoded {
    TValueList Rows;
    std::string Info;
    std::string Data;
};
TDecoded DecodeRows(TApp& app, TSecNode* node);
// What the display shows of any section besides its labels and hex view: the info line (for a container,
// an empty or a foreign section too), the rows and the data view, into the given places (emptied
// first). It reads the document, the options and the catalogue and changes nothing, so that sections can
// be described on several threads at once (dump does).
void DescribeSection(TApp& app, TSecNode* node, TValueList& rows, std::string& info, std::string& data);
// The labels the display shows above a section, as ShowSection writes them: "[0x16]", the type's name,
// "Size: N Bytes", "Offset: N", and the path of types from the top ("Clump > Frame List").
void AppendSecIdLabel(std::string& out, const TApp& app, const TSecRecord& rec);
void AppendSecSizeLabel(std::string& out, const TApp& app, const TSecRecord& rec);
void AppendSecOffsetLabel(std::string& out, const TApp& app, const TSecRecord& rec);

// Reads the body with the decoder the registry (Registry.h) names for the section; a section no decoder
// knows says so in the info text.
void DecodeSection(TInspector& in);
// The decoders; the registry says which sections each reads.
void DecodeString(TInspector& in);
void DecodeFrameName(TInspector& in);
void DecodeTextureStruct(TInspector& in);
void DecodeMaterialStruct(TInspector& in);
void DecodeMaterialListStruct(TInspector& in);
void DecodeFrameListStruct(TInspector& in);
void DecodeClumpStruct(TInspector& in);
void DecodeAtomicStruct(TInspector& in);
void DecodeTextureNativeStruct(TInspector& in);
void DecodeTexDictStruct(TInspector& in);
void DecodeGeometryListStruct(TInspector& in);
void DecodeGeometryStruct(TInspector& in);
void DecodeSkin(TInspector& in);
void DecodeHAnim(TInspector& in);
void DecodeUserData(TInspector& in);
void DecodeBinMesh(TInspector& in);
// GTA plugins
void Decode2dEffect(TInspector& in);
void DecodeBreakable(TInspector& in);
void DecodeNightColors(TInspector& in);
void DecodeReflectionMaterial(TInspector& in);
void DecodeSpecularMaterial(TInspector& in);
void DecodeCollisionModel(TInspector& in);
void DecodePipelineSet(TInspector& in);
// RenderWare plugins and structs
void DecodeMatFx(TInspector& in);
void DecodeUVAnimDictStruct(TInspector& in);
void DecodeAnimation(TInspector& in);
void DecodeUVAnimStruct(TInspector& in);
void DecodeRightToRender(TInspector& in);
void DecodeMorph(TInspector& in);
void DecodeSkyMipmap(TInspector& in);
void DecodeLightStruct(TInspector& in);
void DecodeCameraStruct(TInspector& in);
void DecodeFrameIndexStruct(TInspector& in);
// Worlds and their plugins (World.cpp)
void DecodeWorldStruct(TInspector& in);
void DecodePlaneSectionStruct(TInspector& in);
void DecodeAtomicSectionStruct(TInspector& in);
void DecodeCollisionPlg(TInspector& in);
void DecodeGeometricPvs(TInspector& in);
void DecodeLightmapPlg(TInspector& in);
// Other streams and plugins (Streams.cpp)
void DecodeParticles(TInspector& in);
void DecodeDeltaMorph(TInspector& in);
void DecodeDeltaAnimStruct(TInspector& in);
void DecodePiTexDictionary(TInspector& in);
void DecodeTableOfContents(TInspector& in);
// PS2 texture rasters (Ps2Raster.cpp)
void DecodePs2RasterHeader(TInspector& in);
void DecodePs2RasterData(TInspector& in);
// Replaces the data-view text with the 3ds Max script of a 25-frame skinned model (the frame list
// struct node is in.Node); leaves it alone for any other model.
void GenerateMaxScript(TInspector& in);

} // namespace strandel
