// The document: the sections of one stream file as a tree, the bytes it keeps besides them, its state
// flags and its undo history, with what the file itself needs: loading, writing, recalculating sizes
// and offsets, restamping, commands with undo and redo (History.h). It knows no window, options or
// catalogue; the application (TApp) holds the open document and shows it, told of each change through
// the document's view.
#pragma once

#include "History.h"
#include "Loader.h"
#include "MemoryStream.h"
#include "ReadStream.h"
#include "SecTree.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

namespace strandel {

// Writes a section's 12-byte header (type, size, version stamp) at p.
void PutSectionHeader(uint8_t* p, const TSecRecord& rec);

// Whoever shows the document: told of what changed, after the document has changed it. Each call does
// nothing unless overridden (a document without a view works as well).
class TDocumentView {
public:
    virtual ~TDocumentView() = default;
    // Sizes and offsets were recalculated, or the loaded ones put back: the stream now takes total bytes.
    virtual void SizesChanged(uint64_t /*total*/) { }
    // Every stamp and the document's version changed.
    virtual void VersionChanged() { }
    // A node's record or kept bytes were swapped back or forth.
    virtual void RecordChanged(TSecNode* /*node*/) { }
    // The modified flag changed.
    virtual void ModifiedChanged() { }
    // Undo, redo or a command taken back selects the node (none: no selection).
    virtual void Select(TSecNode* /*node*/) { }
    // A step was recorded, undone or redone.
    virtual void StepDone() { }
    // A short message for the status bar.
    virtual void Status(const std::string& /*text*/) { }
};

class TDocument {
public:
    TDocument() = default;
    TDocument(const TDocument&) = delete;
    TDocument& operator=(const TDocument&) = delete;

    TSecTree Tree;
    std::string FileName;
    uint32_t FileVersion = 0;
    bool Modified = false;
    bool ParseError = false;
    // The sizes and offsets are still the ones the file was loaded with (no recalculation since).
    bool SizesFromFile = false;
    // Undo and redo of every change to the document (see TCommand).
    THistory History;
    // The size of the stream last loaded.
    uint64_t LoadedSize = 0;
    // Who shows the document (never none: a view that does nothing unless set).
    TDocumentView* View = &NoView;

    // Problems of the last load that do not stop it (a child that runs past its parent's end), one text
    // each; they set ParseError.
    std::vector<std::string> LoadErrors;
    size_t LoadErrorsDropped = 0;
    // What keeps the last file loaded from being a whole stream (StreamProblem): empty, not a RenderWare
    // stream, or cut short inside a section; empty text when nothing. All but an empty file set ParseError.
    std::string LoadProblem;

    // Forgets the sections, the kept bytes, the history and the load's problems.
    void Clear();
    // Replaces the sections by those of the stream (from its start): every top-level section, and the
    // bytes they do not cover as the tail. The history is cleared unless keepHistory, which keeps it
    // when the stream comes back in the same shape with the same records as the document had (a file
    // just written and read back). Returns the load's result (Loose already put in; its Stopped says
    // that reading stopped at a section beyond 4 GiB - 1). options.Version is ignored: the first
    // header sets it.
    TLoadResult Load(TReadStream& stream, TLoadOptions options = {}, bool keepHistory = false);

    // Sets or clears the modified flag, telling the view when it changes.
    void SetModified(bool on);
    void MarkModified() { SetModified(true); }

    // --- recalculation
    // Recomputes every size, offset, container flag and icon from the tree; returns the stream's size.
    // Throws ERangeError when the sizes add up to more than 4 GiB - 1.
    uint64_t Recalculate();
    // Recalculate, then tell the view.
    void UpdateSizes();
    // Marks the document modified, then UpdateSizes.
    void RecalcSizes();
    void CalcNodeSize(TSecNode* node);

    // --- writing
    // Assembles the whole stream in memory: every node in pre-order, its header, then its data.
    TMemoryStream WriteStream() const;
    // The same bytes handed to put piece by piece (headers, bodies, kept bytes), never held whole: a save
    // writes them through a few reused blocks instead of a fresh buffer of the file's size. Throws
    // ERangeError before the first piece when the stream would pass 4 GiB - 1 bytes.
    void WriteStreamTo(const std::function<void(std::string_view)>& put) const;
    // The body of one section as it stands in the written stream: its data, or its children with their
    // headers and everything below them, then its gap.
    TMemoryStream WriteBody(const TSecNode* node) const;
    // A digest of the tree's shape and record fields (not the data bytes): equal digests mean a file
    // read back came back as it was.
    uint64_t ShapeDigest() const;

    // Restamps every section and the document.
    void StampAll(uint32_t stamp);

    // The files the sections were read from that another program changed since (one line each: the
    // file's name and what changed); empty when none did. A save asks before writing what it reads
    // from them.
    std::string FilesChangedOnDisk() const;
    // The mapped files that another program cut short while they were open, whose lost bytes read as zeros
    // (see TFileBytes::Damaged).
    std::vector<const TFileBytes*> FilesCutShort() const;

    // The text a load's message box shows: the problem, then the errors; empty when there is neither.
    std::string LoadReport() const;
    // "2,048 bytes after the last section are kept as they are": what the document keeps besides its
    // sections (empty when nothing).
    std::string KeptBytesNote() const;

private:
    static inline TDocumentView NoView;
};

} // namespace strandel
