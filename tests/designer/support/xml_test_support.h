#pragma once
// Reading elements from text and comparing elements by content for the
// reader and writer tests.

#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QMap>
#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace XmlTest {

// The document element of text; the test fails when the text is no XML.
inline QDomElement parse(QDomDocument& document, const QString& text)
{
    const auto parsed = document.setContent(text);
    EXPECT_TRUE(bool(parsed)) << text.toStdString();
    return document.documentElement();
}

// The element as text, attributes in name order, children in document
// order: two elements give the same text when they hold the same tags,
// attributes and values, whatever order the attributes were set in.
inline std::string canonical(const QDomElement& element)
{
    QMap<QString, QString> attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr a = map.item(i).toAttr();
        attributes.insert(a.name(), a.value());
    }
    QString text = QLatin1Char('<') + element.tagName();
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
        text += QStringLiteral(" %1=\"%2\"").arg(it.key(), it.value());
    text += QLatin1Char('>');
    std::string out = text.toStdString();
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        out += canonical(child);
    return out + "</" + element.tagName().toStdString() + ">";
}

inline std::string canonical(const QString& text)
{
    QDomDocument document;
    return canonical(parse(document, text));
}

} // namespace XmlTest
