// The problems panel under the tree: what the file is checked for (a game or host, the one its version
// stamp suggests at first) and the findings of the check, a row each (severity and what is wrong,
// section, rule; why it matters and the fix as the row's hint). A click on a row names its section; a
// finding that a repair clears has a "fix" link that asks for that repair.
#pragma once

#include "Check.h"

#include <QComboBox>
#include <QTreeWidget>
#include <QWidget>
#include <string>
#include <vector>

namespace strandel {

class TProblemsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TProblemsPanel(QWidget* parent = nullptr);
    // Shows these findings in place of the ones before.
    void ShowFindings(const std::vector<TFinding>& findings);
    const std::vector<TFinding>& Findings() const { return findings_; }
    // The games and hosts chosen (ctEverywhere: the rules that hold everywhere).
    unsigned Targets() const;
    // Chooses the game a file's stamp suggests (0: none, the rules that hold everywhere).
    void SuggestGame(unsigned game);

    QComboBox* CheckFor = nullptr;
    QTreeWidget* List = nullptr;

signals:
    // The pre-order index of the section a clicked row names.
    void sectionChosen(size_t index);
    // The "fix" link of a finding of this rule was clicked.
    void fixChosen(const std::string& rule);
    // Another game or host was chosen.
    void targetsChanged();
    // The panel's close button was pressed.
    void closed();

private:
    std::vector<TFinding> findings_;
};

} // namespace strandel
