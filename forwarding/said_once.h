#pragma once

#include <set>
#include <string>
#include <string_view>

namespace orsel {

// The causes of messages already said, so that a lasting fault is said once, and again only
// after it passed. Used under its owner's lock.
class SaidOnce {
  public:
    // True the first time `cause` comes (since it was last forgotten).
    [[nodiscard]] bool first(const std::string& cause) { return m_said.insert(cause).second; }
    [[nodiscard]] bool said(const std::string& cause) const { return m_said.contains(cause); }
    // The causes starting with `prefix` passed: they are said again when they return.
    void forget(std::string_view prefix) {
        std::erase_if(m_said, [&](const std::string& cause) { return cause.starts_with(prefix); });
    }

  private:
    std::set<std::string> m_said;
};

}  // namespace orsel
