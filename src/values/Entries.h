// The entry lists of plugin sections, edited as a whole: the 2d effects of a GTA geometry (add, duplicate,
// delete, reorder; the count word follows), its night vertex colours (one, all, scaled) and the textures of
// a material's effects (set or clear the texture of a bump, environment or dual map).
//
// Each change rebuilds the body from the entries it walked and is one undoable step named after it, with
// the sizes of the section and its parents recalculated. A body that cannot be walked (an entry running
// past the end, a texture section whose size does not fit) is refused with the reason, and nothing
// changes: an edit never guesses at bytes it could not read.
//
// The functions that change a section return false with the reason in error when they refuse; a change
// that leaves the bytes as they are makes no step. Indexes given to them count from 0; the messages
// number entries and vertices from 1, as the value list does ("[Effect 1 of 3]", "Color 1").
#pragma once

#include "App.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace strandel {

// ---------------------------------------------------------------- 2d effects

// A type of 2d effect and the data an added entry of it gets.
struct TEffect2dKind {
    uint32_t Type;
    const char* Name;
    uint32_t DataSize;
};
// The types an entry can be added as, in type order (2 is unused by the game).
std::span<const TEffect2dKind> Effect2dKinds();
// The kind of a type number; none for an unknown one.
const TEffect2dKind* FindEffect2dKind(uint32_t type);
// A type as the user writes it: its number, or its name in any case ("light", "Enter/Exit").
std::optional<uint32_t> ParseEffect2dType(std::string_view text);
// The data of a new entry of that type: a light is a white street lamp (corona "coronastar", shadow
// "shad_exp") in the 80-byte form the game's own files use; every other type is zeros.
std::vector<uint8_t> DefaultEffect2dData(uint32_t type);

bool Is2dEffectSection(const TSecNode* node);
// How many entries the section holds; none, with the reason in why, when it is no 2d effect section or
// its entries cannot be walked. An empty section holds none (a section just added).
std::optional<uint32_t> Count2dEffects(const TSecNode* node, std::string* why = nullptr);

// Appends an entry of the type at position (0, 0, 0) with DefaultEffect2dData.
bool Add2dEffect(TApp& app, TSecNode* node, uint32_t type, std::string& error);
// Puts a copy of entry index right after it.
bool Duplicate2dEffect(TApp& app, TSecNode* node, uint32_t index, std::string& error);
bool Delete2dEffect(TApp& app, TSecNode* node, uint32_t index, std::string& error);
// Swaps entry index with the one before it (up) or after it (down).
bool Move2dEffect(TApp& app, TSecNode* node, uint32_t index, bool up, std::string& error);

// ---------------------------------------------------------------- night vertex colours

// A colour to write; without alpha each vertex keeps its own.
struct TNightColor {
    uint8_t R = 0, G = 0, B = 0;
    std::optional<uint8_t> A;
};
// "r; g; b; a" as the value list shows it, or "r; g; b" (commas or blanks separate too); each 0 to 255.
std::optional<TNightColor> ParseNightColor(std::string_view text, std::string& why);

bool IsNightColorsSection(const TSecNode* node);
// How many colours the section holds: one per vertex of the geometry whose extension holds it (what its
// body holds when it lies elsewhere). None, with the reason, when it holds none (its flag is 0) or fewer
// than its geometry has vertices.
std::optional<uint32_t> CountNightColors(const TSecNode* node, std::string* why = nullptr);

bool SetNightColor(TApp& app, TSecNode* node, uint32_t vertex, const TNightColor& color, std::string& error);
bool SetAllNightColors(TApp& app, TSecNode* node, const TNightColor& color, std::string& error);
// Multiplies red, green and blue of every colour by factor (0 or more), rounded and kept within 0 to 255;
// alpha stays.
bool ScaleNightColors(TApp& app, TSecNode* node, double factor, std::string& error);

// ---------------------------------------------------------------- textures of material effects

// One place for a texture in a material's effects: the texture of an environment or dual map, or one of
// the two of a bump map. A texture is an embedded Texture section (Struct with the filter word, String
// name, String mask, Extension) after a word that says whether it is there.
struct TEffectTexture {
    uint32_t Slot = 1; // 1 or 2
    uint32_t SlotType = 0; // 1 bump map, 2 environment map, 4 dual texture
    uint32_t Which = 0; // a bump map's texture A (0) or B (1)
    bool Present = false;
    // A present texture whose children could be read: a Struct with the filter word and two Strings.
    bool Readable = false;
    std::string Name, Mask; // single-byte text, as stored
    uint32_t Filter = 0;
    // In the body: the "has texture" word, and the texture section (header included) when present.
    uint32_t FlagAt = 0, TexAt = 0, TexEnd = 0;

    // "Slot 1, Environment Map", "Slot 1, Bump Map texture B".
    std::string Label() const;
};

// The filter word of a texture the commands create: linear filtering between mip levels, wrap in U and V.
constexpr uint32_t NewEffectTextureFilter = 0x1106;
// Names longer than this do not fit the game's 32-byte texture names with their closing zero.
constexpr size_t MaxTextureName = 31;

// A Material Effects section of a material (not the enable word of an atomic or world sector).
bool IsMaterialEffectsSection(const TSecNode* node);
// The texture places of both effect slots in body order; none, with the reason, when the body cannot be
// walked (an unknown slot type, a texture section that does not fit).
std::optional<std::vector<TEffectTexture>> EffectTextures(const TSecNode* node, std::string* why = nullptr);

// Sets the texture of a place: a present texture keeps its filter word, extension and stamps and gets the
// new name and mask; an empty place gets a texture with NewEffectTextureFilter and the section's stamp.
// name and mask are single-byte text; the name may not be empty, neither may be longer than
// MaxTextureName.
bool SetEffectTexture(
    TApp& app, TSecNode* node, size_t place, std::string_view name, std::string_view mask, std::string& error);
// Removes the texture of a place; its word says there is none.
bool ClearEffectTexture(TApp& app, TSecNode* node, size_t place, std::string& error);

// ---------------------------------------------------------------- the commands

// The same, asking the user through app.Ui for what they need (the entry, type, colour, factor, place,
// names). A cancelled question changes nothing; a refusal is shown as a message. Each returns false when
// it was cancelled or refused.
bool Add2dEffect(TApp& app, TSecNode* node);
bool Duplicate2dEffect(TApp& app, TSecNode* node);
bool Delete2dEffect(TApp& app, TSecNode* node);
bool Move2dEffect(TApp& app, TSecNode* node, bool up);
bool SetNightColor(TApp& app, TSecNode* node);
bool SetAllNightColors(TApp& app, TSecNode* node);
bool ScaleNightColors(TApp& app, TSecNode* node);
bool SetEffectTexture(TApp& app, TSecNode* node);
bool ClearEffectTexture(TApp& app, TSecNode* node);

// When the commands can do something: a walkable section of their kind with at least that many entries,
// colours, texture places or present textures.
bool Can2dEffects(const TSecNode* node, uint32_t atLeast);
bool CanNightColors(const TSecNode* node);
bool CanSetEffectTexture(const TSecNode* node);
bool CanClearEffectTexture(const TSecNode* node);

} // namespace strandel
