/*
 * Builds .xlsx exports through libxlsxwriter, which is loaded on first use into a table of
 * function pointers. writeWorkbook() streams the title row and then each list row into one sheet.
 * buildWorkbook() runs that into a temporary file held by a shared pointer whose deleter removes
 * the file. offerWorkbook() asks for a name and copies the built file there through QSaveFile, and
 * exportTable() chains the two steps.
 */
#include "client/sheets/spreadsheetexport.h"

#include "common/dialogs.h"
#include "common/lazylibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <xlsxwriter.h>

namespace tandrel {

namespace {

// The libxlsxwriter functions this file calls: the library is opened at the first use, not at the
// program's start.
struct XlsxWriterApi {
    decltype(&::workbook_new_opt) workbook_new_opt;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet;
    decltype(&::workbook_add_format) workbook_add_format;
    decltype(&::workbook_close) workbook_close;
    decltype(&::format_set_font_name) format_set_font_name;
    decltype(&::format_set_font_size) format_set_font_size;
    decltype(&::format_set_border) format_set_border;
    decltype(&::worksheet_write_string) worksheet_write_string;
    decltype(&::worksheet_write_blank) worksheet_write_blank;
    decltype(&::lxw_strerror) lxw_strerror;
};

XlsxWriterApi g_api;
LazyLibrary g_library(TANDREL_LIBXLSXWRITER_SONAME, "libxlsxwriter");

// True once the library is open with every function above; g_library.errorText() says why not.
bool loadXlsxWriter()
{
    // Binding stops at the first symbol that is missing, so g_api is filled only up to that point.
    return g_library.load([](LazyLibrary& lib) {
        XlsxWriterApi& t = g_api;
        return lib.bind(t.workbook_new_opt, "workbook_new_opt")
            && lib.bind(t.workbook_add_worksheet, "workbook_add_worksheet")
            && lib.bind(t.workbook_add_format, "workbook_add_format") && lib.bind(t.workbook_close, "workbook_close")
            && lib.bind(t.format_set_font_name, "format_set_font_name")
            && lib.bind(t.format_set_font_size, "format_set_font_size")
            && lib.bind(t.format_set_border, "format_set_border")
            && lib.bind(t.worksheet_write_string, "worksheet_write_string")
            && lib.bind(t.worksheet_write_blank, "worksheet_write_blank") && lib.bind(t.lxw_strerror, "lxw_strerror");
    });
}

// The same message is shown for every failure, whether in building or in saving.
const QString kFailure = QStringLiteral("导入数据出错！请检查文件的格式是否正确！");

int rangeColumns(const ExportTable& table)
{
    // Letters count in either case: "D" or "d" gives 4 columns. Any other character, the null one
    // included, falls back to the title count, which is at least 1.
    const QChar letter = table.rangeLetter.toLower();
    if (letter >= QLatin1Char('a') && letter <= QLatin1Char('z'))
        return letter.unicode() - 'a' + 1;
    return qMax(1, int(table.titles.size()));
}

// Copies the built workbook to the chosen name through a temporary file beside it, so that a
// failure never leaves half a workbook under that name.
bool copyInto(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QSaveFile target(to);
    // QSaveFile writes to a temporary file and puts it in place only on commit(). cancelWriting()
    // or an early return discards it.
    if (!target.open(QIODevice::WriteOnly))
        return false;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return false;
        }
    }
    return target.commit();
}

} // namespace

QString exportRange(const ExportTable& table)
{
    // Example: rangeLetter "d" with 3 rows gives "A1:d4", since row 1 holds the titles.
    const QChar letter = QChar(char16_t(u'a' + rangeColumns(table) - 1));
    return QStringLiteral("A1:") + letter + QString::number(table.rows.size() + 1);
}

bool writeWorkbook(const ExportTable& table, const QString& path, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!loadXlsxWriter())
        return fail(g_library.errorText());
    // Rows are written in order, so the workbook can stream them out instead of holding them all.
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    const QByteArray tmpdir = QDir::tempPath().toLocal8Bit();
    // tmpdir lives until the function returns, which is after workbook_close, so the pointer
    // handed to the library stays valid for the whole time it is used.
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    // encodeName gives the path in the local file-system encoding that the C library takes.
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* workbook = g_api.workbook_new_opt(file.constData(), &options);
    if (!workbook)
        return fail(QStringLiteral("workbook not created"));
    lxw_worksheet* sheet = g_api.workbook_add_worksheet(workbook, nullptr);
    lxw_format* format = g_api.workbook_add_format(workbook);
    if (!sheet || !format) {
        // The workbook is closed even when it is abandoned, so the library can release it.
        g_api.workbook_close(workbook);
        return fail(QStringLiteral("sheet not created"));
    }
    g_api.format_set_font_name(format, "宋体");
    g_api.format_set_font_size(format, 10);
    g_api.format_set_border(format, LXW_BORDER_THIN);

    const int formatted = rangeColumns(table);
    lxw_error status = LXW_NO_ERROR;
    auto writeRow = [&](lxw_row_t row, const QStringList& values) {
        // Every cell within the formatted range is written, blank ones too, so the borders cover
        // the whole range. Cells past the range are written only when they are not empty, and
        // without a format.
        const int columns = qMax(formatted, int(values.size()));
        for (int c = 0; c < columns && status == LXW_NO_ERROR; ++c) {
            lxw_format* f = c < formatted ? format : nullptr;
            if (c < values.size() && !values.at(c).isEmpty())
                status = g_api.worksheet_write_string(sheet, row, lxw_col_t(c), values.at(c).toUtf8().constData(), f);
            else if (f)
                status = g_api.worksheet_write_blank(sheet, row, lxw_col_t(c), f);
        }
    };
    writeRow(0, table.titles);
    // Writing stops at the first error status, but the workbook is still closed below.
    for (size_t r = 0; r < table.rows.size() && status == LXW_NO_ERROR; ++r)
        writeRow(lxw_row_t(r + 1), table.rows[r]);
    const lxw_error closed = g_api.workbook_close(workbook);
    // A write error is reported in preference to a close error.
    if (status != LXW_NO_ERROR)
        return fail(QString::fromUtf8(g_api.lxw_strerror(status)));
    if (closed != LXW_NO_ERROR)
        return fail(QString::fromUtf8(g_api.lxw_strerror(closed)));
    return true;
}

BuiltWorkbook buildWorkbook(const ExportTable& table)
{
    BuiltWorkbook built;
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tandrel-export-XXXXXX.xlsx"));
    // The file must outlive the QTemporaryFile object so the workbook can be written under its
    // name; the deleter below removes it instead.
    file.setAutoRemove(false);
    if (!file.open()) {
        built.error = file.errorString();
        return built;
    }
    file.close();
    // The file is removed when the last copy of the BuiltWorkbook lets go of this pointer.
    built.file = std::shared_ptr<const QString>(new QString(file.fileName()), [](const QString* path) {
        QFile::remove(*path);
        delete path;
    });
    // The outcome is read from built.error, which ok() checks.
    writeWorkbook(table, *built.file, &built.error);
    return built;
}

ExportOutcome offerWorkbook(Dialogs& dialogs, const BuiltWorkbook& built, const QString& startFolder)
{
    if (!built.ok()) {
        dialogs.info(kFailure, QStringLiteral("提示信息"));
        return ExportOutcome::Failed;
    }
    QString target = dialogs.saveFile(QStringLiteral("导出"), QStringLiteral("Excel 工作簿 (*.xlsx)"), startFolder);
    if (target.isEmpty())
        return ExportOutcome::Cancelled;
    // A name without a suffix gets ".xlsx".
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".xlsx");
    if (!copyInto(*built.file, target)) {
        dialogs.info(kFailure, QStringLiteral("提示信息"));
        return ExportOutcome::Failed;
    }
    dialogs.info(QStringLiteral("数据导出成功!"), QStringLiteral("导出"));
    return ExportOutcome::Saved;
}

ExportOutcome exportTable(Dialogs& dialogs, const ExportTable& table, const QString& startFolder)
{
    return offerWorkbook(dialogs, buildWorkbook(table), startFolder);
}

} // namespace tandrel
