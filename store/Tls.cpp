/*
 * Applies a store's SslMode around a Connector/C login. setOptions runs on the handle before
 * connecting, loginHost picks the host the connect is given, and checkSession runs right after a
 * successful login. On a failed connect, isTlsFailure singles out TLS errors and tlsFailure turns
 * them into a DatabaseError.
 */
#include "Tls.h"

#include <errmsg.h>
#include <mysql.h>

namespace store::tls {

namespace {

std::string modeText(const ConnectionSettings& settings)
{
    return std::string("SslMode=") + sslModeName(settings.sslMode);
}

} // namespace

void setOptions(MYSQL* mysql, const ConnectionSettings& settings)
{
    // Disabled sets no TLS option at all, which keeps the library in clear text even when the
    // server offers TLS.
    if (settings.sslMode == SslMode::Disabled)
        return;
    // Asks for TLS (when offered: see checkSession), with the client's own certificate
    // when one is given.
    mysql_ssl_set(mysql, settings.sslKey.empty() ? nullptr : settings.sslKey.c_str(),
                  settings.sslCert.empty() ? nullptr : settings.sslCert.c_str(), nullptr, nullptr,
                  nullptr);
    // Only the verify modes load a CA, so Required encrypts without checking the server's chain.
    if (settings.sslMode == SslMode::VerifyCa || settings.sslMode == SslMode::VerifyIdentity)
        mysql_optionsv(mysql, MYSQL_OPT_SSL_CA, settings.sslCa.c_str());
    // Set for every mode, false except for VerifyIdentity, so only that mode checks the host name
    // against loginHost's choice.
    const my_bool verifyHost = settings.sslMode == SslMode::VerifyIdentity;
    mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verifyHost);
}

const std::string& loginHost(const ConnectionSettings& settings, const std::string& address)
{
    // Returns a reference to one of the arguments, so both must outlive the result.
    return settings.sslMode == SslMode::VerifyIdentity ? settings.server : address;
}

void checkSession(MYSQL* mysql, const std::string& store, const ConnectionSettings& settings)
{
    if (settings.sslMode == SslMode::Disabled || settings.sslMode == SslMode::Preferred)
        return;
    // A null cipher after a successful login means the session runs in clear text.
    if (mysql_get_ssl_cipher(mysql) == nullptr)
        throw DatabaseError(CR_SSL_CONNECTION_ERROR, "O servidor de " + store + " (" +
                                                         settings.server + ") não oferece TLS, e " +
                                                         modeText(settings) +
                                                         " exige conexão segura.");
}

bool isTlsFailure(MYSQL* mysql)
{
    return mysql_errno(mysql) == CR_SSL_CONNECTION_ERROR;
}

DatabaseError tlsFailure(MYSQL* mysql, const std::string& store, const ConnectionSettings& settings)
{
    std::string detail = mysql_error(mysql);
    // Matches the library's wording for a server without TLS and answers exactly as checkSession
    // does.
    if (detail.find("does not support it") != std::string::npos)
        return DatabaseError(CR_SSL_CONNECTION_ERROR,
                             "O servidor de " + store + " (" + settings.server +
                                 ") não oferece TLS, e " + modeText(settings) +
                                 " exige conexão segura.");
    std::string what = "A conexão segura (TLS) com " + store + " (" + settings.server + ") falhou";
    if (!settings.sslCa.empty())
        what += "; o certificado do servidor foi conferido com SslCa=" + settings.sslCa;
    return DatabaseError(CR_SSL_CONNECTION_ERROR, what + " (" + modeText(settings) + "):\n" +
                                                      withoutPassword(detail, settings.password));
}

std::string withoutPassword(std::string message, const std::string& password)
{
    if (password.empty())
        return message;
    // Searching resumes past the four-character mask, so a password that occurs inside the mask is
    // not found again: password "ab" in "xaby" gives "x****y", and the next search starts after
    // the mask.
    for (auto at = message.find(password); at != std::string::npos;
         at = message.find(password, at + 4))
        message.replace(at, password.size(), "****");
    return message;
}

} // namespace store::tls
