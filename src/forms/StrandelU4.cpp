/*
 * Builds and runs a fixed-size dialog that lists textures, marks each with a coloured tag for its
 * origin and can save the list. The model reads names and origins straight from the caller's list,
 * the table asks the model for them, and the delegate paints the tag column itself. Legend and
 * rows take their tags from the same lookup, so the two agree. Window and model hold references to
 * the list and send no change signals, so it must outlive the window and stay unchanged while
 * shown.
 */
#include "StrandelU4.h"

#include "Translate.h"

#include "QtUi.h"
#include "Widgets.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableView>

namespace strandel {

namespace {

// Takes the length from the view, since a string_view need not end in a null; each byte becomes
// one character.
QString Latin1(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

void TextureTableDrawCell(QPainter* painter, const QRect& rect, const QColor& background, uint8_t origin, QFont font)
{
    // Filled before the tag is looked up, so a row of unknown origin still gets a clean
    // background.
    painter->fillRect(rect, background);
    TTextureTag tag = TextureTag(origin);
    if (!tag.Text) return;
    font.setBold(true);
    // The view paints its other cells with the same painter, so font and pen are put back
    // afterwards.
    painter->save();
    painter->setFont(font);
    painter->setPen(tag.Colour);
    painter->drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, tag.Text);
    painter->restore();
}

} // namespace

TTextureTag TextureTag(uint8_t origin)
{
    static const QColor colours[] = { QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255) };
    const char* text = TextureTagText(origin);
    // The origin indexes the colours only when it has a text, so each origin that TextureTagText
    // names needs an entry in the array.
    return { text, text ? colours[origin] : QColor() };
}

TTextureTableModel::TTextureTableModel(const TTextureList& list, QObject* parent)
    : QAbstractTableModel(parent)
    , list_(list)
{
}

int TTextureTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(list_.Textures.size());
}

int TTextureTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant TTextureTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= list_.Textures.size()) return {};
    const TTextureEntry& e = list_.Textures[size_t(index.row())];
    if (role == Qt::DisplayRole) {
        // The names as stored, blanks included; the tag column is drawn by the delegate.
        if (index.column() == 1) return Latin1(StoredText(e.Name));
        if (index.column() == 2) return Latin1(StoredText(e.AlphaName));
    }
    // Column 0 gives no display text, so its tag is offered here as the tooltip.
    if (role == Qt::ToolTipRole && index.column() == 0)
        if (const char* tag = TextureTag(e.Origin).Text) return QString::fromLatin1(tag);
    return {};
}

QVariant TTextureTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case 1: return Tr("Texture Name");
    case 2: return Tr("Alpha Name");
    default: return QString();
    }
}

void TTextureTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() != 0) return QStyledItemDelegate::paint(painter, option, index);
    // The cast holds only while the view uses this model directly; a proxy model in between would
    // break it.
    auto* model = static_cast<const TTextureTableModel*>(index.model());
    QColor background = option.palette.color(QPalette::Base);
    // Column 0 skips the stock painting, so the selection colour is chosen here, with the inactive
    // shade when the window lacks focus.
    if (option.state & QStyle::State_Selected)
        background = option.palette.color(option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive,
            QPalette::Highlight);
    TextureTableDrawCell(painter, option.rect, background, model->OriginAt(index.row()), option.font);
}

TForm4::TForm4(TApp& app, const TTextureList& list, QWidget* parent)
    : QDialog(parent)
    , app_(app)
    , list_(list)
{
    setObjectName("Form4");
    setWindowTitle(FromPath(TextureListCaption(app.Doc.FileName)));
    // Positions are absolute and add up to this size: 4 + 321 + 4 = 329 across, and the group box
    // ends at 224 + 53 = 277, leaving 4 below.
    setFixedSize(329, 281);
    ClassicGroupFrames(this);

    // The legend: a bold coloured tag and what it means, one line each.
    const std::pair<uint8_t, const char*> legend[] = {
        { toRequired, "= Текстура, требуемая DFF-файлом" },
        { toIncluded, "= Текстура, находящаяся в TXD-файле" },
        { toBoth, "= Текстура требуемая и находящаяся" },
    };
    QFont bold = font();
    bold.setBold(true);
    int top = 4;
    for (auto [origin, text] : legend) {
        TTextureTag tag = TextureTag(origin);
        auto* t = new QLabel(tag.Text, this);
        t->setObjectName(QString("lblTag%1").arg(origin));
        t->setFont(bold);
        QPalette pal = t->palette();
        pal.setColor(QPalette::WindowText, tag.Colour);
        t->setPalette(pal);
        t->setGeometry(8, top, 30, 16);
        auto* l = new QLabel(Tr(text), this);
        l->setGeometry(40, top, 281, 16);
        // The lines start at 4, 20 and 36, so the legend ends at 52, just above the table at 56.
        top += 16;
    }

    model_ = new TTextureTableModel(list, this);
    TextureTable = new QTableView(this);
    TextureTable->setObjectName("TextureTable");
    TextureTable->setModel(model_);
    // A view doesn't own its delegate, so the table is made its parent to delete it.
    TextureTable->setItemDelegate(new TTextureTableDelegate(TextureTable));
    TextureTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    TextureTable->setSelectionMode(QAbstractItemView::SingleSelection);
    TextureTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TextureTable->setWordWrap(false);
    TextureTable->setShowGrid(true);
    TextureTable->verticalHeader()->hide();
    // Fixed row heights: the view never measures the rows, so a list of any length opens at once.
    TextureTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    TextureTable->verticalHeader()->setDefaultSectionSize(16);
    TextureTable->horizontalHeader()->setFixedHeight(18);
    TextureTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    TextureTable->horizontalHeader()->setHighlightSections(false);
    // The columns take 28 + 130 + 130 = 288 of the 321 pixels, leaving 33 for the frame and a
    // vertical scroll bar.
    TextureTable->setColumnWidth(0, 28);
    TextureTable->setColumnWidth(1, 130);
    TextureTable->setColumnWidth(2, 130);
    TextureTable->setGeometry(4, 56, 321, 164);

    GroupBox1 = new QGroupBox(Tr(" Сохранить список "), this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(4, 224, 321, 53);
    const std::tuple<QPushButton**, int, const char*> buttons[] = {
        { &Button1, 1, "Простой текст" },
        { &Button2, 2, "&Лист текстур" },
    };
    int left = 8;
    for (auto [button, tag, caption] : buttons) {
        // Stores the button in its member through the pointer from the table above.
        auto* b = *button = new QPushButton(Tr(caption), GroupBox1);
        b->setObjectName(QString("Button%1").arg(tag));
        // Buttons in a dialog are auto-default, so Enter could otherwise start a save.
        b->setAutoDefault(false);
        b->setGeometry(left, 20, 97, 25);
        left += 104;
        // The tag is captured by value because the loop variable is gone by the time of the click.
        connect(b, &QPushButton::clicked, this, [this, tag] { ButtonClick(tag); });
    }
}

void TForm4::ButtonClick(int tag)
{
    // Exceptions must not pass through Qt's event loop, which calls this slot.
    try {
        SaveTextureList(app_, list_, tag);
    } catch (const std::exception& e) {
        // The list stays open, so the user can choose another file.
        ShowError(this, e.what());
    }
}

void TForm4::ShowTextureList(QWidget* owner, TApp& app, const TTextureList& list)
{
    TForm4 form(app, list, owner);
    // Centres the form on its owner: its own centre is (164, 140), so an owner centred at (500,
    // 400) puts the corner at (336, 260).
    if (owner) form.move(owner->geometry().center() - form.rect().center());
    // Blocks until the window closes, which keeps the form and the references it holds valid
    // throughout.
    form.exec();
}

} // namespace strandel
