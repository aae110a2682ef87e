// Conversions of whole documents for the games' needs: frame names out of user data, models restamped to
// RW 3.4, texture dictionaries rewritten for the Xbox. Each command is one undoable step; questions and
// reports go through the Ui port.
#pragma once

#include "App.h"

#include <cstdint>
#include <string>

namespace strandel {

// User data (0x11F) holding one entry of strings becomes a frame name section (0x0253F2FE) holding the
// first string without its last byte. Shows why when the section does not qualify and leaves it as it
// was; returns whether it converted. Sizes are not recalculated (the caller does).
bool UserDataToFrame(TApp& app, TCommand& cmd, TSecNode* node);
// Every user data section in an extension of a frame list, in tree order; returns how many converted.
int ConvertFrameUserData(TApp& app, TCommand& cmd);
// The frame list's user data to frame names, then every section stamped 0x1003FFFF (one step).
void ConvertDffToRW34(TApp& app);

// Every texture of every dictionary rewritten to the Xbox header (constant 5, depth 32, DXT1 -> 12,
// DXT3 -> 15), all or none: when any texture fails a check, each problem is reported and nothing changes.
// Interactive (the single-file command): on success the document is stamped 0x1400FFFF and the count is
// reported; otherwise "No textures converted.". Returns whether textures were rewritten.
bool ConvertTxdToXbox(TApp& app, bool interactive);

// Menu commands, with their questions.
void ConverttoFrame1Click(TApp& app);
void UserDatatoFrameConversion1Click(TApp& app);
void ConvertDFFtoRW341Click(TApp& app);
void ConvertTXDtoXBOX1Click(TApp& app);

} // namespace strandel
