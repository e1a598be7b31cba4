// The first sheet of an .xlsx workbook, streamed: the sheet's XML is inflated a piece at a time and
// cut into its <row> elements, each parsed alone, so memory holds one piece, one row and the shared
// strings, however many rows the sheet has. A workbook that inflates into absurd sizes (a zip bomb)
// fails on the limits below instead of filling memory.
#include "client/sheets/sheetreader.h"

#include "common/lazylibrary.h"

#include <QFile>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <vector>
#include <zip.h>

namespace tandrel::detail {

namespace {

// The libzip functions this file calls: the library is opened at the first use, not at the
// program's start.
struct ZipApi {
    decltype(&::zip_open) zip_open;
    decltype(&::zip_discard) zip_discard;
    decltype(&::zip_stat_init) zip_stat_init;
    decltype(&::zip_stat) zip_stat;
    decltype(&::zip_fopen) zip_fopen;
    decltype(&::zip_fread) zip_fread;
    decltype(&::zip_fclose) zip_fclose;
    decltype(&::zip_name_locate) zip_name_locate;
    decltype(&::zip_get_error) zip_get_error;
    decltype(&::zip_file_strerror) zip_file_strerror;
    decltype(&::zip_error_code_zip) zip_error_code_zip;
};

ZipApi g_api;
LazyLibrary g_library(TANDREL_LIBZIP_SONAME, "libzip");

// True once the library is open with every function above; g_library.errorText() says why not.
bool loadZip()
{
    return g_library.load([](LazyLibrary& lib) {
        ZipApi& t = g_api;
        return lib.bind(t.zip_open, "zip_open") && lib.bind(t.zip_discard, "zip_discard")
            && lib.bind(t.zip_stat_init, "zip_stat_init") && lib.bind(t.zip_stat, "zip_stat")
            && lib.bind(t.zip_fopen, "zip_fopen") && lib.bind(t.zip_fread, "zip_fread")
            && lib.bind(t.zip_fclose, "zip_fclose") && lib.bind(t.zip_name_locate, "zip_name_locate")
            && lib.bind(t.zip_get_error, "zip_get_error") && lib.bind(t.zip_file_strerror, "zip_file_strerror")
            && lib.bind(t.zip_error_code_zip, "zip_error_code_zip");
    });
}

constexpr size_t kMaxSmallEntry = 16u << 20; // workbook.xml and its relations
constexpr size_t kMaxElement = 32u << 20; // one row or one shared string
constexpr size_t kMaxSharedText = 256u << 20; // all shared strings together: their XML and their places
constexpr size_t kPiece = 256u << 10;
constexpr long long kMaxRows = 1048576; // the rows a sheet can have

std::string localName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

pugi::xml_node child(pugi::xml_node node, const char* local)
{
    for (pugi::xml_node c : node.children()) {
        if (localName(c.name()) == local)
            return c;
    }
    return {};
}

// The text of a shared or inline string, in UTF-8: its <t>, or the <t> of each rich-text run
// (phonetic guides left out).
void appendStringText(pugi::xml_node si, std::string& out)
{
    for (pugi::xml_node c : si.children()) {
        const std::string name = localName(c.name());
        if (name == "t")
            out += c.text().get();
        else if (name == "r")
            out += child(c, "t").text().get();
    }
}

QString stringText(pugi::xml_node si)
{
    std::string out;
    appendStringText(si, out);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

// Reads an entry of the archive a piece at a time and hands out the elements of one name.
class ElementStream {
public:
    // `container`: the element that holds them; the part is whole only when its end tag comes.
    ElementStream(zip_t* archive, const std::string& entry, const char* element, const char* container)
        : m_element(element)
        , m_container(container)
    {
        zip_stat_t st;
        g_api.zip_stat_init(&st);
        if (g_api.zip_stat(archive, entry.c_str(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            m_size = st.size;
        m_file = g_api.zip_fopen(archive, entry.c_str(), 0);
        // An entry that is listed may still not open (a damaged local header, a method the
        // library does not have): reading it then fails at once.
        if (!m_file)
            m_error
                = QStringLiteral("damaged archive (%1)").arg(g_api.zip_error_code_zip(g_api.zip_get_error(archive)));
    }
    ~ElementStream()
    {
        if (m_file)
            g_api.zip_fclose(m_file);
    }
    bool opened() const { return m_file != nullptr; }
    const QString& error() const { return m_error; }
    double progress() const { return m_size ? double(m_consumed) / double(m_size) : 0.0; }
    zip_uint64_t consumed() const { return m_consumed; }
    // After the last element: whether the container's end tag came, so that the part is whole.
    bool closed() const { return m_closed; }

    // The next element's XML; false at the end or on an error.
    bool next(std::string& xml)
    {
        for (;;) {
            if (find(xml))
                return true;
            if (!m_error.isEmpty() || m_ended)
                return false;
            if (m_buffer.size() - m_pos > kMaxElement) {
                m_error = QStringLiteral("element too large");
                return false;
            }
            if (!fill())
                return false;
        }
    }

private:
    bool fill()
    {
        if (m_pos > 0) {
            m_buffer.erase(0, m_pos);
            m_pos = 0;
        }
        const size_t old = m_buffer.size();
        m_buffer.resize(old + kPiece);
        const zip_int64_t n = g_api.zip_fread(m_file, m_buffer.data() + old, kPiece);
        if (n < 0) {
            m_buffer.resize(old);
            m_error = QString::fromUtf8(g_api.zip_file_strerror(m_file));
            if (m_error.isEmpty())
                m_error = QStringLiteral("damaged archive");
            return false;
        }
        m_buffer.resize(old + size_t(n));
        m_consumed += zip_uint64_t(n);
        if (n == 0)
            m_ended = true;
        return true;
    }

    // Finds a complete element in the buffer from m_pos on.
    bool find(std::string& xml)
    {
        size_t at = m_pos;
        for (;;) {
            const size_t lt = m_buffer.find('<', at);
            if (lt == std::string::npos) {
                m_pos = m_buffer.size();
                return false;
            }
            size_t end = lt + 1;
            if (end < m_buffer.size() && m_buffer[end] == '/')
                ++end; // an end tag: its name follows the slash
            while (end < m_buffer.size() && !std::strchr(" \t\r\n/>", m_buffer[end]))
                ++end;
            if (end >= m_buffer.size()) {
                m_pos = lt; // the name is cut: wait for more
                return false;
            }
            const std::string name = m_buffer.substr(lt + 1, end - lt - 1);
            if (name.size() > 1 && name[0] == '/' && localName(name.c_str() + 1) == m_container)
                m_closed = true;
            if (name.empty() || name[0] == '/' || name[0] == '?' || name[0] == '!'
                || localName(name.c_str()) != m_element) {
                at = end;
                continue;
            }
            const size_t close = m_buffer.find('>', end);
            if (close == std::string::npos) {
                m_pos = lt;
                return false;
            }
            size_t stop;
            if (m_buffer[close - 1] == '/') {
                stop = close + 1;
            } else {
                const std::string closing = "</" + name + ">";
                const size_t c = m_buffer.find(closing, close);
                if (c == std::string::npos) {
                    m_pos = lt;
                    return false;
                }
                stop = c + closing.size();
            }
            if (m_closed) {
                m_error = QStringLiteral("<%1> after the end of <%2>")
                              .arg(QString::fromStdString(m_element), QString::fromStdString(m_container));
                return false;
            }
            xml.assign(m_buffer, lt, stop - lt);
            m_pos = stop;
            return true;
        }
    }

    std::string m_element;
    std::string m_container;
    bool m_closed = false;
    zip_file_t* m_file = nullptr;
    zip_uint64_t m_size = 0;
    zip_uint64_t m_consumed = 0;
    std::string m_buffer;
    size_t m_pos = 0;
    bool m_ended = false;
    QString m_error;
};

bool readSmall(zip_t* archive, const std::string& name, std::string& out)
{
    zip_stat_t st;
    g_api.zip_stat_init(&st);
    if (g_api.zip_stat(archive, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > kMaxSmallEntry)
        return false;
    zip_file_t* f = g_api.zip_fopen(archive, name.c_str(), 0);
    if (!f)
        return false;
    out.assign(size_t(st.size), '\0');
    const zip_int64_t n = g_api.zip_fread(f, out.data(), st.size);
    g_api.zip_fclose(f);
    if (n < 0 || zip_uint64_t(n) != st.size)
        return false;
    return true;
}

// "xl/" + a relation's target, with "../" and absolute targets resolved.
std::string resolve(const std::string& target)
{
    if (!target.empty() && target[0] == '/')
        return target.substr(1);
    std::string path = "xl/" + target;
    size_t up;
    while ((up = path.find("/../")) != std::string::npos) {
        const size_t before = path.rfind('/', up - 1);
        path.erase(
            before == std::string::npos ? 0 : before + 1, up + 4 - (before == std::string::npos ? 0 : before + 1));
    }
    return path;
}

// Where the first sheet and the shared strings are, by the workbook and its relations.
void locateParts(zip_t* archive, std::string& sheet, std::string& strings)
{
    sheet = "xl/worksheets/sheet1.xml";
    strings = "xl/sharedStrings.xml";
    std::string workbook, rels;
    if (!readSmall(archive, "xl/workbook.xml", workbook) || !readSmall(archive, "xl/_rels/workbook.xml.rels", rels))
        return;
    pugi::xml_document wb, rl;
    if (!wb.load_buffer(workbook.data(), workbook.size()) || !rl.load_buffer(rels.data(), rels.size()))
        return;
    std::string firstId;
    const pugi::xml_node sheets = child(child(wb, "workbook"), "sheets");
    for (pugi::xml_node s : sheets.children()) {
        if (localName(s.name()) != "sheet")
            continue;
        for (pugi::xml_attribute a : s.attributes()) {
            if (localName(a.name()) == "id" && std::strchr(a.name(), ':'))
                firstId = a.value();
        }
        break;
    }
    for (pugi::xml_node r : child(rl, "Relationships").children()) {
        const std::string type = r.attribute("Type").value();
        if (!firstId.empty() && firstId == r.attribute("Id").value())
            sheet = resolve(r.attribute("Target").value());
        else if (type.size() >= 14 && type.compare(type.size() - 14, 14, "/sharedStrings") == 0)
            strings = resolve(r.attribute("Target").value());
    }
}

// "BC12" -> 55 (columns from 1); 0 when there are no letters.
int columnOf(const char* ref)
{
    int column = 0;
    for (; *ref >= 'A' && *ref <= 'Z'; ++ref) {
        column = column * 26 + (*ref - 'A' + 1);
        if (column > 16384)
            return 0;
    }
    return column;
}

class XlsxReader : public SheetReader {
public:
    XlsxReader(zip_t* archive, int columns)
        : m_archive(archive)
        , m_columns(columns)
    { }
    ~XlsxReader() override { g_api.zip_discard(m_archive); }

    bool open(QString* error)
    {
        std::string sheet, strings;
        locateParts(m_archive, sheet, strings);
        if (g_api.zip_name_locate(m_archive, strings.c_str(), 0) >= 0 && !readSharedStrings(strings, error))
            return false;
        m_rows = std::make_unique<ElementStream>(m_archive, sheet, "row", "sheetData");
        if (!m_rows->opened()) {
            *error = QStringLiteral("no first sheet");
            return false;
        }
        return true;
    }

    bool next(int& row, QStringList& cells) override
    {
        if (failed())
            return false;
        std::string xml;
        if (!m_rows->next(xml)) {
            if (!m_rows->error().isEmpty())
                return fail(m_rows->error());
            if (m_lastRow == 0 && m_rows->consumed() == 0)
                return fail(QStringLiteral("empty sheet part"));
            if (!m_rows->closed())
                return fail(QStringLiteral("the sheet ends before </sheetData>"));
            return false;
        }
        pugi::xml_document doc;
        if (!doc.load_buffer(xml.data(), xml.size()))
            return fail(QStringLiteral("damaged row"));
        const pugi::xml_node r = doc.first_child();
        // A row without its number (or out of order) follows the one before it. Past the last row a
        // sheet can have, the number is damage, not a row.
        long long number = r.attribute("r").as_llong(0);
        if (number <= m_lastRow)
            number = m_lastRow + 1;
        if (number > kMaxRows)
            return fail(QStringLiteral("row %1 past the last row of a sheet (%2)").arg(number).arg(kMaxRows));
        m_lastRow = int(number);
        row = m_lastRow;
        cells.clear();
        int column = 0;
        for (pugi::xml_node c : r.children()) {
            if (localName(c.name()) != "c")
                continue;
            const int at = columnOf(c.attribute("r").value());
            column = at > column ? at : column + 1;
            if (column > m_columns)
                break;
            while (cells.size() < column - 1)
                cells << QString();
            QString text;
            if (!cellText(c, text))
                return fail(QStringLiteral("row %1: a shared string that is not there (\"%2\")")
                                .arg(number)
                                .arg(QString::fromUtf8(child(c, "v").text().get()).left(20)));
            cells << text;
        }
        return true;
    }
    double progress() const override { return m_rows ? m_rows->progress() : 0.0; }

private:
    // Shared strings are read twice: first counted, so that a part that would take more memory
    // than any workbook needs is refused before any of it is held; then held as one UTF-8 text
    // with the place of each string.
    bool readSharedStrings(const std::string& part, QString* error)
    {
        size_t count = 0;
        size_t bytes = 0;
        {
            ElementStream si(m_archive, part, "si", "sst");
            std::string xml;
            while (si.next(xml)) {
                ++count;
                bytes += xml.size(); // the text of a string is never longer than its XML
                if (bytes + count * sizeof(quint64) > kMaxSharedText) {
                    *error = QStringLiteral("shared strings too large");
                    return false;
                }
            }
            if (!si.error().isEmpty()) {
                *error = si.error();
                return false;
            }
            if (!si.closed()) {
                *error = QStringLiteral("the shared strings end before </sst>");
                return false;
            }
        }
        m_sharedText.reserve(bytes);
        m_sharedStart.reserve(count + 1);
        ElementStream si(m_archive, part, "si", "sst");
        std::string xml;
        pugi::xml_document doc;
        while (m_sharedStart.size() < count && si.next(xml)) {
            m_sharedStart.push_back(m_sharedText.size());
            if (!doc.load_buffer(xml.data(), xml.size())) {
                *error = QStringLiteral("damaged shared string %1").arg(m_sharedStart.size() - 1);
                return false;
            }
            appendStringText(doc.first_child(), m_sharedText);
        }
        if (m_sharedStart.size() != count || !si.error().isEmpty()) {
            *error = QStringLiteral("the shared strings changed between two readings");
            return false;
        }
        m_sharedStart.push_back(m_sharedText.size());
        return true;
    }

    // A cell's text; false for a shared string whose index is not a string of the workbook.
    bool cellText(pugi::xml_node c, QString& text) const
    {
        const std::string type = c.attribute("t").value();
        const pugi::xml_node v = child(c, "v");
        if (type == "s") {
            // Digits only: "-1", "1e3" or " 2" name no string.
            const char* digits = v.text().get();
            size_t i = 0;
            const size_t strings = m_sharedStart.empty() ? 0 : m_sharedStart.size() - 1;
            if (!*digits)
                return false;
            for (const char* d = digits; *d; ++d) {
                if (*d < '0' || *d > '9' || i > strings)
                    return false;
                i = i * 10 + size_t(*d - '0');
            }
            if (i >= strings)
                return false;
            const size_t from = m_sharedStart[i];
            text = QString::fromUtf8(m_sharedText.data() + from, qsizetype(m_sharedStart[i + 1] - from));
            return true;
        }
        if (type == "inlineStr") {
            text = stringText(child(c, "is"));
            return true;
        }
        text = QString::fromUtf8(v.text().get());
        if (type.empty() || type == "n")
            text = numberText(text);
        return true;
    }

    zip_t* m_archive;
    int m_columns;
    std::string m_sharedText;
    std::vector<size_t> m_sharedStart; // where each shared string starts, and the end of the last
    std::unique_ptr<ElementStream> m_rows;
    int m_lastRow = 0;
};

} // namespace

std::unique_ptr<SheetReader> openXlsx(const QString& path, int columns, QString* error)
{
    if (!loadZip()) {
        if (error)
            *error = g_library.errorText();
        return nullptr;
    }
    int code = 0;
    zip_t* archive = g_api.zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        if (error)
            *error = QStringLiteral("not a readable workbook (%1)").arg(code);
        return nullptr;
    }
    auto reader = std::make_unique<XlsxReader>(archive, columns);
    QString why;
    if (!reader->open(&why)) {
        if (error)
            *error = why;
        return nullptr;
    }
    return reader;
}

} // namespace tandrel::detail
