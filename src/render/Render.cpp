/*
 * Draws a TModel with OpenGL 3.3, finds the triangle or the screen point a position belongs to,
 * and can do the drawing without a window through EGL. Control runs from Init, which builds the
 * shader program, to SetModel, which copies a model into buffers grouped by material, then to
 * SetHighlight if wanted and Draw for a view. Picking and projecting work on the TModel and the
 * camera alone, without OpenGL, but share the camera's eye frame with the drawing. The renderer's
 * OpenGL objects live in its TState, and its calls need the context they were made in to be
 * current. RenderOffscreen runs the whole path once and reads the picture back.
 */
#include "Render.h"

#include "Decode.h"
#include "Document.h"
#include "IniFile.h"
#include "SectionIds.h"

// Must stand before the include: glcorearb.h declares the OpenGL functions themselves, and not
// just their pointer types, only when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace strandel {

namespace {

using TMat = TMatrix;

TMat Mul(const TMat& a, const TMat& b) { return MultiplyMatrices(a, b); }

std::array<float, 3> Sub(const std::array<float, 3>& a, const std::array<float, 3>& b) { return { a[0] - b[0], a[1] - b[1], a[2] - b[2] }; }
// The right-handed cross product, so Cross(x, y) gives z; EyeFrameOf counts on this order for its
// right and up.
std::array<float, 3> Cross(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
}
float Dot(const std::array<float, 3>& a, const std::array<float, 3>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The vector scaled to length 1. A zero vector comes back unchanged instead of being divided by
// zero, as does one holding NaN, for which l > 0 is false.
std::array<float, 3> Norm(std::array<float, 3> v)
{
    const float l = std::sqrt(Dot(v, v));
    if (l > 0) v = { v[0] / l, v[1] / l, v[2] / l };
    return v;
}

constexpr float Pi = 3.14159265358979f;

// The camera's eye: Distance from the target, turned by yaw about z and raised by pitch.
std::array<float, 3> EyeOf(const TCamera& c)
{
    // The camera keeps its angles in degrees.
    const float yaw = c.Yaw * Pi / 180, pitch = c.Pitch * Pi / 180;
    // A unit vector from the target towards the eye. Yaw 0 and pitch 0 give (0, -1, 0), an eye on
    // the negative y side looking along +y; yaw 90 moves it to +x, and pitch 90 puts it straight
    // above.
    const std::array<float, 3> dir { std::cos(pitch) * std::sin(yaw), -std::cos(pitch) * std::cos(yaw), std::sin(pitch) };
    return { c.Target[0] + dir[0] * c.Distance, c.Target[1] + dir[1] * c.Distance, c.Target[2] + dir[2] * c.Distance };
}

// The eye and the directions it sees along: forward to the target, to its right and up on the screen
// (z up, unless it looks straight along z). The view, the picking and the projection all use this one.
struct TEyeFrame {
    std::array<float, 3> Eye, Forward, Right, Up;
};
// Looking along +y from (0, -5, 0) to the origin gives forward (0, 1, 0), right (1, 0, 0) and up
// (0, 0, 1). The three are unit vectors at right angles as long as eye and target differ.
TEyeFrame EyeFrameOf(const std::array<float, 3>& eye, const std::array<float, 3>& target)
{
    const std::array<float, 3> f = Norm(Sub(target, eye));
    std::array<float, 3> up { 0, 0, 1 };
    // Within about 2.5 degrees of the z axis the cross product with z shrinks towards zero and
    // would give no steady right direction, so y takes over as up.
    if (std::fabs(Dot(f, up)) > 0.999f) up = { 0, 1, 0 };
    const std::array<float, 3> s = Norm(Cross(f, up));
    // Right and forward are already perpendicular unit vectors, so their cross product needs no
    // normalising.
    return { eye, f, s, Cross(s, f) };
}
TEyeFrame EyeFrameOf(const TCamera& camera) { return EyeFrameOf(EyeOf(camera), camera.Target); }

// Turns model space into eye space, where OpenGL looks along -z: hence the negated forward in the
// third row. The rows are right, up and -forward, written column by column, and the last column
// moves the eye to the origin.
TMat LookAt(const std::array<float, 3>& eye, const std::array<float, 3>& target)
{
    const TEyeFrame e = EyeFrameOf(eye, target);
    const auto &f = e.Forward, &s = e.Right, &u = e.Up;
    return { s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, -Dot(s, eye), -Dot(u, eye), Dot(f, eye), 1 };
}

// The projection for a vertical field of view in degrees; the horizontal one follows from aspect,
// width over height. Near must be above zero and below far. A point at distance nearZ gets depth
// -1, one at farZ depth 1.
TMat Perspective(float fovDeg, float aspect, float nearZ, float farZ)
{
    // Pi / 360 both halves the angle and turns it into radians: 90 degrees give tan 45 = 1, so f
    // is 1.
    const float f = 1.0f / std::tan(fovDeg * Pi / 360);
    TMat m {};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (farZ + nearZ) / (nearZ - farZ);
    // Puts the distance in front of the eye into w, by which OpenGL then divides.
    m[11] = -1;
    m[14] = 2 * farZ * nearZ / (nearZ - farZ);
    return m;
}

// The text starts right behind the parenthesis because #version has to come before anything else
// in a shader but blanks and comments. The locations 0 to 3 are the attribute numbers UseVertices
// sets. The normal and vPos leave in the model's space, so the light stays fixed to the model
// while the camera turns.
const char* const VertexShader = R"(#version 330 core
layout(location = 0) in vec3 pos;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 color;
uniform mat4 mvp;
uniform mat4 model;
out vec3 vNormal;
out vec3 vPos;
out vec2 vUv;
out vec4 vColor;
void main() {
    gl_Position = mvp * vec4(pos, 1.0);
    vNormal = mat3(model) * normal;
    vPos = (model * vec4(pos, 1.0)).xyz;
    vUv = uv;
    vColor = color;
}
)";

// The light runs from 0.45 to 1, and abs lights both sides of a triangle alike, since both are
// drawn. A prelight of 0.2 under a light of 0.45 becomes 0.09 when scaled (lit 1) and 0.65 when
// added (lit 2). Pixels with almost no alpha are discarded, so they leave no depth that would hide
// what is behind them. The tint's alpha says how far the colour moves to the tint; 0 leaves it
// alone.
const char* const FragmentShader = R"(#version 330 core
in vec3 vNormal;
in vec3 vPos;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D tex;
uniform int textured;
uniform int lit;
uniform vec4 material;
uniform vec4 tint;
out vec4 outColor;
// lit: 0 unlit, 1 the light scales the prelight, 2 the light adds to the prelight (a world's sectors),
// 3 the light from each triangle's own plane (a geometry with neither normals nor prelight, which would
// otherwise be a flat silhouette).
void main() {
    vec4 c = material;
    if (textured != 0) c *= texture(tex, vUv);
    float light = 1.0;
    if (lit != 0) {
        vec3 n = lit == 3 ? normalize(cross(dFdx(vPos), dFdy(vPos))) : normalize(vNormal);
        light = 0.45 + 0.55 * abs(dot(n, normalize(vec3(0.4, -0.6, 0.7))));
    }
    if (lit == 2) c *= vec4(min(vColor.rgb + vec3(light), vec3(1.0)), vColor.a);
    else c *= vec4(vColor.rgb * light, vColor.a);
    if (c.a < 0.02) discard;
    outColor = vec4(mix(c.rgb, tint.rgb, tint.a), c.a);
}
)";

// Returns the shader's name, or 0 with the driver's log in error; the failed shader is already
// deleted then. The caller owns a shader it gets back.
GLuint Compile(GLenum type, const char* source, std::string& error)
{
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        // One byte less than the array is offered, so the zeroed last byte ends the text in any
        // case.
        glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        error = std::string("the OpenGL shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// A vertex as OpenGL reads it: the colour as the file keeps a prelight, four bytes (a million vertices are
// 36 MB instead of 48 with the colour in floats).
struct TVertex {
    // The order and sizes here are what UseVertices describes to OpenGL by offset and what
    // SetModel copies into byte for byte: 12 + 12 + 8 + 4 bytes.
    float Position[3];
    float Normal[3];
    float Uv[2];
    uint8_t Color[4];
};
// Padding or a changed field would alter the stride and the memory a big model takes; this stops
// the build instead.
static_assert(sizeof(TVertex) == 36);

// Draws from the vertices of vbo.
void UseVertices(GLuint vbo)
{
    constexpr GLsizei stride = sizeof(TVertex);
    // The buffer must be bound first: each glVertexAttribPointer call ties its attribute to the
    // buffer bound at that moment.
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(TVertex, Position)));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(TVertex, Normal)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(TVertex, Uv)));
    // GL_TRUE maps the bytes 0 to 255 onto 0 to 1, so the shader sees the colour as a vec4 of
    // fractions.
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(offsetof(TVertex, Color)));
}

// A line's end in the layout of the model's vertices: white, so that the material's colour gives the line's.
void PutLineEnd(std::vector<TVertex>& v, const float* p)
{
    v.push_back({ { p[0], p[1], p[2] }, { 0, 0, 1 }, { 0, 0 }, { 255, 255, 255, 255 } });
}

// A sphere as three circles about its centre c (one in each plane of two axes), of segments lines each;
// none for a sphere that is no finite number, not positive or absurdly big.
void Circles(std::vector<TVertex>& lines, const float* c, float r, int segments)
{
    // Adding the four numbers tests them at once: one NaN or infinity among them makes the sum not
    // finite.
    if (!std::isfinite(c[0] + c[1] + c[2] + r) || !(r > 0) || r >= 1e7f) return;
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < segments; ++k)
            for (int e = 0; e < 2; ++e) {
                // e picks the start or the end of line k, so neighbouring lines meet, and the last
                // one ends at a full turn, where the first began. With 64 segments a sphere takes
                // 3 x 64 x 2 = 384 vertices.
                const float t = float(k + e) * 2 * Pi / float(segments);
                float q[3] = { c[0], c[1], c[2] };
                // Axis 0 moves y and z, axis 1 z and x, axis 2 x and y; the remainder wraps the
                // numbers around.
                q[(axis + 1) % 3] += r * std::cos(t);
                q[(axis + 2) % 3] += r * std::sin(t);
                PutLineEnd(lines, q);
            }
}

// Lines' vertices into a buffer of their own; none for none.
void Upload(const std::vector<TVertex>& vertices, GLuint& vbo, GLsizei& count)
{
    count = GLsizei(vertices.size());
    // An empty list leaves vbo untouched, so the caller passes one that is 0. Clear and Draw take
    // 0 to mean that there is no buffer.
    if (!count) return;
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(TVertex)), vertices.data(), GL_STATIC_DRAW);
}

} // namespace

// Aims at the middle of the model's box and backs off until the sphere around that box fits the
// vertical field of view. The angles keep the camera's defaults.
TCamera TCamera::Framing(const TModel& model)
{
    TCamera c;
    for (int k = 0; k < 3; ++k) c.Target[size_t(k)] = (model.Min[size_t(k)] + model.Max[size_t(k)]) / 2;
    const std::array<float, 3> half = Sub(model.Max, c.Target);
    // The lower bound keeps the distance above zero for an empty model or one with a single point,
    // where the box has no size.
    const float radius = std::max(std::sqrt(Dot(half, half)), 0.01f);
    // A sphere touches the edge of a cone of half angle a when its centre is radius / sin a away.
    // With a radius of 10 and a field of view of 60 degrees that is 10 / 0.5 = 20, and the 5
    // percent margin makes it 21.
    c.Distance = radius / std::sin(c.Fov * Pi / 360) * 1.05f;
    return c;
}

// Tries the ray against each triangle of each part and keeps the nearest hit in front of the eye.
// x and y count from the view's top left corner, in the same unit as width and height. The test
// goes by shape alone: a texture's transparent pixels are hit like others.
std::optional<TPicked> PickTriangle(const TModel& model, const TCamera& camera, float width, float height, float x, float y)
{
    if (width <= 0 || height <= 0) return std::nullopt;
    // The ray through the point, in the frame the view's LookAt and Perspective make.
    const TEyeFrame e = EyeFrameOf(camera);
    const auto &eye = e.Eye, &f = e.Forward, &side = e.Right, &u = e.Up;
    const float t = std::tan(camera.Fov * Pi / 360);
    // Maps the view onto the plane at distance 1 before the eye. In a view of 800 x 600, x = 800
    // gives t x 800 / 600 and x = 400 gives 0; y is flipped because it grows downwards while up on
    // the screen is positive.
    const float nx = (2 * x / width - 1) * t * width / height, ny = (1 - 2 * y / height) * t;
    // Made unit length so that the distance found below is in the model's units and can be
    // compared between parts.
    const std::array<float, 3> dir = Norm({ f[0] + side[0] * nx + u[0] * ny, f[1] + side[1] * nx + u[1] * ny, f[2] + side[2] * nx + u[2] * ny });
    std::optional<TPicked> best;
    for (size_t i = 0; i < model.Parts.size(); ++i) {
        const TModelPart& p = model.Parts[i];
        // Vertices are moved to model space by the part's matrix, since the ray is in that space
        // too.
        const auto place = [&](uint32_t v) { return TransformPoint(p.Matrix, &p.Positions[3 * size_t(v)]); };
        for (size_t k = 0; k + 2 < p.Indices.size(); k += 3) {
            // Moller-Trumbore: where the ray meets the triangle's plane, and whether inside it.
            const std::array<float, 3> a = place(p.Indices[k]), e1 = Sub(place(p.Indices[k + 1]), a), e2 = Sub(place(p.Indices[k + 2]), a);
            const std::array<float, 3> h = Cross(dir, e2);
            const float det = Dot(e1, h);
            // Near zero the ray runs along the triangle's plane, or the triangle has no area. The
            // sign is not tested, so triangles are hit from behind as well, as the drawing shows
            // both sides.
            if (std::fabs(det) < 1e-12f) continue;
            const std::array<float, 3> s0 = Sub(eye, a);
            // bu and bv are the hit's weights along the two edges from a. Inside the triangle
            // neither is negative and their sum is at most 1.
            const float bu = Dot(s0, h) / det;
            if (bu < 0 || bu > 1) continue;
            const std::array<float, 3> q = Cross(s0, e1);
            const float bv = Dot(dir, q) / det;
            if (bv < 0 || bu + bv > 1) continue;
            const float d = Dot(e2, q) / det;
            // Hits behind the eye have d of zero or less. At equal distances the earlier triangle
            // stays. The number k / 3 counts in the model's own order, not in the order the
            // renderer draws.
            if (d > 0 && (!best || d < best->Distance)) best = TPicked { i, uint32_t(k / 3), d };
        }
    }
    return best;
}

// The reverse of the mapping in PickTriangle: a point straight ahead lands at (width / 2, height /
// 2). A point outside the view but before the eye still gives coordinates, below zero or beyond
// the size, so the caller has to clip.
std::optional<std::array<float, 2>> ProjectToView(const TCamera& camera, float width, float height, const std::array<float, 3>& point)
{
    if (width <= 0 || height <= 0) return std::nullopt;
    const TEyeFrame e = EyeFrameOf(camera);
    const auto &f = e.Forward, &side = e.Right, &u = e.Up;
    const std::array<float, 3> d = Sub(point, e.Eye);
    const float depth = Dot(d, f);
    if (!(depth > 1e-6f)) return std::nullopt; // behind the eye (or no number)
    const float t = std::tan(camera.Fov * Pi / 360);
    const float nx = Dot(d, side) / depth / (t * width / height), ny = Dot(d, u) / depth / t;
    return std::array<float, 2> { (nx + 1) * width / 2, (1 - ny) * height / 2 };
}

// The section to select for a picked triangle: its material's, or the atomic's where the triangle
// has no usable material, or else the geometry's. A part number beyond the model's gives null, as
// may happen when the model changed since the pick.
const TSecNode* SectionOfTriangle(const TModel& model, const TPicked& picked)
{
    if (picked.Part >= model.Parts.size()) return nullptr;
    const TModelPart& p = model.Parts[picked.Part];
    if (picked.Triangle < p.TriangleMaterial.size()) {
        const int32_t m = p.TriangleMaterial[picked.Triangle];
        if (m >= 0 && size_t(m) < p.Materials.size() && p.Materials[size_t(m)].Node) return p.Materials[size_t(m)].Node;
    }
    return p.Atomic ? p.Atomic : p.Geometry;
}

// Walks the whole tree and keeps the first level of each texture that decodes, under its name in
// lower case, which is how SetModel looks it up.
TTexturePictures DictionaryPictures(const TDocument& txd)
{
    TTexturePictures out;
    for (const TSecNode* n = txd.Tree.GetFirstNode(); n; n = txd.Tree.GetNext(n)) {
        if (n->Rec.SecType != rwTextureNative) continue;
        const TSecNode* s = TextureStruct(n);
        if (!s) continue;
        const std::string name = Lower(TextureNativeName(s));
        // The first picture of a name wins. A texture that failed to decode was not stored, so a
        // later one of the same name can still take its place.
        if (name.empty() || out.count(name)) continue;
        TTextureImage image = TextureImage(n);
        // The smaller levels are dropped; SetModel has OpenGL make them from this one.
        if (image.Ok()) out.emplace(name, std::move(image.Levels[0]));
    }
    return out;
}

// Program is not 0 once Init has succeeded; the destructor and Draw go by that. Parts stand in the
// order of the model's parts, which MakeLines and SetHighlight rely on.
struct TModelRenderer::TState {
    GLuint Program = 0, Vao = 0;
    // A run of triangles of one material, drawn by one call. First and Count are counted in
    // indices, not triangles or bytes: the second triangle starts at 3.
    struct TGroup {
        GLuint Texture = 0; // 0: none
        std::array<float, 4> Color { 1, 1, 1, 1 };
        GLsizei First = 0, Count = 0; // in the part's index buffer
        GLsizei CoarseFirst = 0, CoarseCount = 0; // in its coarse index buffer
        // Seen through (the material's alpha or its picture's is below opaque): drawn after every opaque
        // group, farthest first, without writing depth, so what lies behind it shows through.
        bool Translucent = false;
        std::array<float, 3> Centre {}; // of its triangles' vertices, in the part's space
        // A translucent group's triangles, sorted farthest first for each view: the centre of each (x, y, z
        // in the part's space, in drawing order) and the order they were last drawn in.
        std::vector<float> Centres;
        // Empty when the group is not sorted, which is what Draw tests.
        std::vector<uint32_t> Order;
    };
    struct TPart {
        GLuint Vbo = 0, Ebo = 0, CoarseEbo = 0;
        TMat Matrix {};
        int Lit = 0; // the shader's lit
        std::vector<TGroup> Groups;
        std::vector<uint32_t> Triangles; // the triangle each drawn one is, in drawing order
        // Made at the first SetHighlight after a model is set.
        GLuint HighlightEbo = 0;
        GLsizei HighlightCount = 0;
        bool Whole = false;
        std::vector<uint32_t> Indices; // in drawing order, for the highlight
        // Lines drawn over the model when asked for: the normals and the sphere.
        GLuint NormalVbo = 0, SphereVbo = 0;
        GLsizei NormalVerts = 0, SphereVerts = 0;
    };
    std::vector<TPart> Parts;
    // Owned here and not by the groups, because several groups can share one texture.
    std::vector<GLuint> Textures;
    // The clump's frames, in model space: a line from each to its parent and a small cross at each.
    GLuint FrameVbo = 0;
    GLsizei FrameVerts = 0;
    // The clump's collision record, in the model's space: the mesh's edges, three circles a sphere and
    // twelve edges a box.
    GLuint CollisionVbo = 0;
    GLsizei CollisionVerts = 0;
    std::vector<std::string> Notes;
    bool Coarse = false; // the parts have coarse index buffers
    // -1 until Init asks the program for them. OpenGL ignores a uniform set at location -1, so a
    // uniform the driver dropped does no harm.
    GLint Mvp = -1, ModelM = -1, Textured = -1, Lit = -1, Material = -1, Tint = -1;

    // Frees what belongs to one model and keeps the program and the vertex array for the next. The
    // numbers are set back to 0 because Upload leaves them alone for a model without such lines.
    void Clear()
    {
        for (TPart& p : Parts) {
            glDeleteBuffers(1, &p.Vbo);
            glDeleteBuffers(1, &p.Ebo);
            if (p.CoarseEbo) glDeleteBuffers(1, &p.CoarseEbo);
            if (p.NormalVbo) glDeleteBuffers(1, &p.NormalVbo);
            if (p.SphereVbo) glDeleteBuffers(1, &p.SphereVbo);
            if (p.HighlightEbo) glDeleteBuffers(1, &p.HighlightEbo);
        }
        Parts.clear();
        if (FrameVbo) glDeleteBuffers(1, &FrameVbo);
        FrameVbo = 0;
        FrameVerts = 0;
        if (CollisionVbo) glDeleteBuffers(1, &CollisionVbo);
        CollisionVbo = 0;
        CollisionVerts = 0;
        if (!Textures.empty()) glDeleteTextures(GLsizei(Textures.size()), Textures.data());
        Textures.clear();
    }
};

TModelRenderer::TModelRenderer()
    : s_(std::make_unique<TState>())
{
}

TModelRenderer::~TModelRenderer()
{
    // Without a program there was no successful Init and nothing to free, so a renderer whose Init
    // failed makes no OpenGL call here.
    if (!s_->Program) return;
    s_->Clear();
    glDeleteVertexArrays(1, &s_->Vao);
    glDeleteProgram(s_->Program);
}

const std::vector<std::string>& TModelRenderer::Notes() const { return s_->Notes; }

bool TModelRenderer::HasCoarse() const { return s_->Coarse; }

// Needs a current OpenGL 3.3 context, and has to succeed before a model is set. On failure the
// shaders and the program made so far are deleted and Program is 0.
bool TModelRenderer::Init(std::string& error)
{
    const GLuint vs = Compile(GL_VERTEX_SHADER, VertexShader, error);
    if (!vs) return false;
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, FragmentShader, error);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    s_->Program = glCreateProgram();
    glAttachShader(s_->Program, vs);
    glAttachShader(s_->Program, fs);
    glLinkProgram(s_->Program);
    // The program still holds the attached shaders: OpenGL marks them now and frees them together
    // with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(s_->Program, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "the OpenGL program does not link";
        glDeleteProgram(s_->Program);
        s_->Program = 0;
        return false;
    }
    s_->Mvp = glGetUniformLocation(s_->Program, "mvp");
    s_->ModelM = glGetUniformLocation(s_->Program, "model");
    s_->Textured = glGetUniformLocation(s_->Program, "textured");
    s_->Lit = glGetUniformLocation(s_->Program, "lit");
    s_->Material = glGetUniformLocation(s_->Program, "material");
    s_->Tint = glGetUniformLocation(s_->Program, "tint");
    // A core profile draws nothing without a vertex array bound. This one serves all parts, which
    // is why the attributes are pointed anew for each.
    glGenVertexArrays(1, &s_->Vao);
    return true;
}

// Replaces the model shown. It copies all it needs, so model and pictures may go afterwards, but
// the highlight is lost with the old parts and has to be set again.
void TModelRenderer::SetModel(const TModel& model, const TTexturePictures& pictures)
{
    s_->Clear();
    s_->Notes.clear();
    // Keyed by the name in lower case, so materials naming one texture in different cases share
    // one upload. A name without a picture is kept as 0 and so is reported once.
    std::map<std::string, GLuint> uploaded;
    std::vector<std::string> missing;
    // Whether a picture has pixels that are seen through (alpha below 250: an edge that is nearly opaque
    // is not worth drawing out of order), once per texture.
    std::map<std::string, bool> seenThrough;
    const auto SeenThrough = [&](const std::string& name, const TImageLevel& picture) {
        auto [at, added] = seenThrough.emplace(name, false);
        if (added)
            for (size_t i = 3; i < picture.Rgba.size() && !at->second; i += 4) at->second = picture.Rgba[i] < 250;
        return at->second;
    };
    // The element buffer bindings below are part of the vertex array's state, so it has to be
    // bound before them.
    glBindVertexArray(s_->Vao);
    for (const TModelPart& p : model.Parts) {
        TState::TPart part;
        part.Matrix = p.Matrix;
        // With normals the light is computed from them, adding to the prelight for a world's
        // sector and scaling it otherwise. With a prelight alone the colours are shown as stored
        // (0), and with neither the triangle's own plane is lit (3).
        part.Lit = !p.Normals.empty() ? (p.PrelightPlusLight ? 2 : 1) : p.Colors.empty() ? 3 : 0;
        const size_t verts = p.Positions.size() / 3;
        // Every field is written below: a million vertices are 36 MB, not worth zeroing first.
        const std::unique_ptr<TVertex[]> v(new TVertex[verts]);
        // Without a prelight: white, which the light scales; black where the light adds to it.
        const uint8_t none = part.Lit == 2 ? 0 : 255;
        for (size_t i = 0; i < verts; ++i) {
            TVertex& o = v[i];
            std::memcpy(o.Position, &p.Positions[i * 3], 12);
            if (!p.Normals.empty()) std::memcpy(o.Normal, &p.Normals[i * 3], 12);
            else o.Normal[0] = o.Normal[1] = o.Normal[2] = 0;
            if (!p.Uvs.empty()) std::memcpy(o.Uv, &p.Uvs[i * 2], 8);
            else o.Uv[0] = o.Uv[1] = 0;
            if (!p.Colors.empty()) std::memcpy(o.Color, &p.Colors[i * 4], 4);
            else o.Color[0] = o.Color[1] = o.Color[2] = none, o.Color[3] = 255;
        }
        // The triangles grouped by material, so each group is one draw.
        std::vector<uint32_t> order(p.TriangleMaterial.size());
        for (size_t t = 0; t < order.size(); ++t) order[t] = uint32_t(t);
        const auto byMaterial = [&](uint32_t a, uint32_t b) { return p.TriangleMaterial[a] < p.TriangleMaterial[b]; };
        // The stable sort keeps a material's triangles in the file's order. Materials 1, 0, 1 give
        // the order 1, 0, 2. Triangles with material -1 come first.
        if (!std::is_sorted(order.begin(), order.end(), byMaterial)) std::stable_sort(order.begin(), order.end(), byMaterial);
        part.Indices.reserve(p.Indices.size());
        for (size_t k = 0; k < order.size(); ++k) {
            const uint32_t t = order[k];
            part.Indices.insert(part.Indices.end(), { p.Indices[3 * t], p.Indices[3 * t + 1], p.Indices[3 * t + 2] });
            const int32_t m = p.TriangleMaterial[t];
            // A new group starts where the material differs from that of the triangle drawn
            // before.
            if (part.Groups.empty() || (k > 0 && p.TriangleMaterial[order[k - 1]] != m)) {
                // Starts out white, opaque and untextured, and stays so for a triangle without a
                // material.
                TState::TGroup g;
                g.First = GLsizei(3 * k);
                if (m >= 0) {
                    // Counts on the model giving either -1 or an index that Materials has.
                    const TModelMaterial& mat = p.Materials[size_t(m)];
                    for (int c = 0; c < 4; ++c) g.Color[size_t(c)] = mat.Color[size_t(c)] / 255.f;
                    if (!mat.Texture.empty() && !p.Uvs.empty()) {
                        const std::string name = Lower(mat.Texture);
                        auto up = uploaded.find(name);
                        if (up == uploaded.end()) {
                            GLuint tex = 0;
                            if (auto pic = pictures.find(name); pic != pictures.end()) {
                                glGenTextures(1, &tex);
                                glBindTexture(GL_TEXTURE_2D, tex);
                                // No wrap mode is set, so OpenGL's default repeats the picture for
                                // coordinates beyond 0 to 1.
                                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(pic->second.Width), GLsizei(pic->second.Height), 0,
                                    GL_RGBA, GL_UNSIGNED_BYTE, pic->second.Rgba.data());
                                glGenerateMipmap(GL_TEXTURE_2D);
                                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
                                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                                s_->Textures.push_back(tex);
                            } else {
                                missing.push_back(mat.Texture);
                            }
                            up = uploaded.emplace(name, tex).first;
                        }
                        g.Texture = up->second;
                        if (auto pic = pictures.find(name); pic != pictures.end()) g.Translucent = SeenThrough(name, pic->second);
                    }
                    // Either source is enough: a material with alpha 128 is seen through even
                    // without a texture.
                    g.Translucent = g.Translucent || mat.Color[3] < 255;
                }
                part.Groups.push_back(g);
            }
            TState::TGroup& g = part.Groups.back();
            g.Count += 3;
            if (g.Translucent)
                for (int c = 0; c < 3; ++c)
                    for (int k = 0; k < 3; ++k) g.Centre[size_t(k)] += p.Positions[3 * size_t(p.Indices[3 * t + size_t(c)]) + size_t(k)];
        }
        for (TState::TGroup& g : part.Groups) {
            if (!g.Translucent || !g.Count) continue;
            for (float& c : g.Centre) c /= float(g.Count);
            const size_t triangles = size_t(g.Count / 3);
            // One triangle has nothing to be sorted against, and above SortedTriangles the group
            // keeps its fixed order, which saves sorting it for each view.
            if (triangles < 2 || triangles > SortedTriangles) continue;
            // Resizing fills the new centres with zeros, which the sum below starts from.
            g.Centres.resize(3 * triangles);
            for (size_t t = 0; t < triangles; ++t)
                for (int c = 0; c < 3; ++c)
                    for (int k = 0; k < 3; ++k)
                        g.Centres[3 * t + size_t(k)] += p.Positions[3 * size_t(part.Indices[size_t(g.First) + 3 * t + size_t(c)]) + size_t(k)] / 3;
            g.Order.resize(triangles);
            for (size_t t = 0; t < triangles; ++t) g.Order[t] = uint32_t(t);
        }
        glGenBuffers(1, &part.Vbo);
        glBindBuffer(GL_ARRAY_BUFFER, part.Vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts * sizeof(TVertex)), v.get(), GL_STATIC_DRAW);
        glGenBuffers(1, &part.Ebo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, part.Ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(part.Indices.size() * 4), part.Indices.data(), GL_STATIC_DRAW);
        // Moved last, since the loop above still reads it. Triangles[k] is now the model's number
        // of the k-th triangle drawn, which SetHighlight needs.
        part.Triangles = std::move(order);
        s_->Parts.push_back(std::move(part));
    }
    // Comes after the loop because it writes into the parts made there.
    MakeLines(model);
    // A big model gets a coarse drawing too: every k-th triangle of each material's.
    const size_t total = model.Triangles();
    s_->Coarse = total > CoarseTriangles;
    if (s_->Coarse) {
        // Rounded up, and so at least 2 here: two and a half times CoarseTriangles gives a step of
        // 3.
        const size_t step = (total + CoarseTriangles - 1) / CoarseTriangles;
        for (TState::TPart& part : s_->Parts) {
            std::vector<uint32_t> coarse;
            for (TState::TGroup& g : part.Groups) {
                g.CoarseFirst = GLsizei(coarse.size());
                // Starting at the first triangle keeps at least one of each group, so a small
                // material does not vanish. Ten triangles at a step of 3 leave numbers 0, 3, 6 and
                // 9.
                for (GLsizei t = 0; t < g.Count / 3; t += GLsizei(step))
                    coarse.insert(coarse.end(), &part.Indices[size_t(g.First + 3 * t)], &part.Indices[size_t(g.First + 3 * t)] + 3);
                g.CoarseCount = GLsizei(coarse.size()) - g.CoarseFirst;
            }
            glGenBuffers(1, &part.CoarseEbo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, part.CoarseEbo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(coarse.size() * 4), coarse.data(), GL_STATIC_DRAW);
        }
    }
    if (!missing.empty()) {
        std::string text = "No picture for the texture" + std::string(missing.size() > 1 ? "s " : " ");
        // Lists eight names at most: ten missing textures give eight names and "and 2 more".
        for (size_t i = 0; i < missing.size() && i < 8; ++i) text += (i ? ", " : "") + missing[i];
        if (missing.size() > 8) text += " and " + std::to_string(missing.size() - 8) + " more";
        s_->Notes.push_back(text + ": drawn in their material's colour.");
    }
}

// Builds the line buffers once per model, whatever the options ask for, so that Draw can switch
// them on and off without new uploads. Needs parts that match the model's and line buffers that
// are still 0.
void TModelRenderer::MakeLines(const TModel& model)
{
    // The longest side of the model's box, by which the normals and the frames' crosses are
    // scaled; the lower bound gives an empty or flat point model a size too.
    const float size = std::max({ model.Max[0] - model.Min[0], model.Max[1] - model.Min[1], model.Max[2] - model.Min[2], 1e-3f });
    for (size_t i = 0; i < model.Parts.size() && i < s_->Parts.size(); ++i) {
        const TModelPart& p = model.Parts[i];
        TState::TPart& part = s_->Parts[i];
        std::vector<TVertex> lines;
        const size_t verts = p.Positions.size() / 3;
        if (!p.Normals.empty() && verts) {
            // Thins out the normals of big parts: 250000 vertices give a step of 2 and so 125000
            // lines, while anything below 200000 keeps them all.
            const size_t step = std::max<size_t>(1, verts / 100000);
            const float length = size / 50;
            for (size_t v = 0; v < verts; v += step) {
                const float* a = &p.Positions[v * 3];
                const float* n = &p.Normals[v * 3];
                const float b[3] = { a[0] + n[0] * length, a[1] + n[1] * length, a[2] + n[2] * length };
                if (!std::isfinite(b[0] + b[1] + b[2]) || !std::isfinite(a[0] + a[1] + a[2])) continue;
                PutLineEnd(lines, a);
                PutLineEnd(lines, b);
            }
        }
        Upload(lines, part.NormalVbo, part.NormalVerts);
        lines.clear();
        Circles(lines, p.Sphere.data(), p.Sphere[3], 64);
        Upload(lines, part.SphereVbo, part.SphereVerts);
    }
    std::vector<TVertex> collision;
    if (const auto& c = model.Collision) {
        const size_t verts = c->Vertices.size() / 3;
        for (size_t f = 0; f + 2 < c->Faces.size(); f += 3)
            for (size_t k = 0; k < 3; ++k) {
                // The edges 0-1, 1-2 and 2-0 of a face. An edge shared by two faces is put in
                // twice, which does not show.
                const uint32_t a = c->Faces[f + k], b = c->Faces[f + (k + 1) % 3];
                // An edge naming a vertex the mesh lacks is left out; the face's other edges may
                // still be drawn.
                if (a >= verts || b >= verts) continue;
                PutLineEnd(collision, &c->Vertices[3 * a]);
                PutLineEnd(collision, &c->Vertices[3 * b]);
            }
        for (const auto& sphere : c->Spheres) Circles(collision, sphere.data(), sphere[3], 24);
        for (const auto& box : c->Boxes) {
            if (!std::isfinite(box[0] + box[1] + box[2] + box[3] + box[4] + box[5])) continue;
            // Corner k takes the maximum along the axes whose bit is set; an edge joins corners one bit apart.
            const auto corner = [&](int k) { return std::array<float, 3> { box[k & 1 ? 3 : 0], box[k & 2 ? 4 : 1], box[k & 4 ? 5 : 2] }; };
            for (int k = 0; k < 8; ++k)
                for (int bit = 1; bit < 8; bit <<= 1)
                    if (!(k & bit)) {
                        PutLineEnd(collision, corner(k).data());
                        PutLineEnd(collision, corner(k | bit).data());
                    }
        }
    }
    Upload(collision, s_->CollisionVbo, s_->CollisionVerts);
    std::vector<TVertex> frames;
    const float cross = size / 80;
    for (const TModelFrame& f : model.Frames) {
        // The fourth column of a column-major matrix, the frame's position.
        const float* at = &f.Matrix[12];
        if (!std::isfinite(at[0] + at[1] + at[2])) continue;
        // A root has parent -1 and gets its cross but no line.
        if (f.Parent >= 0 && size_t(f.Parent) < model.Frames.size()) {
            PutLineEnd(frames, &model.Frames[size_t(f.Parent)].Matrix[12]);
            PutLineEnd(frames, at);
        }
        // The cross lies along the model's axes, not the frame's own, so it shows where the frame
        // is but not how it is turned.
        for (int k = 0; k < 3; ++k) {
            float a[3] = { at[0], at[1], at[2] }, b[3] = { at[0], at[1], at[2] };
            a[k] -= cross;
            b[k] += cross;
            PutLineEnd(frames, a);
            PutLineEnd(frames, b);
        }
    }
    Upload(frames, s_->FrameVbo, s_->FrameVerts);
}

// Takes triangle numbers as the model counts them and turns them into an index buffer over the
// part's vertices. Parts that h does not mention lose their highlight.
void TModelRenderer::SetHighlight(const THighlight& h)
{
    for (size_t i = 0; i < s_->Parts.size(); ++i) {
        TState::TPart& p = s_->Parts[i];
        p.Whole = i < h.WholePart.size() && h.WholePart[i];
        std::vector<uint32_t> tris;
        if (i < h.Triangles.size() && !h.Triangles[i].empty()) {
            // A flag per triangle makes the pass linear and lets a number given twice count once;
            // numbers beyond the part's are ignored.
            std::vector<bool> chosen(p.Triangles.size());
            for (uint32_t t : h.Triangles[i])
                if (t < chosen.size()) chosen[t] = true;
            // k is the place in drawing order and Triangles[k] the model's number. With Triangles
            // 2, 0, 1 and triangle 2 chosen, k = 0 matches and the indices 0 to 2 are copied.
            for (size_t k = 0; k < p.Triangles.size(); ++k)
                if (chosen[p.Triangles[k]]) tris.insert(tris.end(), { p.Indices[3 * k], p.Indices[3 * k + 1], p.Indices[3 * k + 2] });
        }
        if (!p.HighlightEbo) glGenBuffers(1, &p.HighlightEbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.HighlightEbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(tris.size() * 4), tris.data(), GL_STATIC_DRAW);
        // An empty selection sets 0 here, by which Draw skips the part.
        p.HighlightCount = GLsizei(tris.size());
    }
}

// Draws into the framebuffer that is bound: opaque groups, then those seen through, the highlight,
// and last the lines. The order matters, as later steps test against the depth earlier ones wrote.
void TModelRenderer::Draw(const TCamera& camera, int width, int height, const TRenderOptions& options)
{
    glViewport(0, 0, width, height);
    glClearColor(options.Background[0], options.Background[1], options.Background[2], options.Background[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Comes after the clearing, so without a successful Init the view still shows its background.
    if (!s_->Program) return;
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE); // both sides: models are not always closed or wound one way
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, options.Wireframe ? GL_LINE : GL_FILL);
    glUseProgram(s_->Program);
    glBindVertexArray(s_->Vao);
    // The sampler in the shader is not set anywhere and so reads unit 0, where drawGroup binds the
    // texture.
    glActiveTexture(GL_TEXTURE0);
    // Both planes follow the distance, so small and huge models keep the same depth precision. At
    // a distance of 20 they lie at 0.02 and 201.
    const float nearZ = std::max(camera.Distance / 1000, 0.001f), farZ = camera.Distance * 10 + 1;
    const TMat view = LookAt(EyeOf(camera), camera.Target);
    const TMat proj = Perspective(camera.Fov, height > 0 ? float(width) / float(height) : 1.f, nearZ, farZ);
    const TMat viewProj = Mul(proj, view);
    const bool coarse = options.Coarse && s_->Coarse;
    // Sets what a part's groups share: matrices, light, vertices, indices and tint. It must run
    // before drawGroup, and again after another part's buffers were bound.
    const auto usePart = [&](const TState::TPart& p) {
        const TMat mvp = Mul(viewProj, p.Matrix);
        glUniformMatrix4fv(s_->Mvp, 1, GL_FALSE, mvp.data());
        glUniformMatrix4fv(s_->ModelM, 1, GL_FALSE, p.Matrix.data());
        glUniform1i(s_->Lit, p.Lit);
        for (GLuint a = 0; a < 4; ++a) glEnableVertexAttribArray(a);
        UseVertices(p.Vbo);
        // This binding stays in force for the draw calls and for the rewriting of sorted indices
        // below.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, coarse ? p.CoarseEbo : p.Ebo);
        const float tint[4] = { 1.0f, 0.55f, 0.1f, p.Whole ? 0.45f : 0.f };
        glUniform4fv(s_->Tint, 1, tint);
    };
    const auto drawGroup = [&](const TState::TGroup& g) {
        glUniform4fv(s_->Material, 1, g.Color.data());
        glUniform1i(s_->Textured, g.Texture ? 1 : 0);
        glBindTexture(GL_TEXTURE_2D, g.Texture);
        glDrawElements(GL_TRIANGLES, coarse ? g.CoarseCount : g.Count, GL_UNSIGNED_INT,
            reinterpret_cast<const void*>(uintptr_t(coarse ? g.CoarseFirst : g.First) * 4));
    };
    // The opaque groups first, writing depth.
    struct TSeenThrough {
        // The square of the distance, which sorts the same way and saves the root.
        float Distance;
        size_t Part, Group;
    };
    std::vector<TSeenThrough> later;
    const std::array<float, 3> eye = EyeOf(camera);
    for (size_t i = 0; i < s_->Parts.size(); ++i) {
        const TState::TPart& p = s_->Parts[i];
        usePart(p);
        for (size_t k = 0; k < p.Groups.size(); ++k) {
            const TState::TGroup& g = p.Groups[k];
            if (!g.Translucent) {
                drawGroup(g);
                continue;
            }
            const std::array<float, 3> away = Sub(TransformPoint(p.Matrix, g.Centre.data()), eye);
            later.push_back({ Dot(away, away), i, k });
        }
    }
    // Then the groups that are seen through, farthest first, over what is behind them; within a group its
    // triangles farthest first too, so that one pane of a material shows through another.
    std::stable_sort(later.begin(), later.end(), [](const TSeenThrough& a, const TSeenThrough& b) { return a.Distance > b.Distance; });
    // Seen-through groups still hide behind opaque ones but do not block each other.
    glDepthMask(GL_FALSE);
    const TState::TPart* current = nullptr;
    std::vector<float> distance;
    std::vector<uint32_t> sorted;
    for (const TSeenThrough& t : later) {
        TState::TPart& p = s_->Parts[t.Part];
        if (current != &p) usePart(p);
        current = &p;
        TState::TGroup& g = p.Groups[t.Group];
        // The coarse drawing has its own index buffer bound at this point, which the full group's
        // indices must not overwrite.
        if (!coarse && !g.Order.empty()) {
            distance.resize(g.Order.size());
            for (size_t k = 0; k < distance.size(); ++k) {
                const std::array<float, 3> away = Sub(TransformPoint(p.Matrix, &g.Centres[3 * k]), eye);
                distance[k] = Dot(away, away);
            }
            // Starts from the order of the last view, so triangles at equal distances do not
            // change places from one view to the next.
            std::vector<uint32_t> order = g.Order;
            std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return distance[a] > distance[b]; });
            // Small camera moves often leave the order as it was, and then nothing is uploaded.
            // With Order 0, 1, 2 and squared distances 4, 9, 1 it becomes 1, 0, 2.
            if (order != g.Order) {
                g.Order = std::move(order);
                sorted.resize(3 * g.Order.size());
                for (size_t k = 0; k < g.Order.size(); ++k)
                    std::memcpy(&sorted[3 * k], &p.Indices[size_t(g.First) + 3 * size_t(g.Order[k])], 12);
                // Rewrites just this group's stretch of the bound buffer. The part's Indices and
                // Triangles keep their first order, so Centres and SetHighlight stay valid.
                glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(g.First) * 4, GLsizeiptr(sorted.size() * 4), sorted.data());
            }
        }
        drawGroup(g);
    }
    // Has to be on again before the next view too, because glClear leaves the depth as it is while
    // the mask is off.
    glDepthMask(GL_TRUE);
    // The selected material's triangles again, tinted, in front of themselves.
    for (const TState::TPart& p : s_->Parts) {
        if (!p.HighlightCount) continue;
        usePart(p);
        const float mark[4] = { 1.0f, 0.55f, 0.1f, 0.6f };
        glUniform4fv(s_->Tint, 1, mark);
        // Untextured and white, so that the mark is even and a seen-through picture does not punch
        // holes into it.
        glUniform1i(s_->Textured, 0);
        const float white[4] = { 1, 1, 1, 1 };
        glUniform4fv(s_->Material, 1, white);
        // The same triangles have the same depth as before, and GL_LESS would reject them.
        glDepthFunc(GL_LEQUAL);
        // Replaces the index buffer usePart bound. The highlight holds all chosen triangles, also
        // in a coarse drawing.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.HighlightEbo);
        glDrawElements(GL_TRIANGLES, p.HighlightCount, GL_UNSIGNED_INT, nullptr);
        glDepthFunc(GL_LESS);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Lines over the model in one colour each, unlit and untinted: the normals (blue) and the spheres
    // (yellow) in each part's space, the frames (magenta) in the model's.
    glUniform1i(s_->Lit, 0);
    glUniform1i(s_->Textured, 0);
    const float none[4] = { 0, 0, 0, 0 };
    glUniform4fv(s_->Tint, 1, none);
    // Skips lines the model does not have. They use the same shader and vertex layout as the
    // triangles, with their colour coming from the material uniform.
    const auto lines = [&](const TMat& place, GLuint vbo, GLsizei count, const float* color) {
        if (!vbo || !count) return;
        const TMat mvp = Mul(viewProj, place);
        glUniformMatrix4fv(s_->Mvp, 1, GL_FALSE, mvp.data());
        glUniformMatrix4fv(s_->ModelM, 1, GL_FALSE, place.data());
        glUniform4fv(s_->Material, 1, color);
        UseVertices(vbo);
        glDrawArrays(GL_LINES, 0, count);
    };
    const float blue[4] = { 0.3f, 0.6f, 1.0f, 1 }, yellow[4] = { 1.0f, 0.85f, 0.2f, 1 }, magenta[4] = { 1.0f, 0.3f, 0.9f, 1 },
                cyan[4] = { 0.1f, 0.95f, 1.0f, 1 };
    for (const TState::TPart& p : s_->Parts) {
        if (options.Normals) lines(p.Matrix, p.NormalVbo, p.NormalVerts, blue);
        if (options.Sphere) lines(p.Matrix, p.SphereVbo, p.SphereVerts, yellow);
    }
    // The collision and the frames over everything: they are often inside the model.
    glDisable(GL_DEPTH_TEST);
    if (options.Collision) lines(IdentityMatrix, s_->CollisionVbo, s_->CollisionVerts, cyan);
    if (options.Frames) lines(IdentityMatrix, s_->FrameVbo, s_->FrameVerts, magenta);
    // Restored at once, so that the depth test is on when Draw returns.
    glEnable(GL_DEPTH_TEST);
    glBindVertexArray(0);
}

struct TOffscreenContext::TState {
    EGLDisplay Display = EGL_NO_DISPLAY;
    EGLContext Context = EGL_NO_CONTEXT;
    GLuint Fbo = 0, Color = 0, Depth = 0;
    uint32_t Size = 0;
};

// Leaves s_ null until Open; the destructor and Read check for that.
TOffscreenContext::TOffscreenContext() = default;

TOffscreenContext::~TOffscreenContext()
{
    if (!s_) return;
    // The OpenGL objects have to go while the context is still current, and the context is
    // released before it is destroyed. Where Open failed before making a context current, Context
    // is none and there is nothing to free.
    if (s_->Context != EGL_NO_CONTEXT) {
        glDeleteRenderbuffers(1, &s_->Color);
        glDeleteRenderbuffers(1, &s_->Depth);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &s_->Fbo);
        eglMakeCurrent(s_->Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(s_->Display, s_->Context);
    }
    // The display stays initialised for the process: terminating it unloads the driver, and a next picture
    // would load it again.
}

// Makes a context and a square framebuffer of size x size pixels and leaves both current, ready
// for a renderer. On failure error says why, and the destructor frees what had been made.
bool TOffscreenContext::Open(uint32_t size, std::string& error)
{
    s_ = std::make_unique<TState>();
    s_->Size = size;
    // A display without a window system (Mesa's surfaceless platform), else the default one.
    auto platformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = platformDisplay ? platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
            error = "this system gives no OpenGL context without a window (EGL could not start)";
            return false;
        }
    }
    s_->Display = display;
    // EGL starts out with OpenGL ES; without this the context asked for below would not be a
    // desktop OpenGL one.
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attributes[] = { EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE };
    // No config and no surface: the context has no framebuffer of its own to draw into, so one is
    // built below.
    s_->Context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (s_->Context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, s_->Context)) {
        if (s_->Context != EGL_NO_CONTEXT) eglDestroyContext(display, s_->Context);
        // Cleared so that the destructor does not destroy it a second time.
        s_->Context = EGL_NO_CONTEXT;
        error = "this system gives no OpenGL 3.3 context without a window";
        return false;
    }
    const GLsizei side = GLsizei(size);
    glGenFramebuffers(1, &s_->Fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, s_->Fbo);
    glGenRenderbuffers(1, &s_->Color);
    glBindRenderbuffer(GL_RENDERBUFFER, s_->Color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, side, side);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s_->Color);
    glGenRenderbuffers(1, &s_->Depth);
    glBindRenderbuffer(GL_RENDERBUFFER, s_->Depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, side, side);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s_->Depth);
    // Reports sizes or formats the driver refuses, such as a side beyond its limit, before
    // anything is drawn.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "the OpenGL context cannot draw a picture of " + std::to_string(size) + " x " + std::to_string(size) + " pixels";
        return false;
    }
    return true;
}

void TOffscreenContext::Finish() const { glFinish(); }

// Returns the picture as RGBA with the top row first. Without a context the picture is empty. The
// framebuffer Open made must still be bound.
TImageLevel TOffscreenContext::Read() const
{
    TImageLevel picture;
    if (!s_ || s_->Context == EGL_NO_CONTEXT) return picture;
    const uint32_t size = s_->Size;
    glFinish();
    picture.Width = picture.Height = size;
    picture.Rgba.resize(size_t(size) * size * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(size), GLsizei(size), GL_RGBA, GL_UNSIGNED_BYTE, picture.Rgba.data());
    // OpenGL's rows go up from the bottom; a picture's go down from the top.
    const size_t row = size_t(size) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from both ends towards the middle: of five rows, 0 changes with 4 and 1 with 3,
    // and row 2 stays.
    for (size_t y = 0; y < size / 2; ++y) {
        uint8_t* a = picture.Rgba.data() + y * row;
        uint8_t* b = picture.Rgba.data() + (size - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    return picture;
}

std::optional<TImageLevel> RenderOffscreen(const TModel& model, const TTexturePictures& pictures, const TCamera& camera,
    uint32_t size, const TRenderOptions& options, std::string& error)
{
    // Declared before the renderer so that it is destroyed after it: the renderer's destructor
    // deletes OpenGL objects and needs this context.
    TOffscreenContext context;
    if (!context.Open(size, error)) return std::nullopt;
    TModelRenderer renderer;
    if (!renderer.Init(error)) return std::nullopt;
    renderer.SetModel(model, pictures);
    renderer.Draw(camera, int(size), int(size), options);
    return context.Read();
}

} // namespace strandel
