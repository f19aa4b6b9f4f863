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
// captions, a message box and the event pump. The grid follows memEstoque by itself.
class StockWindow {
public:
    virtual ~StockWindow() = default;

    // Gauge1: minimum 0; a progress above the maximum is lowered to it.
    virtual void setGaugeVisible(bool visible) = 0;
    virtual void setGaugeMaxValue(std::int32_t maxValue) = 0;
    virtual void setGaugeProgress(std::int32_t progress) = 0;

    virtual void setLabel3Caption(const std::string& text) = 0; // total cost value
    virtual void setLabel4Caption(const std::string& text) = 0; // total sale value

    // Modal; returns the pressed button's code.
    virtual int messageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;

    // Dispatches the pending window events (painting, input), then returns.
    virtual void processMessages() = 0;
};

} // namespace refresh
