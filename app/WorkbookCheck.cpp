/*
 * Checks an xlsx workbook, a ZIP archive, held in memory. It finds the end-of-directory record by
 * scanning backwards, then walks each directory entry to its local header, and copies or inflates
 * the part's data. Each part's size and CRC-32 must match the directory, and the part must end
 * with the end tag of its root element. The part named sheetPart must also hold exactly sheetRows
 * occurrences of "<row ". Any failure throws WorkbookCheckError with a Portuguese message.
 */
#include "WorkbookCheck.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace app {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kDirectoryEnd = 0x06054b50;

std::uint16_t u16(const unsigned char* p)
{
    // Little-endian: bytes 0x34 0x12 give 0x1234.
    return std::uint16_t(p[0] | p[1] << 8);
}

std::uint32_t u32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

[[noreturn]] void fail(const std::string& what)
{
    throw WorkbookCheckError(what);
}

// What one part holds, seen as it is inflated: its first bytes (the root element), its last
// ones (the root's end tag), and how often `counted` occurs in it.
class PartReader {
public:
    explicit PartReader(std::string_view counted) : m_counted(counted) {}

    void take(const unsigned char* bytes, std::size_t size)
    {
        // The CRC and size cover every byte. The head and tail keep only the first 512 and the
        // last few hundred bytes.
        m_crc = crc32(m_crc, bytes, uInt(size));
        m_size += size;
        const std::string_view chunk(reinterpret_cast<const char*>(bytes), size);
        if (m_head.size() < kHeadRoom)
            m_head.append(chunk.substr(0, kHeadRoom - m_head.size()));
        if (!m_counted.empty())
            count(chunk);
        // The tail is trimmed back to 256 once it passes 512, which bounds memory for any part
        // size and still keeps at least 256 final bytes.
        m_tail.append(chunk.substr(size > kTailRoom ? size - kTailRoom : 0));
        if (m_tail.size() > 2 * kTailRoom)
            m_tail.erase(0, m_tail.size() - kTailRoom);
    }

    std::uint32_t crc() const { return std::uint32_t(m_crc); }
    std::uint64_t size() const { return m_size; }
    long long count() const { return m_count; }

    // The part ends with the end tag of the element it opens.
    bool complete() const
    {
        // The head "<?xml ...?><worksheet xmlns=...>" gives the root name "worksheet", so the
        // trimmed tail must end with "</worksheet>".
        std::size_t at = 0;
        // Past the declaration and comments, to the root's name.
        while ((at = m_head.find('<', at)) != std::string::npos &&
               (at + 1 >= m_head.size() || m_head[at + 1] == '?' || m_head[at + 1] == '!'))
            ++at;
        if (at == std::string::npos)
            return false;
        const std::size_t end = m_head.find_first_of(" \t\r\n/>", at + 1);
        if (end == std::string::npos)
            return false;
        const std::string endTag = "</" + m_head.substr(at + 1, end - at - 1) + ">";
        std::string_view tail = m_tail;
        while (!tail.empty() && std::strchr(" \t\r\n", tail.back()))
            tail.remove_suffix(1);
        return tail.ends_with(endTag);
    }

private:
    void count(std::string_view chunk)
    {
        // Joins the last n-1 bytes of the previous chunk with the first n-1 of this one. Counting
        // only matches that start inside the carry avoids counting any match twice. For "<row "
        // with the carry "x<ro" and a chunk starting "w r=", the match at 1 is counted here.
        const std::size_t n = m_counted.size();
        // A match that begins in the last bytes of the previous chunk ends in this one; those
        // bytes alone are too few to hold one.
        std::string joined = m_carry;
        joined.append(chunk.substr(0, n - 1));
        for (std::size_t at = joined.find(m_counted); at < m_carry.size();
             at = joined.find(m_counted, at + 1))
            ++m_count;
        for (std::size_t at = chunk.find(m_counted); at != std::string_view::npos;
             at = chunk.find(m_counted, at + 1))
            ++m_count;
        // Keeps the last n-1 bytes seen, taking them from joined when the chunk is shorter than
        // that.
        if (chunk.size() >= n - 1)
            m_carry.assign(chunk.substr(chunk.size() - (n - 1)));
        else
            m_carry = joined.substr(joined.size() > n - 1 ? joined.size() - (n - 1) : 0);
    }

    static constexpr std::size_t kHeadRoom = 512;
    static constexpr std::size_t kTailRoom = 256;
    std::string_view m_counted;
    uLong m_crc = crc32(0, nullptr, 0);
    std::uint64_t m_size = 0;
    long long m_count = 0;
    std::string m_head, m_tail, m_carry;
};

void inflatePart(const unsigned char* data, std::size_t size, PartReader& part,
                 const std::string& name)
{
    z_stream stream{};
    // Negative window bits read raw deflate, as ZIP stores it, with no zlib header.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        fail("sem memória para ler a parte " + name);
    // Frees the stream on every exit, throws included.
    struct End {
        z_stream& s;
        ~End() { inflateEnd(&s); }
    } end{stream};
    std::vector<unsigned char> out(64 * 1024);
    stream.next_in = const_cast<unsigned char*>(data);
    stream.avail_in = uInt(size);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            fail("a parte " + name + " está danificada");
        part.take(out.data(), out.size() - stream.avail_out);
        // Input used up, room left for output and no stream end means the data stops before the
        // end of the stream.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            fail("a parte " + name + " termina antes do fim");
    }
}

} // namespace

void checkWorkbook(const unsigned char* data, std::size_t size, const std::string& sheetPart,
                   long long sheetRows)
{
    // The directory's end: 22 bytes and a comment of at most 65,535.
    if (size < 22)
        fail("o arquivo não é uma planilha completa");
    // The record is 22 bytes and may be followed by a comment of up to 65,535 bytes, so the scan
    // goes back no further. For a 100-byte file it runs from 78 down to 0.
    std::size_t endAt = size - 22;
    const std::size_t lowest = size - 22 > 65535 ? size - 22 - 65535 : 0;
    while (u32(data + endAt) != kDirectoryEnd) {
        if (endAt == lowest)
            fail("o arquivo não é uma planilha completa");
        --endAt;
    }
    const unsigned char* end = data + endAt;
    // The entry count, directory size and directory offset sit at offsets 10, 12 and 16 of the
    // record.
    const std::size_t entries = u16(end + 10);
    std::size_t at = u32(end + 16);
    if (at + u32(end + 12) > endAt)
        fail("o índice da planilha está danificado");

    bool sheetSeen = false;
    for (std::size_t i = 0; i < entries; ++i) {
        if (at + 46 > endAt || u32(data + at) != kDirectoryEntry)
            fail("o índice da planilha está danificado");
        const unsigned char* entry = data + at;
        const unsigned method = u16(entry + 10);
        const std::uint32_t crc = u32(entry + 16);
        const std::size_t packed = u32(entry + 20);
        const std::size_t unpacked = u32(entry + 24);
        const std::size_t nameSize = u16(entry + 28);
        const std::size_t local = u32(entry + 42);
        if (at + 46 + nameSize > endAt)
            fail("o índice da planilha está danificado");
        const std::string name(reinterpret_cast<const char*>(entry + 46), nameSize);
        // Moves to the next entry past the name, the extra field and the comment, whose lengths
        // are at offsets 28, 30 and 32.
        at += 46 + nameSize + u16(entry + 30) + u16(entry + 32);

        if (local + 30 > size || u32(data + local) != kLocalHeader)
            fail("a parte " + name + " não está no arquivo");
        // Uses the local header's own name and extra lengths, which may differ from the
        // directory's.
        const std::size_t begin = local + 30 + u16(data + local + 26) + u16(data + local + 28);
        if (begin > size || packed > size - begin)
            fail("a parte " + name + " termina antes do fim");
        const bool isSheet = name == sheetPart;
        // Only the sheet counts rows; an empty pattern skips counting.
        PartReader part(isSheet ? std::string_view("<row ") : std::string_view());
        // Method 0 is stored as it is; deflate is the only other method accepted.
        if (method == 0)
            part.take(data + begin, packed);
        else if (method == Z_DEFLATED)
            inflatePart(data + begin, packed, part, name);
        else
            fail("a parte " + name + " tem uma compressão desconhecida");
        if (part.size() != unpacked || part.crc() != crc)
            fail("a parte " + name + " está danificada");
        if (!part.complete())
            fail("a parte " + name + " termina antes do fim");
        if (isSheet) {
            sheetSeen = true;
            if (part.count() != sheetRows)
                fail("a folha tem " + std::to_string(part.count()) + " de " +
                     std::to_string(sheetRows) + " linhas");
        }
    }
    // Fails when no entry had the sheet's name, even if every part was sound.
    if (!sheetSeen)
        fail("falta a parte " + sheetPart);
}

} // namespace app
