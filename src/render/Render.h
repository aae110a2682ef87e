// Drawing a model (Model.h) with OpenGL 3.3: the window's model view draws through the context Qt gives
// it, strandel-cli render through an offscreen context of its own (EGL without a window; Mesa's software
// renderer is enough). Both draw the same picture from the same camera.
#pragma once

#include "Model.h"
#include "TextureImage.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace strandel {

class TDocument;

// Where the model is seen from: turned about the up axis (z, as the games have it) by Yaw and tilted by
// Pitch (degrees), Distance away from Target.
struct TCamera {
    float Yaw = 145, Pitch = 25, Distance = 1;
    std::array<float, 3> Target {};
    float Fov = 40; // the vertical field of view, degrees
    // The fixed camera of a picture: the whole model in view from the front right, a little above.
    static TCamera Framing(const TModel& model);
};

// The triangle under a point of a view of width x height pixels (x, y from its top left, as the mouse
// gives them): the nearest one the ray from the camera through the point meets, whichever side faces it.
struct TPicked {
    size_t Part = 0;
    uint32_t Triangle = 0; // among the part's drawn triangles (TriangleMaterial's numbering)
    float Distance = 0;
};
std::optional<TPicked> PickTriangle(const TModel& model, const TCamera& camera, float width, float height, float x, float y);
// Where a point of model space stands in a view of width x height pixels (from its top left); none behind
// the camera.
std::optional<std::array<float, 2>> ProjectToView(const TCamera& camera, float width, float height, const std::array<float, 3>& point);
// The section a picked triangle stands for: its material, else its atomic, else its geometry or sector.
const TSecNode* SectionOfTriangle(const TModel& model, const TPicked& picked);

struct TRenderOptions {
    bool Wireframe = false;
    // Draws at most about CoarseTriangles of a big model (an even share of every material's triangles): the
    // frames of an orbit and the first frame of a big model, before the whole is drawn.
    bool Coarse = false;
    // A short line along each vertex normal (every k-th vertex of a big model), and the bounding sphere
    // each geometry stores as three circles.
    bool Normals = false;
    bool Sphere = false;
    // A clump's frames: a line from each frame to its parent and a small cross at each, over the model.
    bool Frames = false;
    // A clump's collision record: its mesh's edges, its spheres and its boxes, over the model.
    bool Collision = false;
    std::array<float, 4> Background { 0.23f, 0.25f, 0.28f, 1 };
};

// The pictures of a dictionary's textures by name in lower case (the first level of each that decodes).
using TTexturePictures = std::map<std::string, TImageLevel>;
TTexturePictures DictionaryPictures(const TDocument& txd);

// Draws with the OpenGL context that is current when each call is made (the same one each time).
class TModelRenderer {
public:
    TModelRenderer();
    ~TModelRenderer(); // the context must be current
    TModelRenderer(const TModelRenderer&) = delete;
    TModelRenderer& operator=(const TModelRenderer&) = delete;

    // Compiles the shaders; false with the reason when the context cannot run them.
    bool Init(std::string& error);
    // The model to draw and the pictures its materials name (a name missing is drawn in the material's
    // colour, with a note).
    void SetModel(const TModel& model, const TTexturePictures& pictures);
    // The selection's triangles drawn tinted (see HighlightOf).
    void SetHighlight(const THighlight& highlight);
    void Draw(const TCamera& camera, int width, int height, const TRenderOptions& options);
    // Whether the model is big enough for Coarse to draw less of it.
    bool HasCoarse() const;
    static constexpr size_t CoarseTriangles = 150000;
    // A material seen through is drawn triangle by triangle farthest first when it has at most this many
    // triangles (sorted again for each view); a bigger one in the order of the file.
    static constexpr size_t SortedTriangles = 65536;
    // What the last SetModel could not draw as asked (missing pictures), one sentence each.
    const std::vector<std::string>& Notes() const;

private:
    struct TState;
    std::unique_ptr<TState> s_;
    void MakeLines(const TModel& model);
};

// An OpenGL 3.3 context without a window (EGL; Mesa's software renderer is enough), current on the thread
// that made it, drawing into a picture of size x size pixels.
class TOffscreenContext {
public:
    TOffscreenContext();
    ~TOffscreenContext();
    TOffscreenContext(const TOffscreenContext&) = delete;
    TOffscreenContext& operator=(const TOffscreenContext&) = delete;
    // False, with the reason, when the system gives no such context.
    bool Open(uint32_t size, std::string& error);
    // The picture drawn so far: RGBA rows from the top.
    TImageLevel Read() const;
    // Waits until everything asked of the context is drawn.
    void Finish() const;

private:
    struct TState;
    std::unique_ptr<TState> s_;
};

// A picture of the model from camera, size x size pixels, drawn through an offscreen OpenGL context: RGBA
// rows from the top. None, with the reason, when the system gives no such context.
std::optional<TImageLevel> RenderOffscreen(const TModel& model, const TTexturePictures& pictures, const TCamera& camera,
    uint32_t size, const TRenderOptions& options, std::string& error);

} // namespace strandel
