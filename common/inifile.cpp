/*
 * Keeps an ini document as sections of lines exactly as read, so writing back reproduces every
 * line the program did not change. load decodes a file and hands the text to parse, which splits
 * it into sections and key lines. Lookups find the first section and then the first key line by
 * case-insensitive name. setValue edits or inserts one line in place, and toText and save join the
 * raw lines again with CRLF.
 */
#include "common/inifile.h"

#include "common/text.h"

#include <QFile>
#include <QSaveFile>

namespace tandrel {

bool IniFile::load(const QString& path)
{
    // Cleared before the open, so a file that cannot be read leaves no sections at all, not even
    // the unnamed leading one.
    m_sections.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    parse(decodeText(file.readAll()));
    return true;
}

void IniFile::parse(const QString& text)
{
    m_sections.clear();
    // The unnamed section comes first and takes every line before the first header, so back()
    // always exists below.
    m_sections.push_back(Section {});
    QString normalised = text;
    // CRLF is folded before lone CR; in the other order each CRLF would become two breaks and add
    // a blank line.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& raw = lines.at(i);
        // Text ending in a line break splits with one empty last element, and dropping it keeps a
        // round trip exact: "a=1\r\n" gives one line, written back as "a=1\r\n".
        if (i == lines.size() - 1 && raw.isEmpty())
            break; // the final line break
        const QString t = raw.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'))) {
            Section s;
            // The name is what lies between '[' and the first ']', trimmed: "[ Main ] x" gives
            // "Main". The header stays as the section's first line so toText writes it back.
            s.name = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
            s.lines.push_back(Line { raw, QString(), QString() });
            m_sections.push_back(std::move(s));
            continue;
        }
        Line line { raw, QString(), QString() };
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        // A line whose '=' comes first, or a ';' or '#' comment, gets no key and is only kept for
        // writing back.
        if (eq > 0 && !t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#'))) {
            line.key = raw.left(eq).trimmed();
            // Windows keeps the value from the first non-blank character, trailing blanks cut.
            line.value = raw.mid(eq + 1).trimmed();
        }
        m_sections.back().lines.push_back(std::move(line));
    }
}

QString IniFile::toText() const
{
    QString out;
    for (const Section& s : m_sections) {
        for (const Line& l : s.lines) {
            out += l.raw;
            out += QLatin1String("\r\n");
        }
    }
    return out;
}

bool IniFile::save(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(toGbk(toText()));
    return file.commit();
}

IniFile::Section* IniFile::findSection(const QString& name)
{
    for (Section& s : m_sections) {
        // The unnamed leading section never matches, and with duplicate headers the first one
        // wins.
        if (!s.name.isEmpty() && s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    return const_cast<IniFile*>(this)->findSection(name);
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    if (!s)
        return false;
    for (const Line& l : s->lines) {
        if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const
{
    const Section* s = findSection(section);
    if (!s)
        return fallback;
    for (const Line& l : s->lines) {
        // A key written with an empty value returns that empty text, not the fallback.
        if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0)
            return l.value;
    }
    return fallback;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    // Values are one line each: a line break inside would split the key.
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' '));
    clean.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A document with no sections gets the unnamed one first, as parse arranges, so a new section
    // never takes its place.
    if (m_sections.empty())
        m_sections.push_back(Section {});
    Section* s = findSection(section);
    if (!s) {
        Section added;
        added.name = section;
        added.lines.push_back(Line { QLatin1Char('[') + section + QLatin1Char(']'), QString(), QString() });
        m_sections.push_back(std::move(added));
        s = &m_sections.back();
    }
    for (Line& l : s->lines) {
        if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0) {
            l.value = clean;
            l.raw = l.key + QLatin1Char('=') + clean;
            return;
        }
    }
    // New keys go after the section's last key line, before any trailing blank lines.
    auto pos = s->lines.end();
    // Walks back over blank lines: for "[A]", "x=1", "", "" the new line goes at index 2, before
    // the blanks; a header line stops the walk.
    while (pos != s->lines.begin() && (pos - 1)->raw.trimmed().isEmpty())
        --pos;
    s->lines.insert(pos, Line { key + QLatin1Char('=') + clean, key, clean });
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section& s : m_sections) {
        if (!s.name.isEmpty())
            out << s.name;
    }
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = findSection(section)) {
        for (const Line& l : s->lines) {
            if (!l.key.isEmpty())
                out << l.key;
        }
    }
    return out;
}

} // namespace tandrel
