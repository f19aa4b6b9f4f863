#include "StockResult.h"

#include <QCollator>
#include <QLocale>

#include <array>
#include <charconv>
#include <string_view>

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

namespace {

// A description's UTF-8 folded straight into its key, without a QString in between: ASCII,
// and the Latin letters below U+0250 that fold into one; any other text as foldForSearch.
QString foldUtf8ForSearch(std::string_view text)
{
    const auto& table = latinFolds();
    QString folded(qsizetype(text.size()), Qt::Uninitialized); // no more letters than bytes
    char16_t* out = reinterpret_cast<char16_t*>(folded.data());
    qsizetype n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out[n++] = asciiLower(lead);
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xC9 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            const auto c = char16_t(((lead & 0x1F) << 6) | (next & 0x3F));
            if ((next & 0xC0) == 0x80 && c < kTableEnd && table[c].size() == 1) {
                out[n++] = table[c][0].unicode();
                ++i;
                continue;
            }
        }
        return foldForSearch(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    folded.resize(n);
    return folded;
}

} // namespace

void addGridKeys(GridKeys& keys, const stock::StockRow& row)
{
    QString code;
    if (row.codprod) { // the same digits as QString::number, at a fraction of its cost
        char digits[16];
        code = QString::fromLatin1(
            digits, std::to_chars(digits, digits + sizeof digits, *row.codprod).ptr - digits);
    }
    keys.codeTexts.push_back(std::move(code));
    keys.foldedTexts.push_back(foldUtf8ForSearch(row.descricao));
}

GridKeys makeGridKeys(const std::vector<stock::StockRow>& rows)
{
    GridKeys keys;
    keys.codeTexts.reserve(rows.size());
    keys.foldedTexts.reserve(rows.size());
    for (const stock::StockRow& row : rows)
        addGridKeys(keys, row);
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
