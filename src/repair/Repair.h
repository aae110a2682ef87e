// Repairs of what exporters and other tools break: each one mends one kind of fault everywhere in the
// document, in one undoable step, and says what it changed.
//
// A repair first plans: it reads the document and lists the changes it would make (a section's new body,
// a section to add or to remove), each with a line saying what changes, and the places it will not touch
// with the reason (a triangle pointing past the vertices is reported, never guessed at). Running it makes
// the planned changes as one step named after it, with sizes recalculated. A repair whose plan is empty
// changes nothing: that is what the window's entries and the command line's dry run show.
//
// Every repair is one entry of the table (Repairs()): its id for the command line ("bin-mesh"), the name
// of its undo step, the check rules whose findings it clears and its planner. The window's menu entries
// are commands of the command table that run these.
#pragma once

#include "App.h"
#include "Batch.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace strandel {

// What a repair is run with.
struct TRepairOptions {
    // The section types the strip repair removes.
    std::vector<uint32_t> StripTypes;
};

// One planned change.
struct TRepairEdit {
    enum TKind : uint8_t {
        SetBody, // Node gets Body as its data
        AddChild, // a section of Type with Body is appended to Node (to its Extension with InExtension,
                  // which is made when Node has none)
        Remove, // Node goes with everything below it
    };
    TKind Kind = SetBody;
    TSecNode* Node = nullptr;
    std::vector<uint8_t> Body;
    uint32_t Type = 0;
    uint32_t Version = 0;
    bool InExtension = false;
    // What changes, for the report: "Clump > ... > Geometry (index 12): ...".
    std::string What;
};

struct TRepairPlan {
    std::vector<TRepairEdit> Edits;
    // The places the repair leaves alone, with the reason, in the report's form.
    std::vector<std::string> Refused;
    bool Empty() const { return Edits.empty(); }
};

class TRepairRun;
struct TRepair {
    std::string_view Id; // "bin-mesh"
    std::string_view Step; // the undo step: "Build Bin Mesh"
    std::string_view Help; // what it does, a line for the command line's help
    std::span<const std::string_view> Clears; // the check rules whose findings it clears
    void (*Plan)(TRepairRun& run) = nullptr;
    // It removes the section types of TRepairOptions::StripTypes: without them it has nothing to do, and
    // the window asks for them first.
    bool TakesTypes = false;
};

// Every repair, in menu order.
std::span<const TRepair> Repairs();
const TRepair* FindRepair(std::string_view id);
// The repair that clears a check rule's findings; none for a rule no repair clears.
const TRepair* RepairForRule(std::string_view ruleId);

TRepairPlan PlanRepair(const TApp& app, const TRepair& repair, const TRepairOptions& options = {});

struct TRepairReport {
    bool Changed = false;
    std::vector<std::string> Changes; // a line per change
    std::vector<std::string> Refused;
};
// Plans and makes the changes as one undoable step (named Step); nothing is recorded when
// there is nothing to change.
TRepairReport RunRepair(TApp& app, const TRepair& repair, const TRepairOptions& options = {});
// Whether running it would change something.
bool CanRepair(const TApp& app, const TRepair& repair, const TRepairOptions& options = {});

// The same from the window: the strip repair asks for its types first (the types the document holds,
// by name); the report is shown in one box. False when it was cancelled or changed nothing.
bool RepairDocument(TApp& app, const TRepair& repair);
// The repair over every model, dictionary and animation of an archive (container, a name the document
// store lists): the strip repair asks for its types among the named ones (TypeNames), the entries are
// listed for a yes, then each is opened, repaired and written back when it changed (RunBatch). An entry
// the loader could not read whole is left alone and reported, with the places each repair left alone.
TBatchCounts RepairEntries(TApp& app, const TRepair& repair, const std::string& container);

// The body of a Bin Mesh PLG built from a geometry's triangles: a triangle list, a split per material
// that has triangles (in material order), each triangle's corners in winding order. None, with the
// reason, where the triangles do not allow one (a corner past the vertices, a material past the list).
std::optional<std::vector<uint8_t>> BuildBinMesh(const TSecNode* geometry, std::string& why);

// Section types as the user names them: short names ("2dfx", "night-colours", "collision",
// "right-to-render" ...; TypeNames lists them), a catalogue name in any letter case ("Right To
// Render"), or a number ("0x1F", "31"), separated by commas. None, with the reason in why, when a name is
// unknown.
std::optional<std::vector<uint32_t>> ParseSectionTypes(const TApp& app, std::string_view text, std::string& why);
struct TTypeName {
    std::string_view Name;
    uint32_t Type;
};
std::span<const TTypeName> TypeNames();

// A section as the reports name it: "Clump > Geometry List > Geometry (index 12)".
std::string PlaceOf(const TApp& app, const TSecNode* node);

} // namespace strandel
