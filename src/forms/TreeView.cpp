#include "TreeView.h"

#include <QPainter>

namespace strandel {

namespace {
// Background of the selected node by its picture: data, container, empty, bad version.
const QColor SecColors[4] = { QColor(195, 255, 195), QColor(195, 195, 255), QColor(255, 245, 218), QColor(255, 195, 195) };
} // namespace

void TTreeDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // With the coloured selection the tree's own highlight is transparent (see ApplyTreeColors): the
    // selected caption sits on the colour of its picture and keeps the normal text colour, which
    // stays readable on these light colours.
    TSecNode* n = model_.NodeOf(index);
    if (app_.Options.ColorBG && n && (option.state & QStyle::State_Selected)) {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        QRect r = tree_->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, tree_);
        p->fillRect(r.adjusted(-2, 0, 0, 0), SecColors[n->ImageIndex() % 4]);
    }
    QStyledItemDelegate::paint(p, option, index);
}

bool BigBranch(const TSecNode* node)
{
    constexpr size_t Few = 64;
    size_t below = 0;
    std::vector<const TSecNode*> stack { node };
    while (!stack.empty()) {
        const TSecNode* n = stack.back();
        stack.pop_back();
        below += n->ChildCount();
        if (below > Few) return true;
        for (const TSecNode* c : *n)
            if (c->HasChildren()) stack.push_back(c);
    }
    return false;
}

} // namespace strandel
