// The hex view: draws the rows of the hex table that are on screen straight from the section's bytes, so
// a section of many megabytes opens and scrolls at once. Shows a plain message instead when there is one.
#pragma once

#include "App.h"

#include <QAbstractScrollArea>

#include <optional>

namespace strandel {

class THexView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit THexView(const TApp& app, QWidget* parent = nullptr);
    // The display record changed: take the new body or message and start at the top.
    void Reload();
    // Characters of one row of the hex table: offset, two blanks, eight bytes, a blank, eight characters.
    static constexpr int RowChars = 43;
    // The whole text as shown (for copying).
    QString Text() const;
    int LineCount() const;
    // Marks the bytes [offset, offset + length) of the shown body (the decoded row selected beside it) and
    // scrolls them into view; a length of 0 clears the mark. Reload clears it too.
    void Mark(uint32_t offset, uint32_t length, bool scroll = true);
    uint32_t MarkOffset() const { return markFrom_; }
    uint32_t MarkLength() const { return markLength_; }
    // The byte of the body under a point of the viewport (its hex digits or its character), if any.
    std::optional<uint32_t> ByteAt(QPoint p) const;

signals:
    // A click on a byte of the body.
    void ByteClicked(uint32_t offset);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void UpdateScrollBars();
    // A hex row (43 characters) fits the width: the font is made smaller when the view is narrower.
    void FitFont();
    void changeEvent(QEvent* e) override;
    QFont base_;
    bool fitting_ = false;
    const TApp& app_;
    const TSecNode* node_ = nullptr;
    QStringList message_;
    std::string line_; // reused for every drawn row
    uint32_t markFrom_ = 0, markLength_ = 0;
};

} // namespace strandel
