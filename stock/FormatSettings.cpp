#include "FormatSettings.h"

#include <QLocale>

namespace stock {

FormatSettings& formatSettings()
{
    static FormatSettings settings;
    return settings;
}

void loadFormatSettingsFromSystem()
{
    const QLocale locale = QLocale::system();
    FormatSettings& fs = formatSettings();
    fs.decimalSeparator = locale.decimalPoint().toStdString();
    fs.thousandSeparator = locale.groupSeparator().toStdString();
    // A locale without a decimal point would make every number unreadable.
    if (fs.decimalSeparator.empty())
        fs.decimalSeparator.assign(1, '.');
}

} // namespace stock
