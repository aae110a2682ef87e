#include "ModelView.h"

#include "App.h"
#include "ReadStream.h"
#include "SectionIds.h"
#include "Translate.h"
#include "Widgets.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <cmath>

namespace strandel {

namespace {
QSurfaceFormat ViewFormat()
{
    QSurfaceFormat f;
    f.setVersion(3, 3);
    f.setProfile(QSurfaceFormat::CoreProfile);
    f.setDepthBufferSize(24);
    f.setSamples(4);
    return f;
}
} // namespace

// The names of a clump's frames beside them, over the drawing (the first few hundred: a big skeleton's
// would be a blot). A widget of its own over the canvas: Qt composes it over the OpenGL picture, and it
// paints with Qt's raster painter, which needs nothing of the renderer's OpenGL state.
class TFrameNames : public QWidget {
public:
    const TModel* Model = nullptr;
    const TCamera* Camera = nullptr;
    explicit TFrameNames(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName("modelFrameNames");
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!Model || !Camera) return;
        QPainter painter(this);
        painter.setPen(QColor(255, 140, 235));
        const float w = float(width()), h = float(height());
        size_t named = 0;
        for (const TModelFrame& f : Model->Frames) {
            if (f.Name.empty() || ++named > 400) continue;
            const auto at = ProjectToView(*Camera, w, h, { f.Matrix[12], f.Matrix[13], f.Matrix[14] });
            if (at && (*at)[0] >= 0 && (*at)[0] < w && (*at)[1] >= 0 && (*at)[1] < h)
                painter.drawText(QPointF((*at)[0] + 4, (*at)[1] - 4), QString::fromStdString(f.Name));
        }
    }
};

// The drawing itself: the renderer in Qt's context, the camera the mouse moves.
class TModelCanvas : public QOpenGLWidget {
public:
    TCamera Camera;
    TRenderOptions Options;

    explicit TModelCanvas(QWidget* parent)
        : QOpenGLWidget(parent)
    {
        // A big model is drawn coarse while it moves and first shown; the whole of it once it rests.
        fine_.setSingleShot(true);
        fine_.setInterval(150);
        connect(&fine_, &QTimer::timeout, this, [this] {
            coarse_ = false;
            update();
        });
        setFormat(ViewFormat());
        setMinimumSize(64, 64);
        setFocusPolicy(Qt::StrongFocus); // the keys turn the model once a click or Tab gives it the focus
        setObjectName("modelCanvas");
        setAccessibleName("Model view");
    }
    ~TModelCanvas() override
    {
        makeCurrent();
        renderer_.reset();
        doneCurrent();
    }
    void SetModel(const TModel& model, const TTexturePictures& pictures, const THighlight& highlight, bool frame)
    {
        model_ = &model;
        if (names_) names_->Model = model_;
        pictures_ = &pictures;
        highlight_ = highlight;
        dirty_ = true;
        if (frame) Camera = TCamera::Framing(model);
        Moved();
    }
    void SetHighlight(const THighlight& highlight)
    {
        highlight_ = highlight;
        highlightDirty_ = true;
        update();
    }
    // The view's model is gone: nothing here points into it any more.
    void Forget()
    {
        model_ = nullptr;
        if (names_) names_->Model = nullptr;
    }
    // Options changed: drawn again, with the frames' names over the picture while the frames are drawn.
    void OptionsChanged()
    {
        if (Options.Frames && !names_) {
            names_ = new TFrameNames(this);
            names_->Camera = &Camera;
            names_->Model = model_;
            names_->setGeometry(rect());
        }
        if (names_) names_->setVisible(Options.Frames);
        update();
    }
    void Frame()
    {
        if (model_) Camera = TCamera::Framing(*model_);
        update();
    }
    const std::vector<std::string>& RendererNotes() const { return notes_; }
    // Told after the renderer took a new model (its notes are known then).
    std::function<void()> OnModelTaken;
    // Told of a click with the left button that did not turn the model (the point in the canvas).
    std::function<void(QPointF)> OnClick;
    const std::string& Error() const { return error_; }

protected:
    void initializeGL() override
    {
        renderer_ = std::make_unique<TModelRenderer>();
        if (!renderer_->Init(error_)) renderer_.reset();
        dirty_ = true;
    }
    void resizeGL(int, int) override
    {
        if (names_) names_->setGeometry(rect());
    }
    void paintGL() override
    {
        if (!renderer_) return;
        if (dirty_ && model_) {
            renderer_->SetModel(*model_, *pictures_);
            notes_ = renderer_->Notes();
            dirty_ = false;
            if (OnModelTaken) QMetaObject::invokeMethod(this, [this] { if (OnModelTaken) OnModelTaken(); }, Qt::QueuedConnection);
            highlightDirty_ = true;
        }
        if (highlightDirty_) {
            renderer_->SetHighlight(highlight_);
            highlightDirty_ = false;
        }
        // Qt draws into its own framebuffer; the renderer binds none of its own.
        const qreal ratio = devicePixelRatioF();
        TRenderOptions options = Options;
        options.Coarse = coarse_;
        renderer_->Draw(Camera, int(width() * ratio), int(height() * ratio), options);
        if (names_) names_->update();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        last_ = pressed_ = e->position();
        dragged_ = false;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && !dragged_ && OnClick) OnClick(e->position());
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        // A press that moves a few pixels is still a click; the model turns from the first movement.
        if ((e->position() - pressed_).manhattanLength() > 3) dragged_ = true;
        const QPointF d = e->position() - last_;
        last_ = e->position();
        if (e->buttons() & Qt::LeftButton) {
            // Orbit: a drag across the view turns the model half round.
            Camera.Yaw -= float(d.x()) * 180.f / float(std::max(width(), 1));
            Camera.Pitch = std::clamp(Camera.Pitch + float(d.y()) * 180.f / float(std::max(height(), 1)), -89.f, 89.f);
        } else if (e->buttons() & (Qt::RightButton | Qt::MiddleButton)) {
            // Pan: the target moves with the pointer in the plane facing the camera.
            const float scale = 2 * Camera.Distance * std::tan(Camera.Fov * 3.14159265f / 360) / float(std::max(height(), 1));
            const float yaw = Camera.Yaw * 3.14159265f / 180, pitch = Camera.Pitch * 3.14159265f / 180;
            const float right[3] = { std::cos(yaw), std::sin(yaw), 0 };
            const float up[3] = { -std::sin(pitch) * std::sin(yaw), std::sin(pitch) * std::cos(yaw), std::cos(pitch) };
            for (int k = 0; k < 3; ++k)
                Camera.Target[size_t(k)] += (-float(d.x()) * right[k] + float(d.y()) * up[k]) * scale;
        } else {
            return;
        }
        e->accept();
        Moved();
    }
    void wheelEvent(QWheelEvent* e) override
    {
        Zoom(float(e->angleDelta().y()) / 120.f);
        e->accept();
    }
    // The keys, once the view has the focus (a click gives it): the arrows turn the model, + and - zoom,
    // Home puts the whole model in view again.
    void keyPressEvent(QKeyEvent* e) override
    {
        switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            Camera.Yaw += e->key() == Qt::Key_Left ? 10.f : -10.f;
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
            Camera.Pitch = std::clamp(Camera.Pitch + (e->key() == Qt::Key_Up ? 10.f : -10.f), -89.f, 89.f);
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
        case Qt::Key_Minus:
            Zoom(e->key() == Qt::Key_Minus ? -1.f : 1.f);
            e->accept();
            return;
        case Qt::Key_Home:
            Frame();
            e->accept();
            return;
        default:
            QOpenGLWidget::keyPressEvent(e);
            return;
        }
        e->accept();
        Moved();
    }
    // Nearer by steps (a wheel's notch each; farther when negative).
    void Zoom(float steps)
    {
        Camera.Distance = std::clamp(Camera.Distance * std::pow(0.85f, steps), 1e-4f, 1e8f);
        Moved();
    }
    // The camera or the model changed: coarse now, the whole after a rest.
    void Moved()
    {
        coarse_ = true;
        fine_.start();
        update();
    }

private:
    std::unique_ptr<TModelRenderer> renderer_;
    TFrameNames* names_ = nullptr; // made when first shown
    const TModel* model_ = nullptr;
    const TTexturePictures* pictures_ = nullptr;
    THighlight highlight_;
    bool dirty_ = false, highlightDirty_ = false;
    std::vector<std::string> notes_;
    std::string error_;
    QPointF last_, pressed_;
    bool dragged_ = false;
    QTimer fine_;
    bool coarse_ = false;
};

bool TModelView::OpenGlAvailable()
{
    static const bool available = [] {
        QOpenGLContext context;
        context.setFormat(ViewFormat());
        if (!context.create() || context.format().version() < qMakePair(3, 3)) return false;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        return surface.isValid() && context.makeCurrent(&surface);
    }();
    return available;
}

bool TModelView::Shows(const TSecNode* node)
{
    if (!node || !ModelSectionOf(node)) return false;
    switch (node->Rec.SecType) {
    case rwClump:
    case rwAtomic:
    case rwGeometryList:
    case rwGeometry:
    case rwMaterialList:
    case rwMaterial:
    case rwWorld:
    case rwPlaneSection:
    case rwWorldSector:
        return true;
    default:
        return false;
    }
}

TModelView::TModelView(TApp& app, QWidget* parent)
    : QWidget(parent)
    , app_(app)
{
    setObjectName("modelView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (OpenGlAvailable()) {
        canvas_ = new TModelCanvas(this);
        canvas_->OnModelTaken = [this] { SayNotes(); };
        // A click selects the section of the triangle under the pointer: its material, else its atomic or
        // geometry (or sector). The tree follows, and the view marks it.
        canvas_->OnClick = [this](QPointF at) {
            if (!model_) return;
            const std::optional<TPicked> hit
                = PickTriangle(*model_, canvas_->Camera, float(canvas_->width()), float(canvas_->height()), float(at.x()), float(at.y()));
            if (const TSecNode* node = hit ? SectionOfTriangle(*model_, *hit) : nullptr) app_.SelectSection(const_cast<TSecNode*>(node));
        };
        canvas_->setStatusTip(Tr("Drag to turn the model (or the arrow keys), drag with the right button to move it, turn "
                                 "the wheel to zoom (or + and -); click a triangle to select its material"));
        layout->addWidget(canvas_, 1);
    }
    // The buttons in rows that wrap: a narrow panel gets two rows rather than buttons over each other.
    auto* bar = new TFlowLayout;
    bar->setContentsMargins(2, 0, 2, 2);
    auto button = [&](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        bar->addWidget(b);
        return b;
    };
    QToolButton* frame = button("modelFrame", Tr("Frame"), Tr("Puts the whole model in view"));
    // The buttons that turn one of the drawing's options on and off.
    auto option = [&](const char* name, const QString& text, const QString& tip, bool TRenderOptions::*flag) {
        QToolButton* b = button(name, text, tip);
        b->setCheckable(true);
        connect(b, &QToolButton::toggled, this, [this, flag](bool on) {
            if (!canvas_) return;
            canvas_->Options.*flag = on;
            canvas_->OptionsChanged();
        });
    };
    option("modelWireframe", Tr("Wireframe"), Tr("Draws the triangles' edges only"), &TRenderOptions::Wireframe);
    option("modelNormals", Tr("Normals"), Tr("Draws a short line along each vertex normal"), &TRenderOptions::Normals);
    option("modelSphere", Tr("Sphere"), Tr("Draws the bounding sphere each geometry stores"), &TRenderOptions::Sphere);
    option("modelFrames", Tr("Frames"), Tr("Draws the clump's frames (bones and dummies) with their names"), &TRenderOptions::Frames);
    option("modelCollision", Tr("Collision"), Tr("Draws the clump's collision record: its mesh, spheres and boxes"),
        &TRenderOptions::Collision);
    QToolButton* dictionary = button("modelDictionary", Tr("Dictionary..."), Tr("Opens a texture dictionary for the model's textures"));
    layout->addLayout(bar);
    // One line under the buttons (all of it in its hint): the view keeps its room for the model.
    note_ = new QLabel(this);
    note_->setObjectName("modelNote");
    note_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    note_->setContentsMargins(2, 0, 2, 2);
    layout->addWidget(note_);
    if (!canvas_) {
        note_->setWordWrap(true);
        note_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        note_->setText(Tr("The model cannot be drawn here: this display gives no OpenGL 3.3 context."));
        for (QToolButton* b : findChildren<QToolButton*>()) b->setEnabled(false);
        layout->insertStretch(0, 1);
    }
    connect(frame, &QToolButton::clicked, this, [this] {
        if (canvas_) canvas_->Frame();
    });
    connect(dictionary, &QToolButton::clicked, this, &TModelView::ChooseDictionary);
}

TModelView::~TModelView() = default;

QWidget* TModelView::Canvas() const { return canvas_; }
TCamera TModelView::ViewCamera() const { return canvas_ ? canvas_->Camera : TCamera(); }
QImage TModelView::Picture() const { return canvas_ ? canvas_->grabFramebuffer() : QImage(); }

void TModelView::Forget()
{
    if (canvas_) canvas_->Forget();
    model_.reset();
    shown_ = nullptr;
}

void TModelView::LoadPictures()
{
    // The dictionary opened for the view, else the one beside the model (the same name with .txd).
    const std::string path = dictionary_.empty() ? DictionaryBeside(app_.Doc.FileName) : dictionary_;
    if (path == picturesFor_) return;
    picturesFor_ = path;
    pictures_.clear();
    if (!app_.DocumentExists(path)) return;
    try {
        TDocument dictionary;
        if (app_.Store && app_.Store->Holds(path)) {
            TMemReadStream stream(TFileBytes::Own(app_.Store->Read(path)));
            dictionary.Load(stream);
        } else {
            TFileReadStream stream(path);
            dictionary.Load(stream);
        }
        pictures_ = DictionaryPictures(dictionary);
    } catch (const std::exception&) {
        // A dictionary that cannot be read gives no pictures: the materials show their colours.
    }
}

void TModelView::ChooseDictionary()
{
    const QString file = QFileDialog::getOpenFileName(this, Tr("Texture dictionary for the model"), QString(),
        Tr("Texture Dictionaries (*.txd)") + ";;" + Tr("All Files (*)"));
    if (file.isEmpty()) return;
    dictionary_ = file.toStdString();
    shown_ = nullptr; // built again with the new pictures
    ShowModel(app_.Doc.Tree.Selected());
}

void TModelView::SayNotes()
{
    QStringList lines;
    if (model_) {
        lines << Tr("%1 triangles").arg(qulonglong(model_->Triangles()));
        for (const std::string& n : model_->Notes) lines << QString::fromStdString(n);
    }
    if (canvas_) {
        if (!canvas_->Error().empty()) lines << QString::fromStdString(canvas_->Error());
        for (const std::string& n : canvas_->RendererNotes()) lines << QString::fromStdString(n);
    }
    note_->setText(lines.join("  "));
    note_->setToolTip(lines.join("\n"));
}

void TModelView::ShowModel(const TSecNode* node)
{
    if (!canvas_) return;
    const TSecNode* section = ModelSectionOf(node);
    if (!section) {
        Forget();
        return;
    }
    // Any command changes the history (its steps, its place or what they hold): the model is built again.
    const uint64_t stamp = app_.Doc.History.Count() * 1000003u + app_.Doc.History.Position() + app_.Doc.Tree.Count() * 7919u
        + app_.Doc.History.Bytes() * 31u;
    const bool rebuild = !model_ || section != shown_ || stamp != shownStamp_;
    if (rebuild) {
        const bool sameModel = model_ && section == shown_;
        LoadPictures();
        canvas_->Forget(); // the old model goes now
        model_ = BuildModel(app_.Doc, section);
        shown_ = section;
        shownStamp_ = stamp;
        if (!model_) return;
        canvas_->SetModel(*model_, pictures_, HighlightOf(*model_, node), !sameModel);
    } else {
        canvas_->SetHighlight(HighlightOf(*model_, node));
    }
    SayNotes();
}

} // namespace strandel
