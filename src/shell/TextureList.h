// The texture list: which textures a document needs (named by the materials of its models, also inside
// a material effects section) and which it carries (the texture natives of its dictionaries), merged by
// name and sorted, and the two files it is saved as: a plain list and a texture list file.
#pragma once

#include "App.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace strandel {

enum TTextureOrigin : uint8_t { toRequired = 0, toIncluded = 1, toBoth = 2 };

// One texture as the file names it: single-byte text, zero-padded to 32 bytes, not necessarily
// zero-terminated when all 32 bytes are used.
struct TTextureEntry {
    std::array<uint8_t, 32> Name {};
    std::array<uint8_t, 32> AlphaName {};
    uint8_t Origin = toRequired;
};

// The tag of an origin: "Req", "Incl" or "R/I"; nullptr for any other value.
const char* TextureTagText(uint8_t origin);

// The bytes of a 32-byte name up to its first zero.
std::string_view StoredText(const std::array<uint8_t, 32>& field);
// The stored text without leading and trailing blanks and control characters (codes up to 32).
std::string_view TrimmedText(const std::array<uint8_t, 32>& field);

// The name a texture is found by: ASCII letters upper-cased (the games look textures up without regard
// to their case).
std::string TextureKey(std::string_view name);

// The list of one collection. An entry is found by its trimmed name without regard to the case of ASCII
// letters; the first entry met for a name keeps its spelling and alpha name.
struct TTextureList {
    std::vector<TTextureEntry> Textures;
    // The folder of the document with its trailing "/", written into the texture list file.
    std::string TextureDir;

    void Clear();
    // Merges one entry: a name already listed only has its origin widened to toBoth when the origins
    // differ; a new name is appended as it is.
    void AddTexture(const TTextureEntry& entry);
    // Ascending by trimmed name, lower-case ASCII letters compared as upper-case ones.
    void Sort();

private:
    std::unordered_map<std::string, size_t> index_; // upper-cased trimmed name -> position
};

// Adds the textures of every section of the tree, in pre-order, without sorting. fileVersion is the
// stamp the String headers inside a material effects section must carry.
void AddTextures(TTextureList& list, const TSecTree& tree, uint32_t fileVersion);
// Starts the list afresh from the whole document and sorts it.
void CollectTextures(TTextureList& list, const TApp& app);

// "Texture List for " and the document's file name.
std::string TextureListCaption(const std::string& fileName);
// The file name the save dialog proposes: the document's name with the extension ".txt".
std::string TextureListFileName(const std::string& fileName);

// A line of the plain list without its line end: the trimmed name, and " | " with the trimmed alpha name
// when there is one.
std::string PlainTextureLine(const TTextureEntry& e);
// The two formats, single-byte text with CR LF after every line.
std::string PlainTextureListText(const TTextureList& list);
std::string TxdListText(const TTextureList& list);
// Why the list cannot be written into a texture list file, empty when it can. The file is read line by
// line as keys and groups, so a name, alpha name or folder holding a line break would end its line and
// make the rest a line of its own (a path= key, a [TextureN] group); no control byte (below 32, and 127)
// is written. The reason names the texture by its number in the file (as [TextureN] counts, from 1) and
// shows its name with those bytes as "\xNN".
std::string TxdListProblem(const TTextureList& list);
// Write the whole file or nothing: a failure throws EFCreateError naming the file and leaves no
// half-written file behind. A list that cannot be written into a texture list file (TxdListProblem) is
// refused the same way, before the file is touched.
void SavePlainTextureList(const TTextureList& list, const std::string& fileName);
void SaveTxdList(const TTextureList& list, const std::string& fileName);

// The texture list window's save buttons: 1 plain text, 2 texture list file. Asks for the file (the
// proposal follows the document's name) and writes it; a cancelled dialog writes nothing. A list that
// cannot be written into a texture list file is reported instead (before the dialog), and nothing is
// written.
void SaveTextureList(TApp& app, const TTextureList& list, int format);

// The Texture list command: collects the open document's textures and hands them to show (the window),
// or says "No textures found."; an empty tree does nothing.
void TextureList1Click(TApp& app, const std::function<void(const TTextureList&)>& show);

} // namespace strandel
