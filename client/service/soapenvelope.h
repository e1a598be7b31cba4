#pragma once
// SOAP 1.1 document/literal messages of the web service: the request envelope of one operation,
// written with pugixml, and the reading of the answer (the operation's result text, or the fault or
// defect that stands in its place).
#include <QByteArray>
#include <QString>
#include <vector>

namespace tandrel {

// One parameter of an operation: a text, or a byte array carried as base64.
struct SoapParam {
    QString name;
    QString text;
    QByteArray bytes;
    bool binary = false;

    static SoapParam str(const QString& name, const QString& value) { return { name, value, {}, false }; }
    static SoapParam base64(const QString& name, const QByteArray& value) { return { name, {}, value, true }; }
};

// "http://schemas.xmlsoap.org/soap/envelope/"
extern const char* const kSoapEnvelopeNamespace;

// The SOAPAction of an operation: the namespace followed directly by the operation's name.
QString soapAction(const QString& ns, const QString& operation);

// The request: an envelope whose body holds one element named after the operation in the namespace,
// with one child per parameter in the given order. UTF-8 with an XML declaration.
QByteArray soapRequest(const QString& ns, const QString& operation, const std::vector<SoapParam>& params);

// What an answer said.
struct SoapAnswer {
    enum class Kind {
        Result, // the text of <operation>Result inside <operation>Response
        Fault, // a SOAP fault; error holds its faultstring (and faultcode)
        Malformed, // not XML, not an envelope, or without the result element; error says what
    };
    Kind kind = Kind::Malformed;
    QString result;
    QString error;
};

SoapAnswer readSoapAnswer(const QByteArray& body, const QString& operation);

} // namespace tandrel
