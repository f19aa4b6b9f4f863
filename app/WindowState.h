#pragma once

#include <QString>

class QWidget;

namespace app {

class StockGrid;

// The window's remembered layout: size and state, the grid's column widths and order, the
// sort. A file of its own in the user's config folder, never the store settings file
// (which holds passwords and may be the user's own).
QString defaultStateFilePath();

// Puts back what the file holds; anything missing or damaged is left as it is. True when
// the window's geometry came from the file.
bool restoreWindowState(const QString& path, QWidget& window, StockGrid& grid);
// Best effort: a state file that cannot be written is no error.
void saveWindowState(const QString& path, const QWidget& window, const StockGrid& grid);

} // namespace app
