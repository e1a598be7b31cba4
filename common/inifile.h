#pragma once
// A small ini reader and writer in the format Windows programs write: "[section]" lines, then
// "key=value" lines, no quoting. Files are written in GBK; reading also accepts UTF-8 files
// written by hand, CRLF or LF line ends, and skips lines it cannot understand. Section and key
// names match without regard to case. Lines and keys that the program does not know are kept
// as they were when the file is written back.
#include <QString>
#include <QStringList>
#include <vector>

namespace tandrel {

class IniFile {
public:
    IniFile() = default;

    // Reads a file; a missing or unreadable file gives an empty document. Returns false when the
    // file could not be read (missing included).
    bool load(const QString& path);
    void parse(const QString& text);

    // Writes the document in GBK, replacing the file atomically. Returns false on failure.
    bool save(const QString& path) const;
    QString toText() const;

    bool contains(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& fallback = QString()) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    QStringList sections() const;
    QStringList keys(const QString& section) const;

private:
    struct Line {
        QString raw; // the line as read, written back unchanged unless it is a changed key
        QString key; // empty for anything that is not a key line
        QString value;
    };
    struct Section {
        QString name; // empty for the lines before the first section
        std::vector<Line> lines;
    };
    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;

    std::vector<Section> m_sections;
};

} // namespace tandrel
