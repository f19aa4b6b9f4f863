/*
 * Appends the program's folder to Qt's generic config location, which honours XDG_CONFIG_HOME.
 */
#include "ConfigFolder.h"

#include <QStandardPaths>

namespace store {

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/verificar-estoque");
}

} // namespace store
