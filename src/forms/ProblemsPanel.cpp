/*
 * Shows the findings of a check as rows and turns clicks into signals; it runs no check or repair
 * itself. ShowFindings keeps a copy of the findings and builds one row for each in the same order,
 * and the click handler uses the row number to get back to the finding. The target choice travels
 * as the combo box's item data, which Targets reads and SuggestGame searches.
 */
#include "ProblemsPanel.h"

#include "Repair.h"
#include "Translate.h"
#include "Widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace strandel {

namespace {
// The choices of what to check for, in the order listed.
const struct {
    const char* Caption;
    // A set of bits: a host's choice includes the game's own bit.
    unsigned Targets;
} Choices[] = {
    { "All games", ctEverywhere },
    { "GTA III", ctGta3 },
    { "Vice City", ctVc },
    { "San Andreas", ctSa },
    { "SA-MP host", ctSa | ctSamp },
    { "MTA host", ctSa | ctMta },
};
} // namespace

TProblemsPanel::TProblemsPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("problems");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 0);
    column->setSpacing(2);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(2, 0, 2, 0);
    auto* label = new QLabel(Tr("Check for:"));
    CheckFor = new QComboBox;
    CheckFor->setObjectName("cbxCheckFor");
    for (const auto& c : Choices) CheckFor->addItem(Tr(c.Caption), c.Targets);
    label->setBuddy(CheckFor);
    bar->addWidget(label);
    bar->addWidget(CheckFor);
    bar->addStretch(1);
    QToolButton* close = NewPanelCloseButton(this, "btnCloseProblems", Tr("Close the problems panel"));
    connect(close, &QToolButton::clicked, this, [this] { emit closed(); });
    bar->addWidget(close);
    column->addLayout(bar);
    // activated comes from the user's choice alone, so SuggestGame changes the box without
    // emitting targetsChanged.
    connect(CheckFor, &QComboBox::activated, this, [this] { emit targetsChanged(); });

    List = new QTreeWidget;
    List->setObjectName("problemsList");
    // What is wrong first, in the room the panel has; the section and the rule after it, and a link to the
    // repair that clears it.
    SetUpPanelList(List, { Tr("Problem"), Tr("Section"), Tr("Rule"), QString() });
    List->setRootIsDecorated(false);
    List->header()->setMinimumSectionSize(60);
    column->addWidget(List, 1);
    connect(List, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        const int row = List->indexOfTopLevelItem(item);
        // indexOfTopLevelItem gives -1 for an item that is not a top-level row.
        if (row < 0 || size_t(row) >= findings_.size()) return;
        const TFinding& f = findings_[size_t(row)];
        // A click in the last column of a row without a repair falls through and selects the
        // section like the other columns.
        if (column == 3 && RepairForRule(f.Rule)) {
            emit fixChosen(std::string(f.Rule));
            return;
        }
        // An index of size_t(-1) marks a finding about the whole file, which has no section to
        // select.
        if (f.Index != size_t(-1)) emit sectionChosen(f.Index);
    });
}

unsigned TProblemsPanel::Targets() const
{
    const QVariant v = CheckFor->currentData();
    return v.isValid() ? v.toUInt() : unsigned(ctEverywhere);
}

void TProblemsPanel::SuggestGame(unsigned game)
{
    // findData compares the whole value, so ctSa finds "San Andreas" and not a host that includes
    // it. A value not in the list falls back to the first choice, all games.
    const int at = CheckFor->findData(game ? game : unsigned(ctEverywhere));
    CheckFor->setCurrentIndex(at >= 0 ? at : 0);
}

void TProblemsPanel::ShowFindings(const std::vector<TFinding>& findings)
{
    findings_ = findings;
    List->clear();
    // Indexed by the number of the severity: 0 critical, 1 warning, 2 information. A change to the
    // order or count of severities must be made here too.
    const QIcon icons[] = { style()->standardIcon(QStyle::SP_MessageBoxCritical),
        style()->standardIcon(QStyle::SP_MessageBoxWarning), style()->standardIcon(QStyle::SP_MessageBoxInformation) };
    QList<QTreeWidgetItem*> rows;
    rows.reserve(qsizetype(findings.size()));
    for (const TFinding& f : findings) {
        auto* row = new QTreeWidgetItem;
        row->setIcon(0, icons[int(f.Severity)]);
        row->setText(0, QString::fromLatin1(f.What.c_str()));
        row->setText(1, f.Index == size_t(-1) ? Tr("(the file)") : QString::fromLatin1(f.Path.c_str()));
        row->setText(2, QString::fromUtf8(f.Rule.data(), qsizetype(f.Rule.size())));
        const QString hint = QString::fromLatin1(f.What.c_str()) + "\n\n" + Tr(f.Why) + "\n" + Tr(f.Fix);
        // The hint covers the first three columns; the fourth gets its own, and just where there
        // is a repair.
        for (int c = 0; c < 3; ++c) row->setToolTip(c, hint);
        // A finding a repair clears offers it, drawn as a link.
        if (const TRepair* r = RepairForRule(f.Rule)) {
            row->setText(3, Tr("fix"));
            row->setForeground(3, List->palette().link());
            QFont font = List->font();
            font.setUnderline(true);
            row->setFont(3, font);
            row->setToolTip(3,
                Tr("Repair every finding like this one (%1); Undo takes it back")
                    .arg(QString::fromUtf8(r->Id.data(), qsizetype(r->Id.size()))));
        }
        rows << row;
    }
    // The tree takes ownership of the rows; adding them together spares it an update for each one.
    List->addTopLevelItems(rows);
}

} // namespace strandel
