/*
 * Builds a dialog of an icon, a text, a list and standard buttons, and gives it a size that suits
 * its content and the screen. The constructor does all the setup and calls FitToScreen last,
 * because that measures the filled list and the finished layout. The answer starts as the escape
 * button and changes when a button is clicked, so closing the window in another way leaves the
 * escape answer for the caller to read.
 */
#include "ListDialog.h"

#include "Translate.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace strandel {

namespace {
// Lines the list shows at once before it scrolls.
constexpr int RowsShown = 12;
} // namespace

TListDialog::TListDialog(QWidget* parent, const QString& caption, const QString& text, const QStringList& lines,
    QMessageBox::Icon icon, QDialogButtonBox::StandardButtons buttons, QDialogButtonBox::StandardButton defaultButton,
    QDialogButtonBox::StandardButton escapeButton)
    : QDialog(parent)
    , icon_(icon)
    , answer_(escapeButton)
{
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    IconLabel = new QLabel(this);
    IconLabel->setObjectName("IconLabel");
    QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
    switch (icon) {
    case QMessageBox::Warning:
        pixmap = QStyle::SP_MessageBoxWarning;
        break;
    case QMessageBox::Critical:
        pixmap = QStyle::SP_MessageBoxCritical;
        break;
    case QMessageBox::Question:
        pixmap = QStyle::SP_MessageBoxQuestion;
        break;
    default:
        break;
    }
    const int iconSide = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    IconLabel->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(iconSide, iconSide));
    IconLabel->setVisible(icon != QMessageBox::NoIcon);
    top->addWidget(IconLabel, 0, Qt::AlignTop);
    TextLabel = new QLabel(text, this);
    TextLabel->setObjectName("TextLabel");
    // Plain text keeps a "<" in a message from being read as markup.
    TextLabel->setTextFormat(Qt::PlainText);
    TextLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(TextLabel, 1);
    layout->addLayout(top);

    List = new QListWidget(this);
    List->setObjectName("List");
    List->addItems(lines);
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lines of several lines each stay apart.
    List->setAlternatingRowColors(true);
    // Items of one line each can be laid out without measuring every one (a folder of thousands).
    List->setUniformItemSizes(
        std::none_of(lines.begin(), lines.end(), [](const QString& l) { return l.contains('\n'); }));
    List->setVisible(!lines.isEmpty());
    auto* copy = new QAction(Tr("&Copy"), List);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works while the list itself has the focus, so it does not take the copy key
    // from the selectable text label.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &TListDialog::CopySelection);
    List->addAction(copy);
    List->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(List, 1);

    Buttons = new QDialogButtonBox(buttons, this);
    Buttons->setObjectName("Buttons");
    Buttons->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
    // button() gives null when defaultButton is not among the buttons, as with NoButton; no
    // default is set here then.
    if (QPushButton* b = Buttons->button(defaultButton)) {
        b->setDefault(true);
        b->setFocus();
    }
    connect(Buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton* b) {
        // Every button ends in accept(), No and Cancel too, so the result of exec() does not tell
        // them apart; Answer() does.
        answer_ = Buttons->standardButton(b);
        accept();
    });
    layout->addWidget(Buttons);
    FitToScreen();
}

QString TListDialog::Text() const
{
    return TextLabel->text();
}

QStringList TListDialog::Lines() const
{
    QStringList out;
    for (int i = 0; i < List->count(); ++i) out << List->item(i)->text();
    return out;
}

// Wide enough for the text and the longest line, tall enough for a dozen lines, within two thirds of the
// screen either way; the list scrolls for the rest.
void TListDialog::FitToScreen()
{
    QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    QSize size = sizeHint();
    // isHidden() tells whether the list was hidden for having no lines. isVisible() would be false
    // for a filled list too, as the dialog is not on screen yet.
    if (!List->isHidden()) {
        const QFontMetrics metrics(List->font());
        int widest = 0;
        for (int i = 0; i < List->count(); ++i)
            for (const QString& part : List->item(i)->text().split('\n'))
                widest = std::max(widest, metrics.horizontalAdvance(part));
        int tall = 0;
        for (int i = 0; i < std::min(List->count(), RowsShown); ++i) tall += List->sizeHintForRow(i);
        const int frame = 2 * List->frameWidth();
        const int scrollBar = List->verticalScrollBar()->sizeHint().width();
        const QSize wanted(widest + frame + scrollBar + metrics.averageCharWidth() * 2, tall + frame);
        // Swaps the list's default share of the dialog's size for the wanted one and leaves the
        // rest as it was: a dialog hint 400 wide with a list hint of 256 and 600 wanted becomes
        // 744.
        size += wanted - List->sizeHint();
        // The list may shrink to about three rows but no further; asking for all twelve as a
        // minimum could push the dialog past the limit below.
        List->setMinimumHeight(std::min(tall, 3 * List->sizeHintForRow(0)) + frame);
    }
    // The minimum is applied last and so wins over the two thirds. With 1920 by 1080 available the
    // limit is 1280 by 720.
    resize(size.boundedTo(room.size() * 2 / 3).expandedTo(minimumSizeHint()));
}

void TListDialog::CopySelection()
{
    // Walks the rows from the top, so the copied lines are in list order, whatever order they were
    // selected in.
    QStringList picked;
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->isSelected()) picked << List->item(i)->text();
    QApplication::clipboard()->setText(picked.join('\n'));
}

} // namespace strandel
