// Small widgets of the main window: a clickable label, a label that shortens a path to fit, the panel
// that keeps its children anchored to its edges, the value list model, and a layout that wraps its row.
#pragma once

#include <functional>

#include <QEvent>
#include <QSplitter>

#include "Display.h"

#include <QAbstractTableModel>
#include <QLabel>
#include <QLayout>
#include <QWidget>
#include <vector>

class QToolButton;
class QTreeWidget;

namespace strandel {

// A label with a click event (fired on release inside the label, like a button).
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool pressed_ = false;
};

// Shortens a path for display: the first folder, "...", and as many trailing components as fit, always
// keeping the file name; then plain eliding when even that is too wide.
QString MinimizeName(const QString& path, const QFontMetrics& fm, int width);
// Gives a dialog's group boxes the classic frame its layout was made for: the caption sits on the frame's
// top line, so the first row of controls fits 15 pixels below the box's top edge.
void ClassicGroupFrames(QWidget* dialog);

// A clickable label that shows a path shortened to its width.
class TPathLabel : public TClickLabel {
    Q_OBJECT
public:
    using TClickLabel::TClickLabel;
    void SetPath(const QString& path, bool isPath);
    QString FullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Refit();
    QString full_;
    bool isPath_ = false;
};

// Lays out two labels that share one row of design width rowWidth starting at design x left: each keeps
// its design width while its text fits; otherwise the first takes the width its text needs and the second
// the rest, and when both texts together are still too wide, both get a smaller font until they fit.
// Their texts are never cut.
class TAnchorPanel;
void FitLabelRow(
    TAnchorPanel& panel, QLabel* first, QRect firstDesign, QLabel* second, QRect secondDesign, const QFont& font);

enum TAnchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// Places children at fixed positions of a design size and keeps the distances to the anchored edges when
// the panel is resized.
class TAnchorPanel : public QWidget {
public:
    TAnchorPanel(QSize design, QWidget* parent = nullptr);
    void Place(QWidget* w, QRect designRect, unsigned anchors);
    // Moves a widget to a new design position (its anchors stay).
    void MoveTo(QWidget* w, QPoint designPos);
    // Gives a widget a new design place and size (its anchors stay).
    void SetDesignRect(QWidget* w, QRect designRect);
    QSize sizeHint() const override { return design_; }
    QSize DesignSize() const { return design_; }
    // Called after each resize has placed the children.
    std::function<void()> Resized;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Apply(size_t i);
    struct Item {
        QWidget* w;
        QRect r;
        unsigned anchors;
    };
    QSize design_;
    std::vector<Item> items_;
};

// A splitter that says when it has placed its panes again: resized, shown, or laid out anew.
class TSplitter : public QSplitter {
public:
    using QSplitter::QSplitter;
    std::function<void()> Resized;

protected:
    bool event(QEvent* e) override
    {
        const bool done = QSplitter::event(e);
        const auto t = e->type();
        if (Resized && (t == QEvent::Resize || t == QEvent::Show || t == QEvent::LayoutRequest)) Resized();
        return done;
    }
};

// The value list: rows of the display record, titles "Description" and "Value".
// The list of a panel under the tree: these columns, the first taking the room the others leave, one row
// selected at a time, nothing edited in place.
void SetUpPanelList(QTreeWidget* list, const QStringList& headers);

// The close button of a panel's title bar: a flat button with the window's close icon.
QToolButton* NewPanelCloseButton(QWidget* panel, const QString& name, const QString& tip);

class TValueListModel : public QAbstractTableModel {
public:
    explicit TValueListModel(const TDisplay& display, QObject* parent = nullptr)
        : QAbstractTableModel(parent)
        , display_(display)
    {
    }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // The rows of the display record were replaced.
    void Reload();
    // More for a row's hint (the value of the file the document is compared with), shown under its own.
    std::function<QString(size_t row)> MoreHint;

private:
    const TDisplay& display_;
    int rows_ = 0;
};

// Puts its items in a row, left to right at their preferred sizes, and carries on in a new row where the
// width runs out: a bar of buttons in a panel that may be narrow, where a row would squeeze them over
// each other.
class TFlowLayout : public QLayout {
public:
    explicit TFlowLayout(int spacing = 2);
    ~TFlowLayout() override;
    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int i) const override { return i >= 0 && i < count() ? items_[size_t(i)] : nullptr; }
    QLayoutItem* takeAt(int i) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override; // every item in one row
    QSize minimumSize() const override; // the widest item
    void setGeometry(const QRect& r) override;

private:
    // Lays the items out in r (or only measures); returns the height they take.
    int Arrange(const QRect& r, bool place) const;
    std::vector<QLayoutItem*> items_;
    int gap_;
};

} // namespace strandel
