#include "ProblemsPanel.h"

#include "Translate.h"

#include <QHeaderView>
#include <QStyle>

namespace strandel {

TProblemsPanel::TProblemsPanel(QWidget* parent)
    : QTreeWidget(parent)
{
    setObjectName("problems");
    setColumnCount(3);
    // What is wrong first, in the room the panel has; the section and the rule after it.
    setHeaderLabels({ Tr("Problem"), Tr("Section"), Tr("Rule") });
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    header()->setMinimumSectionSize(60);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const int row = indexOfTopLevelItem(item);
        if (row >= 0 && size_t(row) < findings_.size() && findings_[size_t(row)].Index != size_t(-1))
            emit sectionChosen(findings_[size_t(row)].Index);
    });
}

void TProblemsPanel::ShowFindings(const std::vector<TFinding>& findings)
{
    findings_ = findings;
    clear();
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
        for (int c = 0; c < 3; ++c) row->setToolTip(c, hint);
        rows << row;
    }
    addTopLevelItems(rows);
}

} // namespace strandel
