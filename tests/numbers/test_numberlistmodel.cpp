#include "client/numbers/numberlist.h"
#include "client/numbers/numberlistmodel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace tandrel;

namespace {

// The model's lines are always the list's lines, and its places those of a fresh index.
void expectConsistent(const NumberListModel& model)
{
    const QStringList lines = listLines(model.text());
    ASSERT_EQ(model.lineCount(), lines.size()) << model.text().toStdString();
    ASSERT_EQ(model.lineCount(), countLines(model.text()));
    for (int i = 0; i < lines.size(); ++i)
        ASSERT_EQ(model.line(i), lines[i]) << i << " in " << model.text().toStdString();
}

} // namespace

TEST(NumberListModel, EditsGiveTheEditorsText)
{
    NumberListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setList(IndexedText::of(QStringLiteral("1\n2\n3\n4")));
    model.removeLine(2);
    EXPECT_EQ(model.text(), QStringLiteral("1\n2\n4"));
    model.removeLine(2); // the last line goes with the break before it
    EXPECT_EQ(model.text(), QStringLiteral("1\n2"));
    model.removeLine(0);
    EXPECT_EQ(model.text(), QStringLiteral("2"));
    model.appendLines({ QStringLiteral("3"), QStringLiteral("4") });
    EXPECT_EQ(model.text(), QStringLiteral("2\n3\n4"));
    model.insertText(1, QStringLiteral("a\r\nb"));
    EXPECT_EQ(model.text(), QStringLiteral("2\na\nb\n3\n4"));
    model.replaceLine(0, QStringLiteral("x"));
    EXPECT_TRUE(model.setData(model.index(4), QStringLiteral("y")));
    EXPECT_EQ(model.text(), QStringLiteral("x\na\nb\n3\ny"));
    EXPECT_EQ(model.data(model.index(1)).toString(), QStringLiteral("a"));
    model.removeLine(0);
    model.removeLine(0);
    model.removeLine(0);
    model.removeLine(0);
    model.removeLine(0); // the only line: emptied
    EXPECT_EQ(model.text(), QString());
    EXPECT_EQ(model.rowCount(), 0);

    // A list ending in a line break: appending fills its empty last line.
    model.setList(IndexedText::of(QStringLiteral("1\n\n2\n")));
    EXPECT_EQ(model.lineCount(), 3);
    model.appendLines({ QStringLiteral("3") });
    EXPECT_EQ(model.text(), QStringLiteral("1\n\n2\n3"));
    model.removeLine(1);
    EXPECT_EQ(model.text(), QStringLiteral("1\n2\n3"));
}

TEST(NumberListModel, RandomEditsKeepTheLinesAndPlacesRight)
{
    NumberListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QRandomGenerator random(5);
    const char16_t pool[] = { u'1', u'2', u'\n', u'\n', u'a' };
    auto piece = [&](int maxLength) {
        QString t;
        const int length = int(random.bounded(maxLength + 1));
        for (int k = 0; k < length; ++k)
            t += QChar(pool[random.bounded(int(std::size(pool)))]);
        return t;
    };
    for (int round = 0; round < 3000; ++round) {
        const int rows = model.lineCount();
        const int row = rows > 0 ? int(random.bounded(rows + 1)) : 0;
        switch (random.bounded(6)) {
        case 0:
            model.setList(IndexedText::of(piece(12)));
            break;
        case 1:
            model.appendLines(piece(6).split(QLatin1Char('\n')));
            break;
        case 2:
            model.insertText(row, piece(6));
            break;
        case 3:
        case 4:
            model.removeLine(row);
            break;
        default:
            model.replaceLine(row, piece(5));
            break;
        }
        expectConsistent(model);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

namespace {

// Where the lines of a list text start, found the plain way: 0 and after every line feed that is
// not the last character.
std::vector<quint32> plainStarts(const QString& text)
{
    std::vector<quint32> starts;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i == 0 || text.at(i - 1) == QLatin1Char('\n'))
            starts.push_back(quint32(i));
    }
    return starts;
}

} // namespace

TEST(IndexedText, FileIndexAndCountMatchTheDecodedText)
{
    QList<QByteArray> inputs = {
        QByteArray(), QByteArray("\n"), QByteArray("\n\n1"), QByteArray("13800000000"),
        QByteArray("13800000000\n13900000000\n"),
        QByteArray("1\n\n\n2\n\n"), // blank lines are lines, not entries
        QByteArray("\xEF\xBB\xBF"
                   "1\n2"),
        QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                   "1\n2"), // both marks dropped
        QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF"
                   "1\n2"), // the third one is text
        QByteArray("1\r\n2\r3\n"), // line breaks made line feeds
        QByteArray("\xD6\xD0\xCE\xC4\n13800000000"), // GBK
        QByteArray("\xE4\xB8\xAD\n13800000000\n1"), // UTF-8 beyond ASCII
        QByteArray("1380000000012345\n2\n"), // a line feed just after a block of sixteen
        QByteArray("138000000001234\n2\n"), // and the last byte of one
        QByteArray("1,2\n\"3\n4\"\n 5 \n6\t7\n8\0009\n", 22), // what the split rule counts otherwise
        QByteArray("13800000000138000000001380000000013800000000 1\n"), // the space late in the file
    };
    QRandomGenerator random(2718);
    // Mostly digits and line feeds, across many blocks of sixteen, now and then with a byte that
    // takes another path.
    const char rare[] = { ' ', ',', '"', '\t', '\r', '\0', '\x80' };
    for (int i = 0; i < 3000; ++i) {
        QByteArray bytes;
        const int size = int(random.bounded(0, 200));
        for (int j = 0; j < size; ++j) {
            const quint32 r = random.bounded(100);
            bytes += r < 15 ? '\n' : char('0' + r % 10);
        }
        if (i % 3 == 0 && !bytes.isEmpty())
            bytes[int(random.bounded(bytes.size()))] = rare[random.bounded(int(sizeof rare))];
        inputs << bytes;
    }
    for (const QByteArray& bytes : inputs) {
        const QString text = numberFileText(bytes);
        int entries = -1;
        const IndexedText list = IndexedText::ofFile(bytes, &entries);
        ASSERT_EQ(list.text, text) << bytes.toHex().toStdString();
        ASSERT_EQ(list.starts, plainStarts(text)) << bytes.toHex().toStdString();
        ASSERT_EQ(entries, countEntries(text)) << bytes.toHex().toStdString();
        ASSERT_EQ(IndexedText::of(text).starts, plainStarts(text)) << bytes.toHex().toStdString();
    }
}
