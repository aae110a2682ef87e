// Carrying sections from one model into another: the 2d effects, night colours, collision and other
// plugin sections of an original model copied into a re-export that lost them.
//
// Each section of the chosen types in the source sits in the Extension of an owner: a clump, a frame, a
// geometry, an atomic, a material. The owner is matched in the destination by its position (the k-th
// geometry of the k-th clump's geometry list, frame k of the frame list); where the two models have a
// different number of frames, geometries or atomics, frames are matched by name and geometries and atomics
// by the name of their atomic's frame. The copy replaces the destination's sections of that type in the
// owner's Extension (in the place of the first of them), or is appended there. A section whose owner has
// no match, or whose data is tied to a vertex count the destination's geometry does not have, is reported
// and not copied.
#pragma once

#include "App.h"

#include <cstdint>
#include <string>
#include <vector>

namespace strandel {

struct TTransplantReport {
    bool Changed = false;
    std::vector<std::string> Copied; // a line per section copied: where from, where to
    size_t Same = 0; // of them, the ones the destination had already, the same
    std::vector<std::string> Unmatched; // a line per section left behind, with the reason
};

// Copies the sections of the types from source (a document of its own) into the application's document,
// as one undoable step ("Carry Sections"). app names the sections of both in the report.
TTransplantReport TransplantSections(TApp& app, const TSecTree& source, const std::vector<uint32_t>& types);

// The types of the sections that could be carried from a tree: those standing in an Extension, in type
// order.
std::vector<uint32_t> TransplantableTypes(const TSecTree& source);

// The window's command: asks for the source file, then for the types to carry (those the source holds,
// 2d effects, night colours and collision ticked), and shows the report. False when cancelled or nothing
// changed.
bool TransplantFromFile(TApp& app);

} // namespace strandel
