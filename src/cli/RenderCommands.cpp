// render: a picture of a model from the fixed camera (or one turned by --yaw and --pitch), drawn through an
// offscreen OpenGL context.
#include "CliSupport.h"
#include "Errors.h"
#include "FileUtil.h"
#include "Model.h"
#include "Png.h"
#include "Render.h"
#include "SectionIds.h"

#include <charconv>

namespace strandel {

namespace {

// At four bytes a pixel a picture of this side takes 64 MiB. The limit also keeps the side well
// inside uint32_t, to which Render casts it.
constexpr uint32_t MaxRenderSide = 4096;

// The dictionary whose pictures the model's materials name: the one given, else the one beside the model
// (the same name with .txd), else none.
TTexturePictures PicturesFor(TCliRun& run, const std::string& model, const std::string& given)
{
    std::string path = given;
    if (path.empty()) {
        path = DictionaryBeside(model);
        // Only the guessed neighbour may be missing without complaint, and the model is then drawn
        // without pictures. A dictionary named by --txd is not tested here and goes straight to
        // Load.
        if (!FileExists(path)) return {};
    }
    // A second TApp, because loading into run.App would replace the model's document, which Render
    // still works with. It ends with this function, so the pictures returned must not point into
    // it.
    TApp dictionary(run.Ui);
    dictionary.Catalogue = run.App.Catalogue;
    dictionary.ShowLoadProblems = false;
    Load(dictionary, path);
    return DictionaryPictures(dictionary.Doc);
}

int Render(TCliRun& run, const TCliArgs& a)
{
    const std::string& file = a.Positional[0];
    const std::string out = a.Value("-o");
    const size_t side = a.Has("--size") ? ParseIndex(a.Value("--size")) : 512;
    if (side < 16 || side > MaxRenderSide)
        throw ERangeError("--size " + a.Value("--size") + " is no side from 16 to " + std::to_string(MaxRenderSide) + " pixels");
    // The camera turned about the up axis and tilted (degrees), from the fixed camera's front right view.
    const auto angle = [&](const char* option, float low, float high, float fallback) {
        if (!a.Has(option)) return fallback;
        const std::string& text = a.Value(option);
        float v = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // The whole text must be a number: "90x" stops at the x and is refused, and so is "+30",
        // as from_chars takes no plus sign. The range test is written as a negation so that "nan",
        // for which both comparisons are false, is refused too.
        if (ec != std::errc() || end != text.data() + text.size() || !(v >= low && v <= high))
            throw ERangeError(std::string(option) + " " + text + " is no angle from " + std::to_string(int(low)) + " to "
                + std::to_string(int(high)) + " degrees");
        return v;
    };
    const TCamera fixed;
    const float yaw = angle("--yaw", -360, 360, fixed.Yaw), pitch = angle("--pitch", -89, 89, fixed.Pitch);
    // Stands before Load, like the checks of the options, so a bad command line fails before any
    // model is read.
    CheckOutput(out, { file, a.Value("--txd") });
    Load(run.App, file);
    const TDocument& doc = run.App.Doc;
    // The section given, else the first model section of the file.
    const TSecNode* node = nullptr;
    // An empty INDEX counts as none given and leads to the search for the first model section.
    if (a.Positional.size() > 1 && !a.Positional[1].empty()) {
        node = NodeAt(run.App, ParseIndex(a.Positional[1]), a.Positional[1]);
    } else {
        for (const TSecNode* n = doc.Tree.GetFirstNode(); n && !node; n = doc.Tree.GetNext(n))
            if (ModelSectionOf(n)) node = n;
    }
    // The model is empty in two cases, no node found or a node that BuildModel cannot use, and the
    // message tells them apart by the node.
    std::optional<TModel> model = node ? BuildModel(doc, node) : std::nullopt;
    if (!model) throw EConvertError(node ? "that section is no model (a Clump, an Atomic, a Geometry List, a Geometry or a World)" : "the file holds no model");
    for (const std::string& note : model->Notes) run.Ui.Say("note: " + note);
    if (model->Triangles() == 0) throw EConvertError("the model has no triangle that can be drawn");
    const TTexturePictures pictures = PicturesFor(run, file, a.Value("--txd"));
    std::string error;
    TRenderOptions options;
    options.Frames = a.Has("--frames");
    options.Wireframe = a.Has("--wireframe");
    options.Normals = a.Has("--normals");
    options.Sphere = a.Has("--sphere");
    options.Collision = a.Has("--collision");
    // Framing sets up the camera from the model; only the two angles are replaced afterwards, so
    // --yaw and --pitch turn the view and leave the rest of the framing alone.
    TCamera camera = TCamera::Framing(*model);
    camera.Yaw = yaw;
    camera.Pitch = pitch;
    const std::optional<TImageLevel> picture = RenderOffscreen(*model, pictures, camera, uint32_t(side), options, error);
    if (!picture) throw EConvertError(error);
    // The file is first touched here, when the picture is complete, so a model that cannot be
    // drawn leaves an existing output as it was.
    WriteFileSafely(out, EncodePng(picture->Width, picture->Height, picture->Rgba));
    return 0;
}

} // namespace

std::vector<TCliCommand> RenderCommands()
{
    // The texts repeat numbers that Render enforces, such as the default side of 512 and the pitch
    // from -89 to 89, so both places change together. CliPage prints the same texts in the manual
    // page.
    return {
        { "render",
            { Pos("FILE", "the model"), Pos("INDEX", "pre-order index of a Clump, Atomic, Geometry List, Geometry or World (default: the first)", false),
                Opt("-o", "OUT.png", "the PNG file written", true), Opt("--size", "N", "the picture's side in pixels (default 512)"),
                Opt("--txd", "FILE", "the dictionary of the textures (default: the .txd beside the model)"),
                Flag("--frames", "draws the clump's frames over the model: a line from each to its parent, a cross at each", true),
                Flag("--wireframe", "draws the triangles' edges only", true),
                Flag("--normals", "draws a short line along each vertex normal", true),
                Flag("--sphere", "draws the bounding sphere each geometry stores, as three circles", true),
                Flag("--collision", "draws the clump's collision record over the model: its mesh, spheres and boxes", true),
                Opt("--yaw", "DEG", "turns the camera about the up axis (default 145: from the front right)", false, true),
                Opt("--pitch", "DEG", "raises the camera, -89 to 89 degrees (default 25: a little above)", false, true) },
            "draws a model from a fixed camera into a PNG file",
            "Draws the model at INDEX (a Clump shows every atomic placed by its frame, a World every sector) from a fixed camera, the whole "
            "model in view from the front right and a little above (or as --yaw and --pitch turn it), textured from the dictionary, into a PNG file of "
            "N x N pixels. Drawn through an offscreen OpenGL context (Mesa's software renderer is enough); what "
            "cannot be drawn is left out and said in notes.",
            Render },
    };
}

} // namespace strandel
