#pragma once

#include <stock/FormatSettings.h>

#include <string>

namespace stock::test {

// Sets the global separators for one test and puts the previous ones back.
class SeparatorsGuard {
public:
    SeparatorsGuard(std::string decimal, std::string thousand) : m_saved(formatSettings())
    {
        formatSettings().decimalSeparator = std::move(decimal);
        formatSettings().thousandSeparator = std::move(thousand);
    }
    ~SeparatorsGuard() { formatSettings() = m_saved; }
    SeparatorsGuard(const SeparatorsGuard&) = delete;
    SeparatorsGuard& operator=(const SeparatorsGuard&) = delete;

private:
    FormatSettings m_saved;
};

inline FormatSettings brazilian()
{
    return {",", "."};
}

inline FormatSettings us()
{
    return {".", ","};
}

} // namespace stock::test
