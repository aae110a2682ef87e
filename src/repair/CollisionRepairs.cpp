// The bounds of a collision record grown to hold what it holds.
#include "RepairSupport.h"

#include "RuleSupport.h"

#include <cmath>
#include <cstdio>

namespace strandel {

using namespace repair;

void PlanCollisionBounds(TRepairRun& run)
{
    // The box grows to hold every vertex, sphere and box of the record, and the sphere (about its own
    // centre) to hold every vertex, as the check reads them. Bounds that are bigger than what they hold stay:
    // the game's own vehicles have boxes around the whole body, not only around the collision.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwCollisionModel || !n->Rec.HasData) return;
        const std::span<const uint8_t> body = BodyOf(n);
        const uint8_t* b = body.data();
        const auto c = CollisionOf(b, body.size());
        if (!c) return;
        const float slack = rules::CollisionSlack(*c);
        std::array<float, 3> low = c->Min, high = c->Max;
        float radius = c->Radius;
        bool finite = true;
        const auto take = [&](const float* from, const float* to) {
            for (size_t k = 0; k < 3; ++k) {
                finite = finite && std::isfinite(from[k]) && std::isfinite(to[k]);
                if (from[k] < c->Min[k] - slack) low[k] = std::min(low[k], from[k]);
                if (to[k] > c->Max[k] + slack) high[k] = std::max(high[k], to[k]);
            }
        };
        for (uint64_t v = 0; v < c->Vertices; ++v) {
            const std::array<float, 3> p = CollisionVertex(b, *c, v);
            take(p.data(), p.data());
            const float reach = rules::FromCentre(*c, p.data());
            if (reach > c->Radius + slack) radius = std::max(radius, reach);
        }
        for (uint64_t k = 0; k < c->Spheres; ++k) {
            const std::array<float, 6> around = BoxAround(CollisionSphere(b, *c, k));
            take(&around[0], &around[3]);
        }
        for (uint64_t k = 0; k < c->Boxes; ++k) {
            const std::array<float, 6> e = CollisionBox(b, *c, k);
            take(&e[0], &e[3]);
        }
        if (!finite || !std::isfinite(c->Radius)) return run.Refuse(n, "its spheres or boxes hold numbers that are no finite numbers");
        if (low == c->Min && high == c->Max && radius == c->Radius) return;
        std::vector<uint8_t> out = CopyOf(body);
        for (size_t k = 0; k < 3; ++k) {
            PutF32(out, size_t(CollisionBoundsAt + 4 * k), low[k]);
            PutF32(out, size_t(CollisionBoundsAt + 12 + 4 * k), high[k]);
        }
        PutF32(out, size_t(CollisionBoundsAt + 36), radius);
        char text[320];
        std::string what;
        if (low != c->Min || high != c->Max) {
            std::snprintf(text, sizeof text, "bounding box (%g, %g, %g) to (%g, %g, %g) now (%g, %g, %g) to (%g, %g, %g)",
                double(c->Min[0]), double(c->Min[1]), double(c->Min[2]), double(c->Max[0]), double(c->Max[1]), double(c->Max[2]),
                double(low[0]), double(low[1]), double(low[2]), double(high[0]), double(high[1]), double(high[2]));
            what = text;
        }
        if (radius != c->Radius) {
            std::snprintf(text, sizeof text, "bounding sphere radius %g now %g", double(c->Radius), double(radius));
            what += (what.empty() ? "" : "; ") + std::string(text);
        }
        run.SetBody(n, std::move(out), what);
    });
}

} // namespace strandel
