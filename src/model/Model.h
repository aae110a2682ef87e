// The drawable model of a section: the geometries a Geometry, an Atomic, a Clump or a Geometry List holds,
// or the sectors of a World, as triangles ready for a 3D view (the window's model view, strandel-cli
// render). Built from the document alone. A geometry whose Struct stores no triangles is drawn from the
// lists or strips of its Bin Mesh PLG. Whatever cannot be drawn (a triangle naming a vertex the geometry
// lacks, a vertex that is no finite number or lies absurdly far out, a geometry whose vertices are kept in
// a platform's native data) is left out and said in the model's notes, so a damaged file still shows what
// it can.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace strandel {

class TSecNode;
class TDocument;

// Column-major 4 x 4 matrices (right, up, at, position), as the frames store them.
using TMatrix = std::array<float, 16>;
inline constexpr TMatrix IdentityMatrix { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

struct TModelMaterial {
    const TSecNode* Node = nullptr; // its Material section
    std::array<uint8_t, 4> Color { 255, 255, 255, 255 };
    std::string Texture; // the texture's name, empty without a texture
    std::string Mask;    // the alpha mask's name
};

// One geometry placed in the model.
struct TModelPart {
    const TSecNode* Geometry = nullptr; // its Geometry section (or a world's Atomic Section)
    const TSecNode* Atomic = nullptr;   // the atomic placing it; none for a geometry shown on its own
    // Model space from the geometry's own space: column-major 4 x 4 (the frame's matrix and its parents').
    TMatrix Matrix = IdentityMatrix;
    std::vector<float> Positions; // x, y, z a vertex
    std::vector<float> Normals;   // x, y, z a vertex; empty when the geometry stores none
    std::vector<float> Uvs;       // u, v a vertex, the first set; empty when there is none
    std::vector<uint8_t> Colors;  // the prelight r, g, b, a a vertex; empty when there is none
    // Three vertices a triangle, only triangles that can be drawn; TriangleMaterial gives each one's
    // material (an index into Materials, or -1 where the geometry names a material it lacks).
    std::vector<uint32_t> Indices;
    std::vector<int32_t> TriangleMaterial;
    std::vector<TModelMaterial> Materials;
    std::array<float, 4> Sphere {}; // the bounding sphere the geometry stores (centre, radius; a sector's: around its box)
    // A world's sector with the light flag is lit as RenderWare lights worlds: the lights add to the
    // prelight (black in a world lit only by its lights). A geometry's prelight is scaled by the light.
    bool PrelightPlusLight = false;
};

// A frame of a clump's Frame List in the clump's space: its name (from its Frame name section; empty
// without one), its matrix and its parent's number (-1 for a root, and for a parent that does not come
// before it).
struct TModelFrame {
    std::string Name;
    TMatrix Matrix = IdentityMatrix;
    int32_t Parent = -1;
};

// A clump's collision record (GTA's Collision Model section, version 2 to 4), in the clump's space.
struct TModelCollision {
    std::vector<float> Vertices;                 // x, y, z a vertex of the mesh
    std::vector<uint32_t> Faces;                 // three vertex numbers a face
    std::vector<std::array<float, 4>> Spheres;   // centre, radius
    std::vector<std::array<float, 6>> Boxes;     // minimum and maximum corners
};

struct TModel {
    std::vector<TModelPart> Parts;
    std::vector<TModelFrame> Frames; // a clump's
    std::optional<TModelCollision> Collision; // a clump's, when it carries one that can be read

    // What was left out, one sentence each.
    std::vector<std::string> Notes;
    // The box around every vertex drawn, in model space (all zeros for an empty model).
    std::array<float, 3> Min {}, Max {};
    size_t Triangles() const;
};


// Which section's model the view shows for a section: the Clump a section of a clump lies in (every
// atomic placed by its frame), else the Geometry List, Geometry or Atomic itself; the World a section of
// a world lies in; none for a section that is no model section and lies in none.
const TSecNode* ModelSectionOf(const TSecNode* node);
// The model of the section ModelSectionOf names: a Clump places every atomic's geometry by the atomic's
// frame (and its parents'); a Geometry List or a Geometry shows its geometries each in its own space; an
// Atomic outside a clump its own geometry; a World every Atomic Section below its Plane Sections, each a
// part in the world's space. None for a section that is no model section.
std::optional<TModel> BuildModel(const TDocument& doc, const TSecNode* node);

// The dictionary a model's textures are looked for in by default: the same name with .txd.
std::string DictionaryBeside(const std::string& model);

// a x b (b applied first).
TMatrix MultiplyMatrices(const TMatrix& a, const TMatrix& b);
// The point p (x, y, z) moved by m.
inline std::array<float, 3> TransformPoint(const TMatrix& m, const float* p)
{
    return { m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
        m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14] };
}

// What the selection highlights inside the model: for each part, whether all of it is selected (its atomic,
// its geometry or sector, or a Plane Section above the sector), and the triangles of a selected material
// (none when the selection is not inside the model).
struct THighlight {
    std::vector<bool> WholePart;
    std::vector<std::vector<uint32_t>> Triangles; // triangle numbers per part
};
THighlight HighlightOf(const TModel& model, const TSecNode* selected);

} // namespace strandel
