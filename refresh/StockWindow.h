#pragma once

#include <cstdint>
#include <string>

namespace refresh {

// Message box flags, as the window's message box takes them.
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr int ID_OK = 1;

// What the refresh may do to the window, and nothing more: the gauge, the two totals
// captions and a warning. The grid follows memEstoque by itself.
class StockWindow {
public:
    virtual ~StockWindow() = default;

    // Gauge1: minimum 0; a progress above the maximum is lowered to it.
    virtual void setGaugeVisible(bool visible) = 0;
    virtual void setGaugeMaxValue(std::int32_t maxValue) = 0;
    virtual void setGaugeProgress(std::int32_t progress) = 0;

    virtual void setLabel3Caption(const std::string& text) = 0; // total cost value
    virtual void setLabel4Caption(const std::string& text) = 0; // total sale value

    // A warning the run goes on after: `text` under `caption`, with `detail` (why) for
    // whoever asks. Modal; returns when it is dismissed, while the run's reads go on.
    virtual void showWarning(const std::string& text, const std::string& caption,
                             const std::string& detail) = 0;
};

} // namespace refresh
