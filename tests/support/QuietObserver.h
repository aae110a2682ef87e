// A tree observer that ignores every announcement: a test overrides only those it watches.
#pragma once

#include "SecTree.h"

namespace strandel::test {

struct QuietObserver : TSecTreeObserver {
    void BeginInsert(TSecNode*, uint32_t, uint32_t) override { }
    void EndInsert() override { }
    void BeginRemove(TSecNode*, uint32_t, uint32_t) override { }
    void EndRemove() override { }
    void BeginMove(TSecNode*, uint32_t, TSecNode*, uint32_t) override { }
    void EndMove() override { }
    void BeginReset() override { }
    void EndReset() override { }
    void NodeChanged(TSecNode*) override { }
    void AllChanged() override { }
    void SelectionChanged(TSecNode*) override { }
    void Expand(TSecNode*, bool, bool) override { }
    void MakeVisible(TSecNode*) override { }
};

} // namespace strandel::test
