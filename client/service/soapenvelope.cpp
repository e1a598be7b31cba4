/*
 * Builds request envelopes and reads answers with pugixml, which keeps prefixed names as plain
 * text, so the helpers here resolve prefixes and declarations by hand. readSoapAnswer checks the
 * envelope, body, fault and result in that order and stops at the first that fails, with the kind
 * left Malformed.
 */
#include "client/service/soapenvelope.h"

#include <pugixml.hpp>

#include <cstring>
#include <string>

namespace tandrel {

const char* const kSoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

namespace {

std::string utf8(const QString& text)
{
    // QString::toStdString gives UTF-8, the encoding pugixml is given and writes.
    return text.toStdString();
}

// The name of an element without its prefix.
const char* localName(const pugi::xml_node& node)
{
    // Cuts at the last colon: "soap:Body" gives "Body", and a name without a prefix is returned
    // whole.
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// The namespace URI that applies to an element, looked up through its ancestors' declarations.
std::string namespaceOf(const pugi::xml_node& node)
{
    // An unprefixed name looks for "xmlns" and "soap:Envelope" looks for "xmlns:soap". The nearest
    // declaration wins; if there is none, the empty result never matches the envelope namespace.
    const std::string name = node.name();
    const size_t colon = name.find(':');
    const std::string attribute = colon == std::string::npos ? "xmlns" : "xmlns:" + name.substr(0, colon);
    for (pugi::xml_node n = node; n; n = n.parent()) {
        if (const pugi::xml_attribute a = n.attribute(attribute.c_str()))
            return a.value();
    }
    return std::string();
}

// Matches by local name only, so any prefix passes. Without a wanted name it returns the first
// element of any name, skipping text and comments.
pugi::xml_node firstElement(const pugi::xml_node& parent, const char* wanted = nullptr)
{
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element && (!wanted || std::strcmp(localName(n), wanted) == 0))
            return n;
    }
    return pugi::xml_node();
}

// Character data of an element, also when it comes in several pieces (text and CDATA sections).
QString textOf(const pugi::xml_node& node)
{
    // A null node has no children and gives an empty string, which the fault reading relies on
    // when faultstring or faultcode is absent.
    std::string text;
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            text += n.value();
    }
    return QString::fromStdString(text);
}

} // namespace

QString soapAction(const QString& ns, const QString& operation)
{
    // No separator is added, so a namespace without a trailing slash runs straight into the name.
    return ns + operation;
}

QByteArray soapRequest(const QString& ns, const QString& operation, const std::vector<SoapParam>& params)
{
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    pugi::xml_node envelope = doc.append_child("soap:Envelope");
    envelope.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    envelope.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    envelope.append_attribute("xmlns:soap") = kSoapEnvelopeNamespace;
    // The operation element declares the namespace as its default, so its unprefixed parameter
    // children fall in it too.
    pugi::xml_node call = envelope.append_child("soap:Body").append_child(utf8(operation).c_str());
    call.append_attribute("xmlns") = utf8(ns).c_str();
    for (const SoapParam& p : params) {
        pugi::xml_node element = call.append_child(utf8(p.name).c_str());
        const std::string value = p.binary ? p.bytes.toBase64().toStdString() : utf8(p.text);
        // An empty value gets no text node, so the parameter is written as an empty element.
        if (!value.empty())
            element.append_child(pugi::node_pcdata).set_value(value.c_str());
    }
    struct Writer : pugi::xml_writer {
        QByteArray out;
        void write(const void* data, size_t size) override
        {
            out.append(static_cast<const char*>(data), qsizetype(size));
        }
    } writer;
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.out;
}

SoapAnswer readSoapAnswer(const QByteArray& body, const QString& operation)
{
    SoapAnswer answer;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(body.constData(), size_t(body.size()));
    if (!parsed) {
        answer.error = QStringLiteral("the reply is not XML (%1)").arg(QString::fromUtf8(parsed.description()));
        return answer;
    }
    const pugi::xml_node envelope = doc.document_element();
    if (std::strcmp(localName(envelope), "Envelope") != 0 || namespaceOf(envelope) != kSoapEnvelopeNamespace) {
        answer.error = QStringLiteral("the reply is not a SOAP 1.1 envelope");
        return answer;
    }
    const pugi::xml_node soapBody = firstElement(envelope, "Body");
    if (!soapBody) {
        answer.error = QStringLiteral("the reply has no SOAP body");
        return answer;
    }
    const pugi::xml_node content = firstElement(soapBody);
    if (content && std::strcmp(localName(content), "Fault") == 0) {
        answer.kind = SoapAnswer::Kind::Fault;
        const QString text = textOf(firstElement(content, "faultstring")).trimmed();
        const QString code = textOf(firstElement(content, "faultcode")).trimmed();
        // Code and text are joined: "soap:Client" and "Bad input" give "soap:Client: Bad input".
        // Either one alone stands by itself.
        answer.error = text.isEmpty() ? code : code.isEmpty() ? text : code + QStringLiteral(": ") + text;
        if (answer.error.isEmpty())
            answer.error = QStringLiteral("SOAP fault");
        return answer;
    }
    // For "SendFax" the answer must be a SendFaxResponse element holding SendFaxResult; an empty
    // body also fails here.
    const std::string response = utf8(operation) + "Response";
    const std::string resultName = utf8(operation) + "Result";
    if (!content || response != localName(content)) {
        answer.error = QStringLiteral("the reply has no %1 element").arg(QString::fromStdString(response));
        return answer;
    }
    const pugi::xml_node result = firstElement(content, resultName.c_str());
    if (!result) {
        answer.error = QStringLiteral("the reply has no %1 element").arg(QString::fromStdString(resultName));
        return answer;
    }
    answer.kind = SoapAnswer::Kind::Result;
    // An empty result element is still a Result, with an empty text.
    answer.result = textOf(result);
    return answer;
}

} // namespace tandrel
