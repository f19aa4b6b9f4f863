/*
 * Stands in for the stock window in tests, keeping each gauge, label and warning call in plain
 * fields that a test reads afterwards. The gauge setters hold progress within 0..gaugeMax, and
 * showWarning records the box before running onWarning, so a test can act while a warning is up.
 */
#pragma once

#include <refresh/StockWindow.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Records what the refresh does to the window.
struct FakeWindow : refresh::StockWindow {
    bool gaugeVisible = false;
    std::int32_t gaugeMax = 100;
    std::int32_t gaugeProgress = 0;
    std::string label3 = "0,00";
    std::string label4 = "0,00";
    struct Box {
        std::string text, caption, detail;
    };
    std::vector<Box> warnings;
    std::function<void()> onWarning; // runs while the warning is up

    void setGaugeVisible(bool visible) override { gaugeVisible = visible; }
    void setGaugeMaxValue(std::int32_t maxValue) override
    {
        gaugeMax = maxValue;
        gaugeProgress = std::min(gaugeProgress, gaugeMax);
    }
    void setGaugeProgress(std::int32_t progress) override
    {
        gaugeProgress = std::clamp(progress, 0, gaugeMax);
    }
    // With progress 3 of 7 this gives 300 / 7 = 42.86, cut to 42; a zero maximum reads as 0
    // instead of dividing by zero.
    int gaugePercent() const { return gaugeMax == 0 ? 0 : int(gaugeProgress * 100.0 / gaugeMax); }
    void setLabel3Caption(const std::string& text) override { label3 = text; }
    void setLabel4Caption(const std::string& text) override { label4 = text; }
    void showWarning(const std::string& text, const std::string& caption,
                     const std::string& detail) override
    {
        warnings.push_back({text, caption, detail});
        if (onWarning)
            onWarning();
    }
};
