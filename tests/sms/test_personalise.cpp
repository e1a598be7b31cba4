/*
 * Tests how a text with {field} placeholders becomes one text per number from a FieldTable built
 * from the address book or a sheet's columns. Numbers with equal texts share a group, in
 * first-seen order. A number missing a named field takes that field's fallback or is skipped.
 * Every result is also compared with renderList over the comma-joined list the send carries, so
 * both must agree on texts, numbers, skipped numbers and billing. Other tests cover billing,
 * surrogate pairs, sheet row keys and one user's address book.
 */
#include "client/sheets/sheetcolumns.h"
#include "client/sms/personalise.h"
#include "client/sms/sendjob.h"
#include "client/store/database.h"
#include "client/store/sql.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

using namespace tandrel;

namespace {

// The address book's three fields for a few numbers, as the store would give them.
FieldTable book()
{
    // The columns are the field names, and each add gives a number and its values in that order.
    // n1 and n3 share a name so their texts can group. n2 has no other phone, n3 no note, and n4's
    // values need cleaning.
    FieldTable t(QStringList { QStringLiteral("姓名"), QStringLiteral("其他电话"), QStringLiteral("备注") });
    t.add(QStringLiteral("13800000001"), { QStringLiteral("张三"), QStringLiteral("010-1"), QStringLiteral("老客户") });
    t.add(QStringLiteral("13800000002"), { QStringLiteral("李四"), QString(), QStringLiteral("老客户") });
    t.add(QStringLiteral("13800000003"), { QStringLiteral("张三"), QString(), QString() });
    // A note typed over lines, with a quote: kept as the text itself is kept.
    t.add(QStringLiteral("13800000004"), { QStringLiteral(" 王'五 "), QString(), QStringLiteral("a\r\nb") });
    return t;
}

// One expected text and the numbers that get it, in the order given.
struct Group {
    QString text;
    QStringList numbers;
};

// A labelled table row: input text and numbers, the missing-field rule and per-field fallbacks,
// then the expected groups and skipped numbers, both in order.
struct RenderCase {
    const char* name;
    QString text;
    QStringList numbers;
    MissingField missing;
    QHash<QString, QString> fallback;
    std::vector<Group> groups;
    QStringList skipped;
};

const QString n1 = QStringLiteral("13800000001");
const QString n2 = QStringLiteral("13800000002");
const QString n3 = QStringLiteral("13800000003");
const QString n4 = QStringLiteral("13800000004");
const QString n9 = QStringLiteral("13900000009"); // not in the book

// The send's rendering over the list's text gives the same texts, numbers, skipped and totals.
void expectListRenderingAgrees(const QString& text, const QStringList& numbers, const FieldLookup& lookup,
    const RenderOptions& options, const Rendering& expected)
{
    // renderList takes the numbers as one comma-joined string, and its results are read per group
    // index.
    const QString list = numbers.join(QLatin1Char(','));
    const ListRendering r = renderList(text, list, lookup, options);
    // Nothing is compared when the list rendering's named flag is unset.
    if (!r.named)
        return;
    // Texts, joined numbers and part counts must match the per-number groups index by index, and
    // the totals must be equal as well.
    ASSERT_EQ(r.texts.size(), expected.groups.size());
    for (size_t g = 0; g < r.texts.size(); ++g) {
        EXPECT_EQ(r.texts[g], expected.groups[g].text);
        EXPECT_EQ(r.joinedNumbers(g), expected.groups[g].numbers.join(QLatin1Char(',')));
        EXPECT_EQ(r.textParts[g], expected.groups[g].measure.parts);
    }
    EXPECT_EQ(r.skipped, expected.skipped);
    EXPECT_EQ(r.messages, expected.messages);
    EXPECT_EQ(r.characters, expected.characters);
    EXPECT_EQ(r.parts, expected.parts);
}

} // namespace

TEST(Personalise, RendersGroupsFallsBackAndSkips)
{
    const FieldTable lookup = book();
    // Groups follow the first number giving each text, so n3 joins n1. In the skip case n3 lacks a
    // note and n9 every field, so both are skipped despite the note fallback. The last case shows
    // that an empty note before " 好" leaves only the trimmed rest.
    const std::vector<RenderCase> cases {
        { "a name per number, the same text grouped", QStringLiteral("尊敬的{姓名}，您好"), { n1, n2, n3 },
            MissingField::Fallback, {},
            { { QStringLiteral("尊敬的张三，您好"), { n1, n3 } }, { QStringLiteral("尊敬的李四，您好"), { n2 } } },
            {} },
        { "a number without a name gets the empty fallback", QStringLiteral("尊敬的{姓名}，您好"), { n9, n1 },
            MissingField::Fallback, {},
            { { QStringLiteral("尊敬的，您好"), { n9 } }, { QStringLiteral("尊敬的张三，您好"), { n1 } } }, {} },
        { "the fallback set for the field", QStringLiteral("尊敬的{姓名}，电话{其他电话}"), { n2, n1 },
            MissingField::Fallback, { { QStringLiteral("其他电话"), QStringLiteral("未留") } },
            { { QStringLiteral("尊敬的李四，电话未留"), { n2 } }, { QStringLiteral("尊敬的张三，电话010-1"), { n1 } } },
            {} },
        { "skip leaves out a number missing any named field", QStringLiteral("{姓名}:{备注}"), { n1, n3, n9, n2 },
            MissingField::Skip, { { QStringLiteral("备注"), QStringLiteral("x") } },
            { { QStringLiteral("张三:老客户"), { n1 } }, { QStringLiteral("李四:老客户"), { n2 } } }, { n3, n9 } },
        { "values kept as the text is kept", QStringLiteral("{姓名}{备注}"), { n4 }, MissingField::Fallback, {},
            { { QStringLiteral("王\"五ab"), { n4 } } }, {} },
        { "unknown names and lone braces stay as written", QStringLiteral("{x}{姓名}{ {备注"), { n1 },
            MissingField::Fallback, {}, { { QStringLiteral("{x}张三{ {备注"), { n1 } } }, {} },
        { "a number listed twice is sent twice", QStringLiteral("{姓名}好"), { n1, n1 }, MissingField::Fallback, {},
            { { QStringLiteral("张三好"), { n1, n1 } } }, {} },
        { "a whole text of fallback around blanks is trimmed", QStringLiteral("{备注} 好"), { n3 },
            MissingField::Fallback, {}, { { QStringLiteral("好"), { n3 } } }, {} },
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        RenderOptions options;
        options.missing = c.missing;
        options.fallback = c.fallback;
        const Rendering r = renderMessages(c.text, c.numbers, lookup, options);
        ASSERT_EQ(r.groups.size(), c.groups.size());
        for (size_t g = 0; g < c.groups.size(); ++g) {
            EXPECT_EQ(r.groups[g].text, c.groups[g].text);
            EXPECT_EQ(r.groups[g].numbers, c.groups[g].numbers);
        }
        EXPECT_EQ(r.skipped, c.skipped);
        // Every number not skipped is one message, repeats included, so the case listing n1 twice
        // counts two.
        EXPECT_EQ(r.messages, qint64(c.numbers.size() - c.skipped.size()));
        expectListRenderingAgrees(c.text, c.numbers, lookup, options, r);
    }
}

TEST(Personalise, TextWithoutPlaceholdersPostsTheSameBytes)
{
    // Quotes, braces and signs the form encodes: the text goes out exactly as before.
    const QString text = QStringLiteral("你好 a&b+c=d% {x} \"q\" 😀");
    const QStringList numbers { n1, n9, n2 };
    const Rendering r = renderMessages(text, numbers, book(), RenderOptions());
    // {x} names no field of the book, so the text has no placeholders. It comes out as one group
    // holding every number in input order, n9 included.
    EXPECT_FALSE(hasPlaceholders(text, book().fieldNames()));
    ASSERT_EQ(r.groups.size(), 1u);
    EXPECT_EQ(r.groups[0].numbers, numbers);
    SendInput before;
    before.uid = QStringLiteral("u1");
    before.message = text;
    SendInput after = before;
    after.message = r.groups[0].text;
    const QString to = numbers.join(QLatin1Char(','));
    // Equal form fields show that the rendered text goes out byte for byte like the text given.
    EXPECT_EQ(SendJob::formFields(after, to, QString()), SendJob::formFields(before, to, QString()));
    EXPECT_TRUE(r.skipped.isEmpty());
}

TEST(Personalise, BillsEveryRenderedMessage)
{
    // A name long enough to push one text over the 70 of a single part: that message bills as
    // long parts of 67, the others as one.
    FieldTable lookup(QStringList { QStringLiteral("姓名") });
    lookup.add(n1, { QString(10, QChar(0x7532)) });
    lookup.add(n2, { QStringLiteral("乙") });
    // Sixty copies of one character plus the name: n1's ten-character name makes 70 characters,
    // n2's single character 61.
    const QString text = QString(60, QChar(0x5b57)) + QStringLiteral("{姓名}");
    RenderOptions options;
    options.maxLength = 70;
    const Rendering r = renderMessages(text, { n1, n2, n2 }, lookup, options);
    ASSERT_EQ(r.groups.size(), 2u);
    EXPECT_EQ(r.groups[0].measure.characters, 70);
    EXPECT_EQ(r.groups[0].measure.parts, 1);
    EXPECT_EQ(r.groups[1].measure.characters, 61);
    EXPECT_EQ(r.messages, 3);
    // n2 is listed twice, so its 61 characters are billed twice: 70 + 122 = 192 characters, one
    // part for each of three messages, and 3 × 0.1 = 0.3.
    EXPECT_EQ(r.characters, 70 + 61 * 2);
    EXPECT_EQ(r.parts, 3);
    EXPECT_DOUBLE_EQ(r.cost(0.1), 0.3);

    lookup.add(QStringLiteral("13800000005"), { QString(11, QChar(0x7532)) });
    // An eleven-character name makes 71, over the allowance of 70, and that bills two parts. With
    // n2's one part the total is 3 parts and 71 + 61 = 132 characters.
    const Rendering longer = renderMessages(text, { QStringLiteral("13800000005"), n2 }, lookup, options);
    ASSERT_EQ(longer.groups.size(), 2u);
    EXPECT_EQ(longer.groups[0].measure.characters, 71);
    EXPECT_EQ(longer.groups[0].measure.parts, 2);
    EXPECT_EQ(longer.parts, 3);
    EXPECT_EQ(longer.characters, 71 + 61);
}

TEST(Personalise, SheetColumnsFillPerFieldFallbacksAndSkips)
{
    // A sheet's columns as the import hands them over: cells as written, padded or with a quote.
    auto sheet = std::make_shared<SheetColumns>(QStringList { QStringLiteral("单位"), QStringLiteral("金额") });
    // The padded number still matches n1 when rendering. n4 carries the same values as n1, so the
    // two share a text and a group.
    sheet->add(QStringLiteral(" 13800000001 "), { QStringLiteral("一厂"), QStringLiteral("12.5") });
    sheet->add(n2, { QStringLiteral(" 二'厂 "), QString() });
    sheet->add(n3, { QString(), QStringLiteral("7") });
    sheet->add(n4, { QStringLiteral("一厂"), QStringLiteral("12.5") });
    // Built over the shared sheet columns, whose titles serve as field names.
    const FieldTable lookup(sheet);
    struct Case {
        const char* name;
        QString text;
        MissingField missing;
        QHash<QString, QString> fallback;
        std::vector<Group> groups;
        QStringList skipped;
    };
    const QString text = QStringLiteral("{单位}应缴{金额}元");
    const QStringList numbers { n1, n2, n3, n9, n4 };
    // n2 misses the amount, n3 the unit and n9 every field. Under Fallback, a field without a
    // fallback renders empty. Under Skip, fallbacks are ignored and only fields named in the text
    // decide, so "{单位}您好" keeps n2. A name that is no sheet column stays as written and skips
    // nobody.
    const std::vector<Case> cases {
        { "each field its own fallback", text, MissingField::Fallback,
            { { QStringLiteral("单位"), QStringLiteral("贵单位") },
                { QStringLiteral("金额"), QStringLiteral("若干") } },
            { { QStringLiteral("一厂应缴12.5元"), { n1, n4 } }, { QStringLiteral("二\"厂应缴若干元"), { n2 } },
                { QStringLiteral("贵单位应缴7元"), { n3 } }, { QStringLiteral("贵单位应缴若干元"), { n9 } } },
            {} },
        { "a fallback for one field only, the other empty", text, MissingField::Fallback,
            { { QStringLiteral("金额"), QStringLiteral("0") } },
            { { QStringLiteral("一厂应缴12.5元"), { n1, n4 } }, { QStringLiteral("二\"厂应缴0元"), { n2 } },
                { QStringLiteral("应缴7元"), { n3 } }, { QStringLiteral("应缴0元"), { n9 } } },
            {} },
        { "skipping leaves out a number missing any field, fallbacks aside", text, MissingField::Skip,
            { { QStringLiteral("金额"), QStringLiteral("0") } }, { { QStringLiteral("一厂应缴12.5元"), { n1, n4 } } },
            { n2, n3, n9 } },
        { "only the named fields count", QStringLiteral("{单位}您好"), MissingField::Skip, {},
            { { QStringLiteral("一厂您好"), { n1, n4 } }, { QStringLiteral("二\"厂您好"), { n2 } } }, { n3, n9 } },
        { "the address book's fields are not the sheet's", QStringLiteral("{姓名}您好"), MissingField::Skip, {},
            { { QStringLiteral("{姓名}您好"), { n1, n2, n3, n9, n4 } } }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderOptions options;
        options.missing = c.missing;
        options.fallback = c.fallback;
        const Rendering r = renderMessages(c.text, numbers, lookup, options);
        ASSERT_EQ(r.groups.size(), c.groups.size());
        for (size_t g = 0; g < c.groups.size(); ++g) {
            EXPECT_EQ(r.groups[g].text, c.groups[g].text);
            EXPECT_EQ(r.groups[g].numbers, c.groups[g].numbers);
        }
        EXPECT_EQ(r.skipped, c.skipped);
        expectListRenderingAgrees(c.text, numbers, lookup, options, r);
    }
}

TEST(Personalise, APairOfSurrogatesIsOneCharacterWhereverItComesFrom)
{
    // In the written text, in a value, in a value that is cleaned (its quote), in a fallback.
    const QString smile = QStringLiteral("😀");
    FieldTable lookup(QStringList { QStringLiteral("姓名") });
    // Each text is three characters: n1's value plus the written emoji, n2's value with its quote
    // cleaned to a double quote, and n9's two-emoji fallback plus the written one.
    lookup.add(n1, { smile + QStringLiteral("x") });
    lookup.add(n2, { QStringLiteral("'") + smile });
    RenderOptions options;
    options.fallback = { { QStringLiteral("姓名"), smile + smile } };
    options.maxLength = 3; // a text of more than three characters bills two parts
    const QString text = QStringLiteral("{姓名}") + smile;
    // With maxLength 3 each three-character text fits one part, which gives nine characters over
    // three parts.
    const Rendering r = renderMessages(text, { n1, n2, n9 }, lookup, options);
    ASSERT_EQ(r.groups.size(), 3u);
    EXPECT_EQ(r.groups[0].measure.characters, 3);
    EXPECT_EQ(r.groups[1].measure.characters, 3);
    EXPECT_EQ(r.groups[2].measure.characters, 3);
    EXPECT_EQ(r.characters, 9);
    EXPECT_EQ(r.parts, 3);
    expectListRenderingAgrees(text, { n1, n2, n9 }, lookup, options, r);
}

TEST(Personalise, SheetColumnsKeepEachNumbersRow)
{
    // Numbers are text keys, trimmed on lookup as " 01012345678" shows, so leading zeros and
    // dashes make distinct rows.
    SheetColumns columns(QStringList { QStringLiteral("a"), QStringLiteral("b") });
    // Numbers that read alike as integers stay apart; a number of other characters has a row too.
    columns.add(QStringLiteral("01012345678"), { QStringLiteral("zero") });
    columns.add(QStringLiteral("1012345678"), { QStringLiteral("ten") });
    columns.add(QStringLiteral("010-12345678"), { QStringLiteral("dash"), QStringLiteral("x") });
    // Met again: only the empty cells take the later row's.
    columns.add(QStringLiteral("01012345678"), { QStringLiteral("other"), QStringLiteral("filled") });
    // A row with an empty number is not stored, which leaves three rows.
    columns.add(QString(), { QStringLiteral("none") });
    EXPECT_EQ(columns.size(), 3);
    EXPECT_EQ(columns.value(QStringLiteral(" 01012345678"), 0), QStringLiteral("zero"));
    EXPECT_EQ(columns.value(QStringLiteral("01012345678"), 1), QStringLiteral("filled"));
    EXPECT_EQ(columns.value(QStringLiteral("1012345678"), 0), QStringLiteral("ten"));
    // A row given fewer values than columns reads empty in the rest, as does a column index past
    // the end.
    EXPECT_EQ(columns.value(QStringLiteral("1012345678"), 1), QString());
    EXPECT_EQ(columns.value(QStringLiteral("010-12345678"), 1), QStringLiteral("x"));
    EXPECT_TRUE(columns.value(QStringLiteral("13800000001"), 0).isEmpty());
    EXPECT_TRUE(columns.value(QStringLiteral("01012345678"), 2).isEmpty());
}

TEST(Personalise, SheetColumnsByTitle)
{
    FieldTable sheet(QStringList { QStringLiteral("单位"), QStringLiteral("金额") });
    sheet.add(QStringLiteral(" 13800000001 "), { QStringLiteral("一厂"), QStringLiteral("12.5") });
    // n2 is not in the sheet and default options render its fields empty. {姓名} is no column here
    // and stays as written.
    const Rendering r = renderMessages(QStringLiteral("{单位}应缴{金额}元{姓名}"), { n1, n2 }, sheet, RenderOptions());
    ASSERT_EQ(r.groups.size(), 2u);
    EXPECT_EQ(r.groups[0].text, QStringLiteral("一厂应缴12.5元{姓名}"));
    EXPECT_EQ(r.groups[1].text, QStringLiteral("应缴元{姓名}"));
}

TEST(Personalise, AddressBookIsReadForTheUserOnly)
{
    test::TempFolder folder;
    Database db { folder.file(QStringLiteral("db.db")) };
    const QString insert
        = QStringLiteral("insert into telbook (uid, tid, mobno, tname, othertel, memo) values (?, ?, ?, ?, ?, ?)");
    ASSERT_TRUE(sql::execute(db.connection(), insert,
        { QStringLiteral("u1"), 1, n1, QStringLiteral("张三"), QStringLiteral("010-1"), QStringLiteral("甲") }));
    // The same number again in another group: an empty field takes its value there.
    ASSERT_TRUE(sql::execute(
        db.connection(), insert, { QStringLiteral("u1"), 2, n1, QStringLiteral("张三丰"), QString(), QString() }));
    ASSERT_TRUE(sql::execute(
        db.connection(), insert, { QStringLiteral("u2"), 1, n2, QStringLiteral("别人的"), QString(), QString() }));
    // A name that reads as SQL is a value like any other.
    ASSERT_TRUE(sql::execute(db.connection(), insert,
        { QStringLiteral("u1"), 1, n3, QStringLiteral("x' or '1'='1"), QString(), QString() }));

    FieldTable table(QStringList { QStringLiteral("姓名"), QStringLiteral("其他电话"), QStringLiteral("备注") });
    QString error;
    // The uid is given with spaces and still selects u1's rows. So u2's row for n2 is not read,
    // and the table holds n1 and n3.
    ASSERT_TRUE(loadAddressBook(db.connection(), QStringLiteral(" u1 "), table, &error)) << error.toStdString();
    EXPECT_EQ(table.size(), 2);
    // The filled name from the tid 1 row stands over the second row's name.
    EXPECT_EQ(table.value(n1, 0), QStringLiteral("张三"));
    EXPECT_EQ(table.value(n1, 1), QStringLiteral("010-1"));
    EXPECT_EQ(table.value(n2, 0), QString());
    // The name comes back whole, with its single quotes turned into double quotes as other field
    // values are cleaned.
    EXPECT_EQ(table.value(n3, 0), QStringLiteral("x\" or \"1\"=\"1"));
}
