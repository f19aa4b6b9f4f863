/*
 * Reads the INI-style settings file into ConnectionSettings for one section. readIniFile checks
 * that the file exists and is UTF-8, dropping a leading byte-order mark. It then parses the file
 * line by line into sections of key/value entries and rejects any malformed line with its line
 * number. SectionReader checks one section's keys against the known list and refuses duplicates
 * and control characters. readSection turns the values into typed settings and cross-checks the
 * SSL options. Messages that quote an unknown key or a bad value leave it out when it contains any
 * password found in the file.
 */
#include "StoreSettings.h"

#include "ConfigFolder.h"
#include "DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace store {

namespace {

// Our own small reader instead of QSettings: QSettings swallows the rest of the file into
// a value after a stray quote, reads backslashes as escapes, splits values at commas and
// drops keys it does not know, all without a word. Here every line is one thing, and
// whatever is not understood is an error that names its line or key, never a value that
// could be a password.

struct Entry {
    std::string key;
    std::string value;
    int line = 0;
    // Set by hasControl on the parsed value, but only refused when SectionReader reads this
    // entry's section, so a bad value in a section nobody asks for passes.
    bool control = false; // the value holds a control character
};

// line is where the header stood; it is quoted when the same section starts a second time.
struct Section {
    std::string name;
    int line = 0;
    std::vector<Entry> entries;
};

struct IniFile {
    std::string path;
    std::vector<Section> sections;

    // Exact, case-sensitive match; a known section spelled in another case has already been
    // refused during parsing.
    const Section* find(const std::string& name) const
    {
        const auto it = std::ranges::find(sections, name, &Section::name);
        return it == sections.end() ? nullptr : &*it;
    }
};

constexpr std::array<std::string_view, 2> knownSections = {"Central", "Voradive"};
constexpr std::array<std::string_view, 11> knownKeys = {
    "Server",      "Port",    "Database", "Username", "Password", "ConnectTimeout",
    "ReadTimeout", "SslMode", "SslCa",    "SslCert",  "SslKey"};

// Lowers ASCII letters only; the bytes of multibyte UTF-8 characters pass unchanged, so
// comparisons stay byte-wise.
std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ofFile(const std::string& path)
{
    return "do arquivo de configuração " + path;
}

std::string where(const std::string& path, const std::string& section)
{
    return "na seção [" + section + "] " + ofFile(path);
}

// Every parse error leaves through here, so each message starts with the line number and the file
// path.
[[noreturn]] void lineError(const IniFile& ini, int line, const std::string& what)
{
    throw SettingsError("Linha " + std::to_string(line) + " " + ofFile(ini.path) + ": " + what);
}

// Only space and tab count as blanks; a carriage return is cut separately, when the lines are
// split.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, "\xC2\x80" to "\xC2\x9F").
bool hasControl(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        // Runs only on text that already passed firstNonUtf8Line, so a byte after 0xC2 that is
        // below 0xA0 is a continuation byte in 0x80–0x9F.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            return true;
    }
    return false;
}

// The line of the first byte that is not UTF-8, or 0 when all is.
int firstNonUtf8Line(std::string_view text)
{
    // Counted from 1 and advanced at each newline, so an error reports the line its bad byte sits
    // on.
    int line = 1;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n')
            ++line;
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t code = 0;
        // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above
        // would go past U+10FFFF, so they fall to the else and fail.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return line;
        }
        if (i + length > text.size())
            return line;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return line;
            code = (code << 6) | (next & 0x3F);
        }
        // Three- and four-byte forms can still be overlong after the lead-byte check; two-byte
        // ones cannot, because 0xC0 and 0xC1 were refused. Example: E0 80 80 decodes to 0, which
        // is below 0x800.
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        // Surrogate code points D800–DFFF are not valid in UTF-8 even when well formed.
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return line;
        i += length;
    }
    return 0;
}

// A value after its '=': between double quotes (\" is a quote, \\ a backslash), or plain
// up to an unquoted ';' with blanks at both ends dropped. Throws for a quote that does
// not close on its line, text after the closing quote, a stray quote or comma in a
// plain value, or another escape; the message names the line and key, never the value.
std::string readValue(const IniFile& ini, int line, const std::string& key,
                      const std::string& section, std::string_view rest)
{
    const std::string keyInSection = "valor de " + key + " (seção [" + section + "])";
    rest = trimmed(rest);
    if (rest.empty() || rest.front() != '"') {
        // Example: Port = 3306 ; main gives 3306. With no ';', find returns npos and substr keeps
        // the whole rest.
        const std::string_view plain = trimmed(rest.substr(0, rest.find(';')));
        if (plain.find('"') != std::string_view::npos)
            lineError(ini, line,
                      "o " + keyInSection +
                          " tem aspas no meio. Escreva o valor todo entre aspas duplas, "
                          "com \\\" para cada aspa e \\\\ para cada barra invertida.");
        // Example: Server=a,b fails here, while Server="a,b" is read as a,b.
        if (plain.find(',') != std::string_view::npos)
            lineError(ini, line,
                      "o " + keyInSection + " contém vírgula; escreva-o entre aspas duplas.");
        return std::string(plain);
    }
    std::string value;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '\\') {
            if (i + 1 < rest.size() && (rest[i + 1] == '"' || rest[i + 1] == '\\')) {
                value += rest[++i];
                continue;
            }
            lineError(ini, line,
                      "o " + keyInSection +
                          " tem uma barra invertida que não é \\\\ nem \\\". Entre aspas, "
                          "escreva \\\\ para cada barra invertida e \\\" para cada aspa.");
        }
        if (c == '"') {
            const std::string_view after = trimmed(rest.substr(i + 1));
            if (!after.empty() && after.front() != ';')
                lineError(ini, line,
                          "há texto depois das aspas que fecham o " + keyInSection +
                              ". Uma aspa dentro do valor se escreve \\\".");
            return value;
        }
        value += c;
    }
    // Reached only when the loop runs off the end of the line without a closing quote.
    lineError(ini, line,
              "as aspas abertas no " + keyInSection +
                  " não se fecham nessa linha. Feche-as no fim do valor; uma aspa dentro "
                  "do valor se escreve \\\".");
}

IniFile readIniFile(const std::string& path, const std::string& sectionForHelp)
{
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    // The help names the section the caller is loading, so the message tells which section to
    // create.
    if (!info.exists() || !info.isFile())
        throw SettingsError("Arquivo de configuração não encontrado: " + path +
                            "\nCrie-o com a seção [" + sectionForHelp +
                            "] e nela a chave Server com o endereço do servidor MySQL "
                            "(e Port, Database, Username, Password e ConnectTimeout quando "
                            "diferirem de 3306, beleza, root, vazia e 15).");
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw SettingsError("Não posso ler o arquivo de configuração " + path + ".");
    const QByteArray bytes = in.readAll();
    // readAll returns whatever it could read even when reading fails, so the device error is
    // checked too.
    if (in.error() != QFileDevice::NoError)
        throw SettingsError("Não posso ler o arquivo de configuração " + path + ".");

    IniFile ini;
    ini.path = path;
    std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // A UTF-8 byte-order mark is dropped before the checks, so it counts neither as text nor as an
    // error.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // The whole file is checked before parsing, so every later step, hasControl included, sees
    // only well-formed UTF-8.
    if (const int line = firstNonUtf8Line(text))
        throw SettingsError("O arquivo de configuração " + path + " não está em UTF-8 (linha " +
                            std::to_string(line) + "). Salve-o com a codificação UTF-8.");

    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // With no newline left, the last line takes the rest of the text and the loop then ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Handles CRLF files; the carriage return is removed here because trimmed drops only
        // spaces and tabs.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        line = trimmed(line);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;

        if (line.front() == '[') {
            const auto close = line.find(']');
            const std::string_view after =
                close == std::string_view::npos ? "" : trimmed(line.substr(close + 1));
            // Example: [Central] ; main passes, while [Central] x and [Central are refused.
            if (close == std::string_view::npos || (!after.empty() && after.front() != ';') ||
                hasControl(line))
                lineError(ini, lineNumber,
                          "um nome de seção se escreve entre colchetes, como [Central].");
            // Blanks inside the brackets are dropped, so [ Central ] names Central.
            const std::string name(trimmed(line.substr(1, close - 1)));
            // A known name that differs only in case is refused, since lookup is exact. Sections
            // with other names are kept and read only if asked for.
            for (const auto known : knownSections)
                if (name != known && lowered(name) == lowered(known))
                    lineError(ini, lineNumber,
                              "a seção [" + name + "] se escreve [" + std::string(known) + "].");
            // find returns the first match, so a repeated section would hide its second half; it
            // is an error instead.
            if (const Section* earlier = ini.find(name))
                lineError(ini, lineNumber,
                          "a seção [" + name + "] já começou na linha " +
                              std::to_string(earlier->line) + "; junte as duas.");
            // Key lines up to the next header go to this section through ini.sections.back().
            ini.sections.push_back({name, lineNumber, {}});
            continue;
        }

        const auto eq = line.find('=');
        const std::string_view key =
            eq == std::string_view::npos ? "" : trimmed(line.substr(0, eq));
        // Keys may use only ASCII letters, digits, '_', '-' and '.'. A line with no '=' gives an
        // empty key and fails here too.
        const bool keyShape = !key.empty() && std::ranges::all_of(key, [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-' || c == '.';
        });
        if (!keyShape)
            lineError(ini, lineNumber,
                      "esperava uma seção [Nome], uma chave no formato Chave=valor ou um "
                      "comentário começado por ;.");
        if (ini.sections.empty())
            lineError(ini, lineNumber,
                      "a chave " + std::string(key) +
                          " vem antes de qualquer seção; ponha-a sob [Central] ou [Voradive].");
        Section& section = ini.sections.back();
        Entry entry;
        entry.key = key;
        entry.line = lineNumber;
        // Only reached with '=' found, because a line without one leaves the key empty and fails
        // above.
        entry.value = readValue(ini, lineNumber, entry.key, section.name, line.substr(eq + 1));
        entry.control = hasControl(entry.value);
        section.entries.push_back(std::move(entry));
    }
    return ini;
}

// Digits only, within [low, high].
std::optional<long long> wholeNumber(const std::string& text, long long low, long long high)
{
    // At most 12 digits keeps n below 10^12, far from long long overflow, before the range check.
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

// Connector/C and the connect probe count the time-outs in milliseconds in an int.
constexpr long long maxTimeout = std::numeric_limits<int>::max() / 1000;

// Every password the file holds, so that no message quotes one by mistake.
std::vector<std::string> passwordsOf(const IniFile& ini)
{
    // Collects passwords from every section, not just the one being read, and matches the key name
    // in any case.
    std::vector<std::string> passwords;
    for (const Section& section : ini.sections)
        for (const Entry& entry : section.entries)
            if (lowered(entry.key) == "password" && !entry.value.empty())
                passwords.push_back(entry.value);
    return passwords;
}

// Validates one section when built and then serves its values. A missing section leaves it empty,
// so every value() is none and readSection reports Server as missing. It keeps a reference to ini
// and pointers into its entries, so ini must outlive it.
class SectionReader {
public:
    SectionReader(const IniFile& ini, const std::string& section)
        : m_ini(ini), m_section(section), m_passwords(passwordsOf(ini))
    {
        const Section* found = ini.find(section);
        if (!found)
            return;
        // Entries are checked in file order, so the first bad one stops the read.
        for (const Entry& entry : found->entries) {
            // Key names are case-sensitive; a key that matches a known one only in case gets a
            // hint with the right spelling.
            const auto known = std::ranges::find(knownKeys, entry.key);
            if (known == knownKeys.end()) {
                const auto similar = std::ranges::find(knownKeys, lowered(entry.key), lowered);
                throw SettingsError(
                    "Chave desconhecida " + (secret(entry.key) ? "" : entry.key + " ") +
                    where(m_ini.path, m_section) + " (linha " + std::to_string(entry.line) +
                    ").\n" +
                    (similar != knownKeys.end()
                         ? "Os nomes das chaves diferenciam maiúsculas: escreva " +
                               std::string(*similar) + "."
                         : std::string("As chaves são Server, Port, Database, Username, "
                                       "Password, ConnectTimeout, ReadTimeout, SslMode, "
                                       "SslCa, SslCert e SslKey.")));
            }
            // get only sees the entries accepted so far, so a second occurrence is caught against
            // the first and both lines are named.
            if (const Entry* earlier = get(entry.key))
                throw SettingsError("A chave " + entry.key + " aparece duas vezes " +
                                    where(m_ini.path, m_section) + " (linhas " +
                                    std::to_string(earlier->line) + " e " +
                                    std::to_string(entry.line) + "); deixe uma só.");
            if (entry.control)
                throw SettingsError("O valor de " + entry.key + " " + where(m_ini.path, m_section) +
                                    " (linha " + std::to_string(entry.line) +
                                    ") contém uma quebra de linha ou outro caractere de "
                                    "controle; corrija-o.");
            m_entries.push_back(&entry);
        }
    }

    std::optional<std::string> value(const std::string& key) const
    {
        const Entry* entry = get(key);
        // An empty value, as Key= gives, is present and empty, which callers can tell apart from
        // absent.
        return entry ? std::optional(entry->value) : std::nullopt;
    }

    [[noreturn]] void badValue(const std::string& key, const std::string& value,
                               const std::string& advice) const
    {
        throw SettingsError("Valor inválido " +
                            (secret(value) ? std::string() : "\"" + value + "\" ") + "para " + key +
                            " " + where(m_ini.path, m_section) + ".\n" + advice);
    }

    std::optional<int> seconds(const std::string& key) const
    {
        const auto text = value(key);
        if (!text)
            return std::nullopt;
        // Example: maxTimeout is 2147483647 / 1000 = 2147483 seconds, so ConnectTimeout=0 or
        // 3000000 is refused.
        const auto n = wholeNumber(*text, 1, maxTimeout);
        if (!n)
            badValue(key, *text,
                     "Use um número inteiro de segundos de 1 a " + std::to_string(maxTimeout) +
                         ".");
        return static_cast<int>(*n);
    }

    // A file named by `key`, relative to the settings file's folder; it must be readable.
    std::string file(const std::string& key) const
    {
        const auto text = value(key);
        // Absent and empty both mean no file, returned as an empty string.
        if (!text || text->empty())
            return {};
        const QString given = QString::fromStdString(*text);
        // In the system's own form, as its messages show it (C:\...\ca.pem on Windows).
        const QString path = QDir::toNativeSeparators(QDir::cleanPath(
            QFileInfo(QString::fromStdString(m_ini.path)).absoluteDir().absoluteFilePath(given)));
        // Opening the file proves it can be read now; it closes again when file leaves scope, and
        // only the path is returned.
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            throw SettingsError("Não posso ler o arquivo " + path.toStdString() + ", dado em " +
                                key + " " + where(m_ini.path, m_section) + ".");
        return path.toStdString();
    }

    [[noreturn]] void fail(const std::string& text) const
    {
        throw SettingsError(text + " " + where(m_ini.path, m_section) + ".");
    }

private:
    // A password typed on the wrong line is not repeated.
    bool secret(const std::string& text) const
    {
        // A substring test: text is withheld when any password from any section occurs anywhere in
        // it.
        return std::ranges::any_of(
            m_passwords, [&](const std::string& p) { return text.find(p) != std::string::npos; });
    }

    const Entry* get(const std::string& key) const
    {
        const auto it = std::ranges::find(m_entries, key, &Entry::key);
        return it == m_entries.end() ? nullptr : *it;
    }

    const IniFile& m_ini;
    std::string m_section;
    std::vector<std::string> m_passwords;
    std::vector<const Entry*> m_entries;
};

// Case-insensitive, and '_' counts as '-': VERIFY_CA and Verify-Ca both give VerifyCa.
std::optional<SslMode> parseSslMode(std::string text)
{
    text = lowered(text);
    std::ranges::replace(text, '_', '-');
    for (SslMode mode : {SslMode::Disabled, SslMode::Preferred, SslMode::Required,
                         SslMode::VerifyCa, SslMode::VerifyIdentity})
        if (text == sslModeName(mode))
            return mode;
    return std::nullopt;
}

// The checks run in this order, so the first problem found is the one reported.
ConnectionSettings readSection(const IniFile& ini, const std::string& section)
{
    const SectionReader reader(ini, section);
    ConnectionSettings s;
    const auto server = reader.value("Server");
    // An empty Server= counts as missing.
    if (!server || server->empty())
        throw SettingsError("Falta a chave Server " + where(ini.path, section) +
                            ".\nPonha ali o endereço do servidor MySQL, por exemplo "
                            "Server=192.168.0.10.");
    s.server = *server;

    // A key that is left out keeps whatever ConnectionSettings holds by default.
    if (const auto port = reader.value("Port")) {
        const auto n = wholeNumber(*port, 1, 65535);
        if (!n)
            reader.badValue("Port", *port, "Use um número de porta de 1 a 65535.");
        s.port = static_cast<unsigned>(*n);
    }
    if (const auto database = reader.value("Database"))
        s.database = *database;
    if (const auto username = reader.value("Username"))
        s.username = *username;
    if (const auto password = reader.value("Password"))
        s.password = *password;
    if (const auto timeout = reader.seconds("ConnectTimeout"))
        s.connectTimeout = *timeout;
    if (const auto timeout = reader.seconds("ReadTimeout"))
        s.readTimeout = *timeout;

    if (const auto mode = reader.value("SslMode")) {
        const auto parsed = parseSslMode(*mode);
        if (!parsed)
            reader.badValue("SslMode", *mode,
                            "Use disabled, preferred, required, verify-ca ou verify-identity.");
        s.sslMode = *parsed;
    }
    // Each path is resolved and opened even when the mode would reject it, so an unreadable file
    // is reported before a mismatched mode.
    s.sslCa = reader.file("SslCa");
    s.sslCert = reader.file("SslCert");
    s.sslKey = reader.file("SslKey");
    // Only the verifying modes need a CA, and a CA is refused under the others. A client
    // certificate needs its key and the reverse, and neither fits disabled.
    const bool verify = s.sslMode == SslMode::VerifyCa || s.sslMode == SslMode::VerifyIdentity;
    if (verify && s.sslCa.empty())
        reader.fail(std::string("SslMode=") + sslModeName(s.sslMode) +
                    " confere o certificado do servidor com a autoridade de SslCa: falta SslCa");
    if (!verify && !s.sslCa.empty())
        reader.fail(std::string("SslCa só vale com SslMode=verify-ca ou verify-identity, e "
                                "SslMode é ") +
                    sslModeName(s.sslMode));
    if (s.sslCert.empty() != s.sslKey.empty())
        reader.fail("SslCert e SslKey vêm juntos (o certificado do cliente e a sua chave)");
    if (s.sslMode == SslMode::Disabled && !s.sslCert.empty())
        reader.fail("SslCert e SslKey não valem com SslMode=disabled");
    return s;
}

} // namespace

// These names are the spellings parseSslMode accepts after lowering, and the messages show them.
const char* sslModeName(SslMode mode)
{
    switch (mode) {
    case SslMode::Disabled:
        return "disabled";
    case SslMode::Preferred:
        return "preferred";
    case SslMode::Required:
        return "required";
    case SslMode::VerifyCa:
        return "verify-ca";
    case SslMode::VerifyIdentity:
        return "verify-identity";
    }
    // Reached only for a value outside the enumerators.
    return "preferred";
}

// Order: the explicit option, then a non-empty VERIFICAR_ESTOQUE_CONFIG, then
// verificar-estoque.ini in configFolder(); an empty variable counts as unset.
std::string settingsFilePath(const std::string& configOption)
{
    if (!configOption.empty())
        return configOption;
    if (const char* env = std::getenv("VERIFICAR_ESTOQUE_CONFIG"); env && *env)
        return env;
    return QDir::toNativeSeparators(configFolder() + "/verificar-estoque.ini").toStdString();
}

ConnectionSettings loadConnectionSettings(const std::string& path, const std::string& section)
{
    // The file is read and parsed afresh on each call, so each connection sees the file as it is
    // at that moment.
    return readSection(readIniFile(path, section), section);
}

// Checks the syntax of the whole file but the values of the Central section only; a Voradive
// section is parsed, not validated.
void checkSettingsFile(const std::string& path)
{
    readSection(readIniFile(path, "Central"), "Central");
}

} // namespace store
