// The recent-files list: full paths, newest first, no two equal without regard to letter case.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace strandel {

class TRecentFiles {
public:
    const std::vector<std::string>& Items() const { return items_; }
    size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    const std::string& operator[](size_t i) const { return items_[i]; }
    // Puts path on top: a listed path (compared case-insensitively) moves up and keeps its spelling;
    // a new path is inserted and the list cut to maxCount.
    void Add(const std::string& path, size_t maxCount);
    void Cut(size_t maxCount)
    {
        if (items_.size() > maxCount) items_.resize(maxCount);
    }
    void Clear() { items_.clear(); }
    void Remove(size_t i)
    {
        if (i < items_.size()) items_.erase(items_.begin() + std::ptrdiff_t(i));
    }
    int IndexOf(const std::string& path) const;

private:
    std::vector<std::string> items_;
};

} // namespace strandel
