// The model view on a display with OpenGL (run under Xvfb, whose Mesa draws in software): the cube drawn
// in the middle of the view, and the mouse's orbit, pan and zoom through real events, the Frame button
// taking the camera back.
#include "App.h"
#include "ChunkBuilder.h"
#include "ModelView.h"
#include "Models.h"
#include "ScriptedUi.h"
#include "SectionIds.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QToolButton>

#include <cmath>

using namespace strandel;
using namespace strandel::test;

namespace {

// A model view of 320 x 320 pixels over the document, on screen, showing the first top-level section.
struct TShownView {
    TModelView View;
    explicit TShownView(TApp& app)
        : View(app)
    {
        View.resize(320, 320);
        View.show();
    }
    bool Exposed(TApp& app)
    {
        if (!QTest::qWaitForWindowExposed(&View)) return false;
        View.ShowModel(app.Doc.Tree.Top(0));
        return View.Model() && View.Canvas();
    }
};

} // namespace

class ModelViewTest : public QObject {
    Q_OBJECT
private slots:
    void mouseOrbitsPansAndZooms();
    void aClickSelectsTheMaterialUnderThePointer();
    void framesAreDrawnWithTheirNames();
};

void ModelViewTest::mouseOrbitsPansAndZooms()
{
    if (!TModelView::OpenGlAvailable()) QSKIP("this display gives no OpenGL 3.3 context");
    Fixture f;
    QVERIFY(f.Open(CubeClump()));
    TShownView shown(f.app);
    QVERIFY(shown.Exposed(f.app));
    TModelView& view = shown.View;
    QVERIFY(view.Model()->Triangles() == CubeFaces);
    QWidget* canvas = view.Canvas();

    // The cube fills the middle; the corner is the background.
    QTRY_VERIFY(!view.Picture().isNull());
    const QImage picture = view.Picture();
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    const QColor corner = picture.pixelColor(2, 2);
    QVERIFY2(middle != corner, qPrintable(middle.name() + " " + corner.name()));

    const TCamera start = view.ViewCamera();
    const QPoint c = canvas->rect().center();
    // Left drag: the camera turns.
    QTest::mousePress(canvas, Qt::LeftButton, {}, c);
    QTest::mouseMove(canvas, c + QPoint(40, 20));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, c + QPoint(40, 20));
    QVERIFY(std::fabs(view.ViewCamera().Yaw - start.Yaw) > 5);
    QVERIFY(std::fabs(view.ViewCamera().Pitch - start.Pitch) > 2);
    QCOMPARE(view.ViewCamera().Distance, start.Distance);
    // Right drag: the target moves, the distance stays.
    const TCamera turned = view.ViewCamera();
    QTest::mousePress(canvas, Qt::RightButton, {}, c);
    QTest::mouseMove(canvas, c + QPoint(30, 0));
    QTest::mouseRelease(canvas, Qt::RightButton, {}, c + QPoint(30, 0));
    const TCamera panned = view.ViewCamera();
    QVERIFY(std::fabs(panned.Target[0] - turned.Target[0]) + std::fabs(panned.Target[1] - turned.Target[1]) > 0.01f);
    QCOMPARE(panned.Yaw, turned.Yaw);
    // The wheel: nearer.
    QWheelEvent wheel(QPointF(c), canvas->mapToGlobal(QPointF(c)), {}, QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    QVERIFY(view.ViewCamera().Distance < panned.Distance * 0.8f);
    // Frame: the whole model in view again.
    view.findChild<QToolButton*>("modelFrame")->click();
    QCOMPARE(view.ViewCamera().Distance, start.Distance);
    QCOMPARE(view.ViewCamera().Target, start.Target);
    // The keys: the arrows turn and tilt, + zooms in, Home frames the model again.
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Left);
    QCOMPARE(view.ViewCamera().Yaw, start.Yaw + 10);
    QTest::keyClick(canvas, Qt::Key_Down);
    QCOMPARE(view.ViewCamera().Pitch, start.Pitch - 10);
    QTest::keyClick(canvas, Qt::Key_Plus);
    QVERIFY(view.ViewCamera().Distance < start.Distance);
    QTest::keyClick(canvas, Qt::Key_Home);
    QCOMPARE(view.ViewCamera().Distance, start.Distance);
}

void ModelViewTest::aClickSelectsTheMaterialUnderThePointer()
{
    if (!TModelView::OpenGlAvailable()) QSKIP("this display gives no OpenGL 3.3 context");
    Fixture f;
    QVERIFY(f.Open(CubeClump()));
    TSecNode* clump = f.app.Doc.Tree.Top(0);
    f.app.SelectSection(clump);
    TShownView shown(f.app);
    QVERIFY(shown.Exposed(f.app));
    TModelView& view = shown.View;
    QWidget* canvas = view.Canvas();
    // The corner shows the background: nothing is selected there.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(f.app.Doc.Tree.Selected(), clump);
    // A drag from the middle turns the model and selects nothing.
    const QPoint c = canvas->rect().center();
    QTest::mousePress(canvas, Qt::LeftButton, {}, c);
    QTest::mouseMove(canvas, c + QPoint(30, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, c + QPoint(30, 0));
    QCOMPARE(f.app.Doc.Tree.Selected(), clump);
    // A click on the cube: the material of the face under the pointer, which the view then marks.
    view.findChild<QToolButton*>("modelFrame")->click();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, c);
    const TSecNode* selected = f.app.Doc.Tree.Selected();
    QVERIFY(selected && selected->Rec.SecType == rwMaterial);
    view.ShowModel(selected);
    QCOMPARE(view.Model()->Parts.size(), size_t(1));
}

void ModelViewTest::framesAreDrawnWithTheirNames()
{
    if (!TModelView::OpenGlAvailable()) QSKIP("this display gives no OpenGL 3.3 context");
    Fixture f;
    f.app.ShowLoadProblems = false;
    QVERIFY(f.app.OpenFile(false, std::string(STRANDEL_CORPUS_DIR) + "/mtarw_infernus.dff"));
    TShownView shown(f.app);
    QVERIFY(shown.Exposed(f.app));
    TModelView& view = shown.View;
    QVERIFY(view.Model()->Frames.size() > 10);
    const auto magenta = [&] {
        const QImage p = view.Picture();
        int n = 0;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) {
                const QColor c = p.pixelColor(x, y);
                n += c.red() > 200 && c.green() < 160 && c.blue() > 180;
            }
        return n;
    };
    const int before = magenta();
    view.findChild<QToolButton*>("modelFrames")->click();
    // The lines, the crosses and the names (the wheels' dummies and the rest) in the frames' colour.
    QTRY_VERIFY(magenta() > before + 200);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ModelViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "modelview_test.moc"
