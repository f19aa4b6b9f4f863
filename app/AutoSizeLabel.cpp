/*
 * Sizes a label to its plain, unwrapped text. On each caption change it keeps the right edge of a
 * right-aligned label, or else the left edge.
 */
#include "AutoSizeLabel.h"

namespace app {

AutoSizeLabel::AutoSizeLabel(const QString& caption, Qt::Alignment alignment, QWidget* parent)
    : QLabel(caption, parent)
{
    setAlignment(alignment | Qt::AlignVCenter);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    adjustSize();
}

void AutoSizeLabel::setCaption(const QString& caption)
{
    const QRect before = geometry();
    setText(caption);
    const QSize size = sizeHint();
    // Example: a right-aligned label at x 100 and width 50 whose new text needs 70 moves to x 80,
    // so its right edge stays at 150.
    if (alignment() & Qt::AlignRight)
        setGeometry(before.x() + before.width() - size.width(), before.y(), size.width(),
                    size.height());
    else
        setGeometry(before.x(), before.y(), size.width(), size.height());
}

} // namespace app
