// The web service's answers: any bytes read as the answer of one of the three operations the client
// calls, or a text of the fuzzer's put into a well-formed answer and read back. An answer is a
// result, a fault or an error, never a result with an error; a result put into an answer reads
// back as it was.
#include "client/service/soapenvelope.h"

#include <cstddef>
#include <cstdint>

using namespace tandrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const QString operations[]
        = { QStringLiteral("SendFax"), QStringLiteral("SendMMS"), QStringLiteral("SendVoice") };
    const QString& operation = operations[(data[0] >> 1) % 3];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if ((data[0] & 1) == 0) {
        const SoapAnswer answer = readSoapAnswer(bytes, operation);
        if ((answer.kind == SoapAnswer::Kind::Result) != answer.error.isEmpty())
            __builtin_trap(); // a result comes without an error, anything else with one
        return 0;
    }
    // XML keeps neither code 0 nor a carriage return (read as a line feed) in character data.
    QString text = QString::fromUtf8(bytes);
    text.remove(QChar(0));
    text.remove(QLatin1Char('\r'));
    const QByteArray answer = soapRequest(QStringLiteral("http://ws.tandrel.example/"),
        operation + QStringLiteral("Response"), { SoapParam::str(operation + QStringLiteral("Result"), text) });
    const SoapAnswer read = readSoapAnswer(answer, operation);
    if (read.kind != SoapAnswer::Kind::Result)
        __builtin_trap(); // a well-formed answer is not read as one
    // Character data of white space alone is not kept by the XML reader.
    if (read.result != text && !(read.result.isEmpty() && text.trimmed().isEmpty()))
        __builtin_trap(); // the result does not read back as it was put in
    return 0;
}
