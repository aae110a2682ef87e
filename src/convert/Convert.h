// Conversions of whole documents for the games' needs: frame names out of user data, models restamped to
// RW 3.4, texture dictionaries rewritten for the Xbox. Each command is one undoable step; questions and
// reports go through the Ui port.
#pragma once

#include "App.h"
#include "Batch.h"
#include "Conversions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace strandel {

// A user data section in an extension of a frame list: the sections the frame-name walk converts.
bool IsFrameUserData(const TSecNode* node);
// A texture: a struct in a texture native in a texture dictionary.
bool IsTexture(const TSecNode* node);
// Whether a texture's header is the Xbox one already (constant 5, depth 32, DXT1 or DXT3 code).
bool HasXboxHeader(const TSecRecord& texture);

// User data (rwUserData) holding one entry of strings becomes a frame name section (rwFrameName) holding the
// first string without its last byte. Shows why when the section does not qualify and leaves it as it
// was; returns whether it converted. Sizes are not recalculated (the caller does).
// With problems, the reasons go there instead of into a message box (a batch reports them together).
bool UserDataToFrame(TApp& app, TCommand& cmd, TSecNode* node, std::vector<std::string>* problems = nullptr);
// Whether UserDataToFrame converts the node (without saying why not).
bool CanConvertToFrame(const TSecNode* node);
// The popup's single-section conversion as one step; a node that does not qualify changes nothing (a
// user data section says why).
void ConvertToFrame(TApp& app, TSecNode* node);
// Every user data section in an extension of a frame list, in tree order; returns how many converted.
int ConvertFrameUserData(TApp& app, TCommand& cmd, std::vector<std::string>* problems = nullptr);
// The frame list's user data to frame names, then every section stamped StampRW34 (one step); whether
// anything changed.
bool ConvertDffToRW34(TApp& app, std::vector<std::string>* problems = nullptr);

// Every texture of every dictionary rewritten for the Xbox, all or none. A texture qualifies when it is a
// D3D8 one (constant 8) of depth 16 compressed as DXT1 or DXT3 whose levels are each led by the size a
// level of its side has; its header gets the constant 5, depth 32 and the code 0x0C (DXT1) or 0x0E (DXT3),
// its levels follow their total size without their own size words. When any texture fails, nothing
// changes and the problems (one text per failed check, in tree order) are given back. One step, with
// the sizes recalculated.
// Interactive (the single-file command): the problems are reported in one report headed "No textures
// converted." (so is a dictionary without textures); on success the document is stamped StampRW35 and
// the count is reported. Without it nothing is shown and the stamp stays.
struct TTxdConversion {
    size_t Converted = 0; // the textures rewritten: all of them, or none
    std::vector<std::string> Problems; // why none was
};
TTxdConversion ConvertTxdToXbox(TApp& app, bool interactive);
// Every PS2 texture of the dictionary as a D3D8 one (8888, or PAL8 for palette textures, every level kept),
// and the dictionary's device id D3D8, as one step; all or none (TxdPc.cpp).
TTxdConversion ConvertTxdToPc(TApp& app, bool interactive);
// What a dictionary conversion came to for the conversion table: converted; failed with its problems (or
// with why, on its own: the user asked to convert this very file); else unchanged.
TFileConversion TxdOutcome(TTxdConversion txd, TConversionUse use, const char* why);
// A dictionary conversion from the menu: asks the question (the ConvertTxd one), converts, and on success
// says done in the status bar.
void AskAndConvertTxd(TApp& app, const char* question, TTxdConversion (*convert)(TApp&, bool), const char* done);

// The inverse bone matrices of a skin: 68 bytes per bone at its end (PlayerIBMs.bin, beside the settings).
std::string PlayerIbmsPath(const TApp& app);
// The skins the two commands are for: a skin section in a document of RW 3.3 or later (the export), or in
// an old 0x310 document (the repair).
bool IsNewerSkin(const TApp& app, const TSecNode* node);
bool IsOldSkin(const TApp& app, const TSecNode* node);
// Whether the export would write the matrices: a newer skin with data whose matrices its body holds.
bool CanExportIbmData(const TApp& app, const TSecNode* node);
// Whether the repair has a skin to rebuild: an old skin with data whose vertices its body holds. (The
// matrix file is checked when it runs: without it the repair says where it should come from.)
bool CanMakeValidSkin(const TApp& app, const TSecNode* node);
// Writes a 3.3 skin's matrices to path; false (after its message) when the skin has none to give.
bool ExportIbmData(TApp& app, const TSecNode* node, const std::string& path);
// Rebuilds an old skin in the 3.3 layout: 24 bones, its vertex data, the matrices of ibmPath; stamps the
// document StampRW33 (one step). False (after its message) when the skin's data is missing or ibmPath is
// missing or not exactly 24 matrices long; throws EFOpenError when ibmPath is not a regular file.
bool MakeValidSkin(TApp& app, TSecNode* node, const std::string& ibmPath);
// The two with PlayerIbmsPath, for the skins they are for (other nodes are left alone, false).
bool ExportIbmData(TApp& app, const TSecNode* node);
bool MakeValidSkin(TApp& app, TSecNode* node);

// Batch conversion: one conversion of the registry (Conversions.h) over every matching file of a folder
// or entry of an archive, each opened, converted and saved where it came from (RunBatch, Batch.h).
// The regular files of folder whose extension is the conversion's (any letter case), sorted by name.
std::vector<std::string> MatchingFiles(const std::string& folder, const TConversion& conversion);
// Whether the open document needs the conversion no more (false when the conversion cannot tell).
bool AlreadyConverted(const TApp& app, const TConversion& conversion);
// Converts the open document and saves it in place (no reload). A document that needs the conversion no
// more is left as it is. Errors propagate (the file on disk stays as it was: saves are atomic).
// A document that is no sound file (empty, no stream, cut short, or with load errors: LoadTrouble) fails
// with that reason unless the user agrees to convert it all the same (the ConvertDespiteErrors question;
// the command-line tool answers it by --force). With dryRun the document is converted but not saved: the
// outcome is what a real run would come to.
TFileConversion ConvertAndSave(TApp& app, const TConversion& conversion, bool dryRun = false);
// The menu command: choose the folder, confirm the list of its files, close the document (asking about
// its changes), then convert each file. A file's problems or error are collected and the run goes on;
// it ends with no document open, the counts in the status bar and one report of the counts and of what
// failed. Until the list is confirmed and the document closed, nothing changes.
TBatchCounts BatchConvert(TApp& app, const TConversion& conversion);
// The same over the entries of an archive (container, a name the document store lists) whose names end in
// the conversion's extension: the question lists them by name, each is converted and written back into the
// archive.
TBatchCounts ConvertEntries(TApp& app, const TConversion& conversion, const std::string& container);

// Menu commands, with their questions.
void ConverttoFrame1Click(TApp& app);
void UserDatatoFrameConversion1Click(TApp& app);
void ConvertDFFtoRW341Click(TApp& app);
void ConvertTXDtoXBOX1Click(TApp& app);
void ConvertTXDtoPC1Click(TApp& app);
void ExportIBMData1Click(TApp& app);
void MakeValidSkin1Click(TApp& app);
inline void BatchConversion1Click(TApp& app)
{
    BatchConvert(app, *FindConversion("dff-rw34"));
}
inline void BatchConversion2Click(TApp& app)
{
    BatchConvert(app, *FindConversion("txd-xbox"));
}

} // namespace strandel
