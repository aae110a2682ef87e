/*
 * Compares the open document with another file and lists the sections that differ, with their
 * changed values and byte ranges below them. Compare loads the other file into a second TApp that
 * has a silent interface, Refresh computes diffs_ from the two documents, and Show rebuilds the
 * list from it. Top row i of the list stands for diffs_[i], which is how a click finds its
 * section. The differences point at sections of both documents, so Refresh has to run again once
 * sections of either are replaced.
 */
#include "DiffPanel.h"

#include "QtUi.h"
#include "Translate.h"
#include "Values.h"
#include "Widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace strandel {

namespace {
QString Latin1(const std::string& s)
{
    // The length is passed along, so a zero byte inside the text does not cut it short.
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}
QString IndexText(size_t i)
{
    // SIZE_MAX marks a section that this side does not have.
    return i == SIZE_MAX ? QStringLiteral("-") : QString::number(qulonglong(i));
}
} // namespace

TDiffPanel::TDiffPanel(QWidget* parent)
    : QWidget(parent)
    , quiet_(std::make_unique<TSilentUi>())
{
    setObjectName("differences");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 0);
    column->setSpacing(2);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(2, 0, 2, 0);
    Title = new QLabel;
    Title->setObjectName("lblComparedWith");
    Title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(Title, 1);
    QToolButton* close = NewPanelCloseButton(this, "btnCloseDifferences", Tr("Close the differences"));
    connect(close, &QToolButton::clicked, this, [this] { emit closed(); });
    bar->addWidget(close);
    column->addLayout(bar);

    List = new QTreeWidget;
    List->setObjectName("differencesList");
    SetUpPanelList(List, { Tr("Difference"), Tr("Here"), Tr("There") });
    column->addWidget(List, 1);
    connect(List, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        // A click on a detail counts for the section above it: any line under top row 4 leads to
        // diffs_[4]. A section with no index here cannot be selected in this document, so its
        // caption is sent instead.
        QTreeWidgetItem* top = item->parent() ? item->parent() : item;
        const int row = List->indexOfTopLevelItem(top);
        if (row < 0 || size_t(row) >= diffs_.size()) return;
        const TSectionDiff& d = diffs_[size_t(row)];
        if (d.IndexA != SIZE_MAX)
            emit sectionChosen(d.IndexA);
        else
            emit onlyInOther(top->text(0));
    });
}

TDiffPanel::~TDiffPanel() = default;

// The file is loaded into a local first, so one that cannot be read, or that holds no sections,
// leaves the previous comparison as it was.
bool TDiffPanel::Compare(TApp& app, const std::string& otherFile, std::string& why)
{
    auto other = std::make_unique<TApp>(*quiet_);
    other->Catalogue = app.Catalogue;
    other->ShowLoadProblems = false;
    if (!other->OpenFile(false, otherFile, false) || other->Doc.Tree.Count() == 0) {
        why = "Cannot read the sections of " + otherFile + ".";
        return false;
    }
    // This frees the previous document, at whose sections diffs_ may still point. Refresh must
    // follow before anything reads diffs_.
    other_ = std::move(other);
    otherFile_ = otherFile;
    Refresh(app);
    return true;
}

void TDiffPanel::Refresh(TApp& app)
{
    if (!other_) return;
    diffs_ = DiffDocuments(app, *other_);
    Show();
}

// The differences go together with the other document, because they refer to its sections.
void TDiffPanel::Clear()
{
    diffs_.clear();
    other_.reset();
    otherFile_.clear();
    List->clear();
}

void TDiffPanel::Show()
{
    Title->setText(
        Tr("Compared with %1: %2")
            .arg(FromPath(otherFile_))
            .arg(diffs_.empty() ? Tr("no differences")
                                : (diffs_.size() == 1 ? Tr("1 section differs")
                                                      : Tr("%1 sections differ").arg(qulonglong(diffs_.size())))));
    // Deletes the old rows with their children; the new ones are owned by the list once they are
    // added below.
    List->clear();
    const QString there = FromPath(otherFile_);
    QList<QTreeWidgetItem*> rows;
    for (const TSectionDiff& d : diffs_) {
        auto* row = new QTreeWidgetItem;
        // (Both documents name their sections by the same catalogue.)
        const std::string path = SecPath(*other_, d.A ? d.A : d.B);
        row->setText(0, Tr(DiffKindName(d.Kind)) + ": " + Latin1(path));
        row->setText(1, IndexText(d.IndexA));
        row->setText(2, IndexText(d.IndexB));
        for (const TRowDiff& r : d.Rows) {
            auto* child = new QTreeWidgetItem(row);
            child->setText(0, Latin1(r.Name) + ": " + Latin1(r.Old) + " \u2192 " + Latin1(r.New));
            child->setToolTip(0, Tr("Here: %1\nIn %2: %3").arg(Latin1(r.Old), there, Latin1(r.New)));
        }
        for (const TByteRun& b : d.Bytes) {
            auto* child = new QTreeWidgetItem(row);
            // End is one past the last byte: a run with Begin 16 and End 20 reads "bytes 16 to
            // 19".
            child->setText(0, Tr("bytes %1 to %2").arg(b.Begin).arg(qlonglong(b.End) - 1));
        }
        if (d.SizeChanged) row->setToolTip(0, Tr("The sizes differ too."));
        rows << row;
    }
    List->addTopLevelItems(rows);
}

// The section is matched by its address and the key by the field name that the rows carry. The
// result is empty for a field that does not differ, and for a section present on one side only, as
// it has no value to set against this one.
QString TDiffPanel::OtherValueHint(const TSecNode* node, std::string_view key) const
{
    if (!node) return {};
    const std::string name = FieldName(key);
    for (const TSectionDiff& d : diffs_) {
        if (d.A != node || d.Kind != TSectionDiff::Changed) continue;
        for (const TRowDiff& r : d.Rows)
            if (r.Name == name) return Tr("In %1: %2").arg(FromPath(otherFile_), Latin1(r.New));
    }
    return {};
}

} // namespace strandel
