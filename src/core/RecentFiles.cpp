/*
 * Searches the list linearly with SameText and reorders it so that the newest path comes first.
 */
#include "RecentFiles.h"

#include "IniFile.h"

namespace strandel {

int TRecentFiles::IndexOf(const std::string& path) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (SameText(items_[i], path)) return int(i);
    return -1;
}

void TRecentFiles::Add(const std::string& path, size_t maxCount)
{
    int k = IndexOf(path);
    if (k >= 0) {
        // Copied because erase destroys the element; the length stays the same, so no cut follows.
        std::string keep = items_[size_t(k)];
        items_.erase(items_.begin() + k);
        items_.insert(items_.begin(), keep);
        return;
    }
    items_.insert(items_.begin(), path);
    Cut(maxCount);
}

} // namespace strandel
