// Environment variables set (or removed) for the life of an object, restored afterwards.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace strandel::test {

// Overrides variables in the constructor, after saving what each held, and puts the old values
// back in the destructor. It cannot be copied, since a second object would restore them again.
class ScopedEnv {
public:
    // nullopt removes the variable.
    ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars)
    {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name);
            saved_.push_back({ name, old ? std::optional<std::string>(old) : std::nullopt });
            Set(name, value);
        }
    }
    ~ScopedEnv()
    {
        // Last to first: if a name is listed twice, its second saved value is the first override,
        // and the original must be written last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Set(it->first, it->second);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    static void Set(const char* name, const std::optional<std::string>& value)
    {
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

} // namespace strandel::test
