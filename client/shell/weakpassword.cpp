#include "client/shell/weakpassword.h"

namespace tandrel {

QString weakPasswordList()
{
    // Thirteen of six digits, then eight digits, nine digits and eight letters.
    return QStringLiteral("123456,654321,111111,000000,888888,666666,123123,112233,121212,520520,147258,"
                          "159753,987654,12345678,123456789,password");
}

bool isWeakPassword(const QString& password)
{
    return !password.isEmpty() && weakPasswordList().contains(password);
}

} // namespace tandrel
