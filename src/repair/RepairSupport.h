// What the planners of the repairs share: the run they plan into and the places they name.
#pragma once

#include "Repair.h"

#include "ByteIO.h"
#include "Edit.h"
#include "SectionIds.h"

#include <algorithm>
#include <unordered_map>

namespace strandel {

class TRepairRun {
public:
    TRepairRun(const TApp& app, const TRepairOptions& options, TRepairPlan& plan)
        : App(app)
        , Options(options)
        , Plan(plan)
    {
    }
    const TApp& App;
    const TRepairOptions& Options;
    TRepairPlan& Plan;

    // "Clump > Geometry List > Geometry (index 12)"; the indexes are counted once per run.
    std::string Place(const TSecNode* node);
    // A change of a section's body; a body equal to the one it has is no change and is left out.
    void SetBody(const TSecNode* node, std::vector<uint8_t> body, std::string what);
    void AddChild(const TSecNode* node, uint32_t type, uint32_t version, std::vector<uint8_t> body, bool inExtension,
        std::string what);
    void Remove(const TSecNode* node, std::string what);
    void Refuse(const TSecNode* node, const std::string& why);

private:
    std::unordered_map<const TSecNode*, size_t> index_;
};

// The planners, each beside the repairs of its kind.
void PlanBinMesh(TRepairRun& run);
void PlanBounds(TRepairRun& run);
void PlanTextureSets(TRepairRun& run);
void PlanSkinWeights(TRepairRun& run);
void PlanCollisionBounds(TRepairRun& run);
void PlanStructCounts(TRepairRun& run);
void PlanNames(TRepairRun& run);
void PlanStrip(TRepairRun& run);

namespace repair {

// Calls f on each section of the types in pre-order, leaving out those inside a section it was called on.
template <class F> void ForEachOutermostOfTypes(const TSecTree& tree, const std::vector<uint32_t>& types, F&& f)
{
    const TSecNode* inside = nullptr;
    tree.ForEach([&](const TSecNode* n) {
        if (inside && InSubtree(n, inside)) return;
        if (std::find(types.begin(), types.end(), n->Rec.SecType) == types.end()) return;
        inside = n;
        f(n);
    });
}

// The body of a data section as a span (empty without data).
inline std::span<const uint8_t> BodyOf(const TSecNode* n)
{
    if (!n || !n->Rec.HasData) return {};
    return { n->Rec.Data.Memory(), n->Rec.Data.Size() };
}
inline std::vector<uint8_t> CopyOf(std::span<const uint8_t> b)
{
    return { b.begin(), b.end() };
}
inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}
inline void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void PutF32(std::vector<uint8_t>& b, size_t at, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    PutU32(b, at, u);
}

} // namespace repair

} // namespace strandel
