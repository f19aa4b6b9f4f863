#pragma once

#include <QLabel>

namespace app {

// A label that takes its text's size on every caption change. A right-justified one keeps
// its right edge and grows leftwards; a left-justified one keeps its left edge.
class AutoSizeLabel : public QLabel {
    Q_OBJECT
public:
    AutoSizeLabel(const QString& caption, Qt::Alignment alignment, QWidget* parent = nullptr);

    void setCaption(const QString& caption);
};

} // namespace app
