#pragma once
// Result of a solid-modeller call: success, or failure with a reason.

#include <string>
#include <utility>

namespace Modeller {

class [[nodiscard]] Outcome {
public:
    static Outcome success() { return Outcome(true, std::string()); }
    static Outcome failure(std::string reason) { return Outcome(false, std::move(reason)); }

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    // Empty on success.
    const std::string &message() const { return m_message; }

private:
    Outcome(bool ok, std::string message) : m_ok(ok), m_message(std::move(message)) {}
    bool m_ok;
    std::string m_message;
};

} // namespace Modeller
