/*
 * Stores the window's geometry, the grid header's state and the sort column and direction in an
 * INI file through QSettings. Restoring applies each value on its own, so a missing one leaves the
 * rest working. Saving rewrites all four values.
 */
#include "WindowState.h"

#include "StockGrid.h"
#include "StockProxyModel.h"
#include "StockTableModel.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>

#include <store/ConfigFolder.h>

namespace app {

namespace {
const QString kGeometry = QStringLiteral("janela/geometria");
const QString kColumns = QStringLiteral("grade/colunas");
const QString kSortColumn = QStringLiteral("grade/ordem_coluna");
const QString kSortDescending = QStringLiteral("grade/ordem_decrescente");
} // namespace

QString defaultStateFilePath()
{
    return store::configFolder() + QStringLiteral("/estado-da-janela.ini");
}

bool restoreWindowState(const QString& path, QWidget& window, StockGrid& grid)
{
    QSettings state(path, QSettings::IniFormat);
    if (state.status() != QSettings::NoError)
        return false;
    // restoreGeometry and restoreState check what they read and refuse damaged data.
    const bool geometry = window.restoreGeometry(state.value(kGeometry).toByteArray());
    const QByteArray columns = state.value(kColumns).toByteArray();
    // With no saved header, the widths and order stay as they are.
    if (!columns.isEmpty())
        grid.horizontalHeader()->restoreState(columns);
    bool ok = false;
    // A missing key gives -1, and a value that is not a number leaves ok false; both mean the
    // refresh's order.
    const int column = state.value(kSortColumn, -1).toInt(&ok);
    const bool descending = state.value(kSortDescending, false).toBool();
    // A saved column past the model's columns, such as 12 with 10 columns, falls back to -1.
    const bool valid = ok && column >= 0 && column < grid.shownRows()->columnCount();
    grid.setSort(valid ? column : -1, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    return geometry;
}

void saveWindowState(const QString& path, const QWidget& window, const StockGrid& grid)
{
    // Creates the folder first so QSettings can create the file in a new config folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings state(path, QSettings::IniFormat);
    // Clearing drops keys from other layouts so only these four remain.
    state.clear();
    state.setValue(kGeometry, window.saveGeometry());
    state.setValue(kColumns, grid.horizontalHeader()->saveState());
    state.setValue(kSortColumn, grid.shownRows()->sortColumn());
    state.setValue(kSortDescending, grid.shownRows()->sortOrder() == Qt::DescendingOrder);
    state.sync();
}

} // namespace app
