#include "ConfigFolder.h"

#include <QDir>

namespace store {

// The roaming application data, where Windows programs keep a user's settings (Qt's
// generic config location would be the local one).
QString configFolder()
{
    QString appData = qEnvironmentVariable("APPDATA");
    if (appData.isEmpty())
        appData = QDir::homePath() + QStringLiteral("/AppData/Roaming");
    return QDir::fromNativeSeparators(appData) + QStringLiteral("/verificar-estoque");
}

} // namespace store
