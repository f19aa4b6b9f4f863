#include "StoreSettings.h"

#include "DatabaseError.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

#include <cstdlib>
#include <limits>
#include <optional>

namespace store {

namespace {

std::string where(const std::string& path, const std::string& section)
{
    return "na seção [" + section + "] do arquivo de configuração " + path;
}

// A value QSettings split at its commas comes back as a list; only quotes keep it whole.
std::optional<std::string> readValue(const QSettings& ini, const std::string& path,
                                     const std::string& section, const std::string& key)
{
    const QVariant value = ini.value(QString::fromStdString(key));
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QStringList)
        throw SettingsError("O valor de " + key + " " + where(path, section) +
                            " contém vírgula; escreva-o entre aspas duplas.");
    return value.toString().toStdString();
}

// Digits only, within [low, high].
std::optional<long long> wholeNumber(const std::string& text, long long low, long long high)
{
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < low || n > high)
        return std::nullopt;
    return n;
}

// Connector/C and the connect probe count the time-out in milliseconds in an int.
constexpr long long maxConnectTimeout = std::numeric_limits<int>::max() / 1000;

std::string badValue(const std::string& key, const std::string& value, const std::string& path,
                     const std::string& section, const std::string& advice)
{
    return "Valor inválido \"" + value + "\" para " + key + " " + where(path, section) + ".\n" +
           advice;
}

} // namespace

std::string settingsFilePath(const std::string& configOption)
{
    if (!configOption.empty())
        return configOption;
    if (const char* env = std::getenv("VERIFICAR_ESTOQUE_CONFIG"); env && *env)
        return env;
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            "/verificar-estoque/verificar-estoque.ini")
        .toStdString();
}

ConnectionSettings loadConnectionSettings(const std::string& path, const std::string& section)
{
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    if (!info.exists() || !info.isFile())
        throw SettingsError("Arquivo de configuração não encontrado: " + path +
                            "\nCrie-o com a seção [" + section +
                            "] e nela a chave Server com o endereço do servidor MySQL "
                            "(e Port, Database, Username, Password e ConnectTimeout quando "
                            "diferirem de 3306, beleza, root, vazia e 15).");
    if (!info.isReadable())
        throw SettingsError("Não posso ler o arquivo de configuração " + path + ".");

    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw SettingsError("O arquivo de configuração " + path + " não está no formato INI.");
    ini.beginGroup(QString::fromStdString(section));

    ConnectionSettings s;
    const auto server = readValue(ini, path, section, "Server");
    if (!server || server->empty())
        throw SettingsError("Falta a chave Server " + where(path, section) +
                            ".\nPonha ali o endereço do servidor MySQL, por exemplo "
                            "Server=192.168.0.10.");
    s.server = *server;

    if (const auto port = readValue(ini, path, section, "Port")) {
        const auto n = wholeNumber(*port, 1, 65535);
        if (!n)
            throw SettingsError(
                badValue("Port", *port, path, section, "Use um número de porta de 1 a 65535."));
        s.port = static_cast<unsigned>(*n);
    }
    if (const auto database = readValue(ini, path, section, "Database"))
        s.database = *database;
    if (const auto username = readValue(ini, path, section, "Username"))
        s.username = *username;
    if (const auto password = readValue(ini, path, section, "Password"))
        s.password = *password;
    if (const auto timeout = readValue(ini, path, section, "ConnectTimeout")) {
        const auto n = wholeNumber(*timeout, 1, maxConnectTimeout);
        if (!n)
            throw SettingsError(badValue("ConnectTimeout", *timeout, path, section,
                                         "Use um número inteiro de segundos de 1 a " +
                                             std::to_string(maxConnectTimeout) + "."));
        s.connectTimeout = static_cast<int>(*n);
    }
    if (const auto timeout = readValue(ini, path, section, "ReadTimeout")) {
        const auto n = wholeNumber(*timeout, 1, maxConnectTimeout);
        if (!n)
            throw SettingsError(badValue("ReadTimeout", *timeout, path, section,
                                         "Use um número inteiro de segundos de 1 a " +
                                             std::to_string(maxConnectTimeout) + "."));
        s.readTimeout = static_cast<int>(*n);
    }
    return s;
}

void checkSettingsFile(const std::string& path)
{
    loadConnectionSettings(path, "Central");
}

} // namespace store
