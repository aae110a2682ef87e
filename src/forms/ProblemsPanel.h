// The problems panel under the tree: the findings of the file's check, a row each (severity and what is
// wrong, section, rule; why it matters and the fix as the row's hint). A click on a row names its
// section.
#pragma once

#include "Check.h"

#include <QTreeWidget>
#include <vector>

namespace strandel {

class TProblemsPanel : public QTreeWidget {
    Q_OBJECT
public:
    explicit TProblemsPanel(QWidget* parent = nullptr);
    // Shows these findings in place of the ones before.
    void ShowFindings(const std::vector<TFinding>& findings);
    const std::vector<TFinding>& Findings() const { return findings_; }

signals:
    // The pre-order index of the section a clicked row names.
    void sectionChosen(size_t index);

private:
    std::vector<TFinding> findings_;
};

} // namespace strandel
