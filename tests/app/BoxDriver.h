#pragma once

#include <QMessageBox>
#include <QTimer>

#include <string>
#include <vector>

namespace apptest {

// Answers modal message boxes without blocking the test: a timer looks for one while it
// runs its own event loop, records what it shows and presses `answer`.
class BoxDriver {
public:
    struct Box {
        std::string text, caption, detail;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        Qt::TextFormat textFormat = Qt::AutoText;
        std::vector<std::string> buttonTexts; // in the box's order
    };

    explicit BoxDriver(QMessageBox::StandardButton answer) : m_answer(answer)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(5);
    }

    const std::vector<Box>& boxes() const { return m_boxes; }
    bool seen() const { return !m_boxes.empty(); }
    // The last box seen.
    const std::string& text() const { return m_boxes.back().text; }
    const std::string& caption() const { return m_boxes.back().caption; }
    const std::string& detail() const { return m_boxes.back().detail; }
    QMessageBox::Icon icon() const { return m_boxes.back().icon; }
    QMessageBox::StandardButtons buttons() const { return m_boxes.back().buttons; }
    QMessageBox::StandardButton defaultButton() const { return m_boxes.back().defaultButton; }
    Qt::TextFormat textFormat() const { return m_boxes.back().textFormat; }
    const std::vector<std::string>& buttonTexts() const { return m_boxes.back().buttonTexts; }

private:
    void poll();

    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
    std::vector<Box> m_boxes;
};

} // namespace apptest
