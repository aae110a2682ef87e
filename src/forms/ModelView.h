// The model of the selected section drawn in 3D, in the data view's place: a Clump with every atomic placed
// by its frame, a Geometry List, a Geometry (any section of a model shows its model, the selection
// highlighted in it: an atomic or a geometry whole, a material's triangles). Textures come from the
// dictionary beside the model, or one the user opens for the view. The left button orbits, the right or
// middle button pans, the wheel zooms; buttons frame the model and turn the wireframe, the normals and the
// bounding spheres on and off. Drawn
// through Qt's OpenGL widget; where the display gives no OpenGL 3.3 context (the offscreen platform, a
// remote desktop without GL) the view says so in its place.
#pragma once

#include "Model.h"
#include "Render.h"

#include <QWidget>

#include <memory>
#include <optional>

class QImage;
class QLabel;

namespace strandel {

class TApp;
class TModelCanvas;

class TModelView : public QWidget {
    Q_OBJECT
public:
    explicit TModelView(TApp& app, QWidget* parent = nullptr);
    ~TModelView() override;
    // Shows the model of the section (see ModelSectionOf); built again only when the model changed.
    void ShowModel(const TSecNode* node);
    // Forgets the model (the document changed shape or was closed).
    void Forget();
    // Whether the display gives the OpenGL context the view draws with.
    static bool OpenGlAvailable();
    // Whether the view takes the data view's place for the section: a Clump, an Atomic, a Geometry List or
    // a Geometry, and a Material List or a Material (its triangles highlighted), which show no data text.
    static bool Shows(const TSecNode* node);
    const std::optional<TModel>& Model() const { return model_; }
    // The canvas (none without OpenGL), its camera and what it shows.
    QWidget* Canvas() const;
    TCamera ViewCamera() const;
    QImage Picture() const;
    QLabel* Note() const { return note_; }
    // Opens a dictionary for the view's textures (the "Dictionary..." button).
    void ChooseDictionary();

private:
    TApp& app_;
    TModelCanvas* canvas_ = nullptr;
    QLabel* note_ = nullptr;
    std::optional<TModel> model_;
    const TSecNode* shown_ = nullptr;   // the model section drawn
    uint64_t shownStamp_ = 0;           // the document's state it was built from
    std::string dictionary_;            // the dictionary the user opened for the view (empty: beside the model)
    std::string picturesFor_;           // which dictionary the pictures are of
    TTexturePictures pictures_;
    void LoadPictures();
    void SayNotes();
};

} // namespace strandel
