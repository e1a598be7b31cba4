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
