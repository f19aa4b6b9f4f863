#include "StockResult.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <array>
#include <charconv>

namespace refresh {

namespace {

QString foldSlowly(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded += c;
    }
    return folded.toCaseFolded();
}

// Latin letters, folded one by one once: most descriptions never need the slow path.
constexpr char16_t kTableEnd = 0x250;
const std::array<QString, kTableEnd>& latinFolds()
{
    static const std::array<QString, kTableEnd> table = [] {
        std::array<QString, kTableEnd> t;
        for (char16_t c = 0; c < kTableEnd; ++c)
            t[c] = foldSlowly(QString(QChar(c)));
        return t;
    }();
    return table;
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Letters that fold into more or fewer than one: appended one by one.
QString foldByTable(const QString& text)
{
    const auto& table = latinFolds();
    QString folded;
    folded.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= kTableEnd)
            return foldSlowly(text);
        if (c.unicode() < 0x80)
            folded += QChar(asciiLower(c.unicode()));
        else
            folded += table[c.unicode()];
    }
    return folded;
}

} // namespace

QString foldForSearch(const QString& text)
{
    // Written in place, a letter for a letter: QString::append per letter took most of a
    // refresh's grid keys.
    const auto& table = latinFolds();
    QString folded(text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(folded.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out[i] = asciiLower(c);
        } else if (c < kTableEnd && table[c].size() == 1) {
            out[i] = table[c][0].unicode();
        } else {
            return foldByTable(text);
        }
    }
    return folded;
}

// A description's UTF-8 folded straight into the text, without a QString of its own: ASCII,
// and the Latin letters below U+0250 that fold into one; any other text as foldForSearch.
void GridKeys::appendFolded(std::string_view utf8)
{
    const auto& table = latinFolds();
    const qsizetype start = m_text.size();
    const qsizetype most = start + qsizetype(utf8.size()); // no more letters than bytes
    if (m_text.capacity() < most)
        m_text.reserve(std::max(most, 2 * m_text.capacity()));
    m_text.resize(most);
    char16_t* out = reinterpret_cast<char16_t*>(m_text.data()) + start;
    qsizetype n = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out[n++] = asciiLower(lead);
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xC9 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            const auto c = char16_t(((lead & 0x1F) << 6) | (next & 0x3F));
            if ((next & 0xC0) == 0x80 && c < kTableEnd && table[c].size() == 1) {
                out[n++] = table[c][0].unicode();
                ++i;
                continue;
            }
        }
        m_text.resize(start);
        m_text += foldForSearch(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
        return;
    }
    m_text.resize(start + n);
}

void GridKeys::add(const stock::StockRow& row)
{
    if (row.codprod) { // the same digits as QString::number, at a fraction of its cost
        char digits[16];
        m_text += QLatin1StringView(
            digits, std::to_chars(digits, digits + sizeof digits, *row.codprod).ptr);
    }
    m_bounds.push_back(m_text.size());
    appendFolded(row.descricao);
    m_bounds.push_back(m_text.size());
}

GridKeys makeGridKeys(const std::vector<stock::StockRow>& rows)
{
    GridKeys keys;
    keys.reserve(rows.size());
    for (const stock::StockRow& row : rows)
        keys.add(row);
    return keys;
}

std::vector<QCollatorSortKey> textSortKeys(const std::vector<stock::StockRow>& rows,
                                           stock::StockColumn column)
{
    QCollator collator(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Case does not order products ("batom" beside "Batom", in the refresh's order), and
    // shorter keys sort faster.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(rows.size());
    for (const stock::StockRow& row : rows)
        keys.push_back(collator.sortKey(QString::fromStdString(stock::textAt(row, column))));
    return keys;
}

} // namespace refresh
