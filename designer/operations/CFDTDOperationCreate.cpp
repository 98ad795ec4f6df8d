#include "CFDTDOperationCreate.h"

#include <QDomDocument>
#include <QDomElement>
#include <QLocale>
#include <cmath>

#include "primitives/CFDTDCreateArc.h"
#include "primitives/CFDTDCreateBiology.h"
#include "primitives/CFDTDCreateCone.h"
#include "primitives/CFDTDCreateCustom.h"
#include "primitives/CFDTDCreateCuboid.h"
#include "primitives/CFDTDCreateCylinder.h"
#include "primitives/CFDTDCreateEllipse.h"
#include "primitives/CFDTDCreateGroup.h"
#include "primitives/CFDTDCreateHelix.h"
#include "primitives/CFDTDCreateLine.h"
#include "primitives/CFDTDCreatePlumbline.h"
#include "primitives/CFDTDCreatePoint.h"
#include "primitives/CFDTDCreatePolygon.h"
#include "primitives/CFDTDCreateRectangle.h"
#include "primitives/CFDTDCreateRound.h"
#include "primitives/CFDTDCreateSphere.h"
#include "primitives/CFDTDCreateSpiral.h"
#include "primitives/CFDTDCreateSpline.h"
#include "primitives/CFDTDCreateSpring.h"
#include "primitives/CFDTDCreateTorus.h"
#include "CFDTDRelativeCS.h"
#include "frame/CFDTDUtility.h"
#include "Modeller_Ops.h"
#include "frame/Designer_Constants.h"
#include "frame/SceneNumbers.h"
#include "frame/SceneReading.h"

CFDTDOperationCreate::CFDTDOperationCreate(const QString& name, CFDTDRelativeCS* relativeCS)
    : CFDTDOperation(name, relativeCS)
{
}

std::unique_ptr<CFDTDOperationCreate> CFDTDOperationCreate::createPrimitive(const QString& n)
{
    // In the order of the primitive table; other names give null.
    if (n == QLatin1String("CreateCuboid"))
        return std::make_unique<CFDTDCreateCuboid>(nullptr);
    if (n == QLatin1String("CreateSphere"))
        return std::make_unique<CFDTDCreateSphere>(nullptr);
    if (n == QLatin1String("CreateCylinder"))
        return std::make_unique<CFDTDCreateCylinder>(nullptr);
    if (n == QLatin1String("CreateCone"))
        return std::make_unique<CFDTDCreateCone>(nullptr);
    if (n == QLatin1String("CreateTorus"))
        return std::make_unique<CFDTDCreateTorus>(nullptr);
    if (n == QLatin1String("CreateRectangle"))
        return std::make_unique<CFDTDCreateRectangle>(nullptr);
    if (n == QLatin1String("CreateRound"))
        return std::make_unique<CFDTDCreateRound>(nullptr);
    if (n == QLatin1String("CreateEllipse"))
        return std::make_unique<CFDTDCreateEllipse>(nullptr);
    if (n == QLatin1String("CreatePolygon"))
        return std::make_unique<CFDTDCreatePolygon>(nullptr);
    if (n == QLatin1String("CreateLine"))
        return std::make_unique<CFDTDCreateLine>(nullptr);
    if (n == QLatin1String("CreatePlumbline"))
        return std::make_unique<CFDTDCreatePlumbline>(nullptr);
    if (n == QLatin1String("CreateSpline"))
        return std::make_unique<CFDTDCreateSpline>(nullptr);
    if (n == QLatin1String("CreatePoint"))
        return std::make_unique<CFDTDCreatePoint>(nullptr);
    if (n == QLatin1String("CreateArc"))
        return std::make_unique<CFDTDCreateArc>(nullptr);
    if (n == QLatin1String("CreateHelix"))
        return std::make_unique<CFDTDCreateHelix>(nullptr);
    if (n == QLatin1String("CreateSpiral"))
        return std::make_unique<CFDTDCreateSpiral>(nullptr);
    if (n == QLatin1String("CreateSpring"))
        return std::make_unique<CFDTDCreateSpring>(nullptr);
    if (n == QLatin1String("CreateBiology"))
        return std::make_unique<CFDTDCreateBiology>(nullptr);
    if (n == QLatin1String("CreateCustom"))
        return std::make_unique<CFDTDCreateCustom>(nullptr);
    if (n == QLatin1String("CreateGroup"))
        return std::make_unique<CFDTDCreateGroup>();
    return nullptr;
}

Modeller::Transform CFDTDOperationCreate::axisRotation(int32_t axis)
{
    const double halfPi = Designer_Pi / 2;
    if (axis == 0)
        return Modeller::Transform::rotation(halfPi, Modeller::Vec3(0, 1, 0));
    if (axis == 1)
        return Modeller::Transform::rotation(-halfPi, Modeller::Vec3(1, 0, 0));
    return Modeller::Transform::identity();
}

Modeller::Vec3 CFDTDOperationCreate::evaluate(const ExpressionPoint& point)
{
    return Modeller::Vec3(point.valueX(), point.valueY(), point.valueZ());
}

CFDTDOperationCreate::Parameters CFDTDOperationCreate::parameters() const
{
    return Parameters();
}

QList<const ExpressionPoint*> CFDTDOperationCreate::vertices() const
{
    QList<const ExpressionPoint*> out;
    for (const Parameter& p : parameters()) {
        if (p.kind() != Parameter::Kind::Points)
            continue;
        for (const ExpressionPoint& point : p.of<QList<ExpressionPoint>>(*this))
            out.append(&point);
    }
    return out;
}

void CFDTDOperationCreate::visitPoint(const ExpressionPoint& point, const LengthVisitor& visit)
{
    const QString origin = point.origin.isEmpty() ? QStringLiteral("a point") : point.origin;
    auto where = [&](const char* number, const char* text, const QString& expression) {
        return QStringLiteral("%1, attribute \"%2\"").arg(origin, QLatin1String(expression.isEmpty() ? number : text));
    };
    visit(where("x", "sx", point.sx), point.valueX());
    visit(where("y", "sy", point.sy), point.valueY());
    visit(where("z", "sz", point.sz), point.valueZ());
}

void CFDTDOperationCreate::visitValue(const ExpressionValue& value, const QString& tag, const LengthVisitor& visit)
{
    if (value.unitScale() != g_lengthUnitScale)
        return;
    QString where = value.place();
    if (where.isEmpty())
        where = QStringLiteral("element %1").arg(tag);
    else if (value.expression().isEmpty())
        where.replace(QStringLiteral("attribute \"svalue\""), QStringLiteral("attribute \"value\""));
    visit(where, value.value());
}

void CFDTDOperationCreate::visitLengths(const LengthVisitor& visit) const
{
    for (const Parameter& p : parameters()) {
        switch (p.kind()) {
        case Parameter::Kind::Value:
            visitValue(p.of<ExpressionValue>(*this), QLatin1String(p.name()), visit);
            break;
        case Parameter::Kind::Point:
            visitPoint(p.of<ExpressionPoint>(*this), visit);
            break;
        case Parameter::Kind::Points:
            for (const ExpressionPoint& point : p.of<QList<ExpressionPoint>>(*this))
                visitPoint(point, visit);
            break;
        default:
            break;
        }
    }
}

QString CFDTDOperationCreate::lengthBeyondModeller() const
{
    QString found;
    visitLengths([&](const QString& where, double value) {
        if (!found.isEmpty() || !std::isfinite(value) || std::fabs(value) <= kLargestLength)
            return;
        const QString unit = CFDTDUtility::isLengthUnit(g_projectLengthUnit)
            ? QString::fromLatin1(g_lengthUnitText[g_projectLengthUnit])
            : QString();
        found = QStringLiteral("%1: %2%3 lies beyond %4%3, the largest length or coordinate the solid modeller "
                               "builds and cuts true; the model is not built")
                    .arg(where, SceneNumbers::numberText(value), unit, SceneNumbers::numberText(kLargestLength));
    });
    return found;
}

QStringList CFDTDOperationCreate::referencedParameters() const
{
    QMap<QString, double> names;
    for (const Parameter& p : parameters()) {
        switch (p.kind()) {
        case Parameter::Kind::Text:
            collectNames(p.of<QString>(*this), names);
            break;
        case Parameter::Kind::Value:
            collectNames(p.of<ExpressionValue>(*this).expression(), names);
            break;
        case Parameter::Kind::Point:
            collectNames(p.of<ExpressionPoint>(*this), names);
            break;
        case Parameter::Kind::Points:
            for (const ExpressionPoint& point : p.of<QList<ExpressionPoint>>(*this))
                collectNames(point, names);
            break;
        case Parameter::Kind::Integer:
        case Parameter::Kind::Flag:
        case Parameter::Kind::Number:
            break; // no expression text
        }
    }
    return nameList(names);
}

void CFDTDOperationCreate::readXml(const QDomElement& element)
{
    CFDTDOperation::readXml(element);
    const Parameters table = parameters();
    for (const Parameter& p : table) {
        const QString name = QString::fromLatin1(p.name());
        switch (p.kind()) {
        case Parameter::Kind::Integer:
            p.of<int32_t>(*this) = SceneNumbers::wholeNumber(element, p.name());
            break;
        case Parameter::Kind::Flag:
            p.of<bool>(*this) = SceneNumbers::flag(element, p.name());
            break;
        case Parameter::Kind::Number:
            p.of<double>(*this) = SceneNumbers::number(element, p.name());
            break;
        case Parameter::Kind::Text:
            p.of<QString>(*this) = SceneReading::attribute(element, name);
            break;
        case Parameter::Kind::Points:
            p.of<QList<ExpressionPoint>>(*this) = readPositions(element, name);
            break;
        case Parameter::Kind::Value:
        case Parameter::Kind::Point:
            break; // read from the children below
        }
    }
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        for (const Parameter& p : table) {
            if (tag != QLatin1String(p.name()))
                continue;
            if (p.kind() == Parameter::Kind::Value)
                p.of<ExpressionValue>(*this).readXml(e);
            else if (p.kind() == Parameter::Kind::Point)
                p.of<ExpressionPoint>(*this).readXml(e);
        }
    }
}

QDomElement CFDTDOperationCreate::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperation::writeXml(document);
    for (const Parameter& p : parameters()) {
        const QString name = QString::fromLatin1(p.name());
        switch (p.kind()) {
        case Parameter::Kind::Integer:
            element.setAttribute(name, p.of<int32_t>(*this));
            break;
        case Parameter::Kind::Flag:
            element.setAttribute(name, p.of<bool>(*this) ? 1 : 0);
            break;
        case Parameter::Kind::Number:
            element.setAttribute(name, numberText(p.of<double>(*this)));
            break;
        case Parameter::Kind::Text:
            element.setAttribute(name, p.of<QString>(*this));
            break;
        case Parameter::Kind::Value:
            writeValue(document, element, name, p.of<ExpressionValue>(*this));
            break;
        case Parameter::Kind::Point:
            writePoint(document, element, name, p.of<ExpressionPoint>(*this));
            break;
        case Parameter::Kind::Points:
            writePositions(document, element, name, p.of<QList<ExpressionPoint>>(*this));
            break;
        }
    }
    return element;
}

void CFDTDOperationCreate::writeValue(QDomDocument& document, QDomElement& parent, const QString& tag,
                                      const ExpressionValue& value)
{
    QDomElement e = document.createElement(tag);
    e.setAttribute(QStringLiteral("value"), numberText(value.storedValue()));
    e.setAttribute(QStringLiteral("svalue"), value.expression());
    e.setAttribute(QStringLiteral("unit"), value.unit());
    parent.appendChild(e);
}

void CFDTDOperationCreate::writePositions(QDomDocument& document, QDomElement& parent, const QString& tag,
                                          const QList<ExpressionPoint>& points)
{
    QDomElement list = document.createElement(tag);
    for (const ExpressionPoint& p : points)
        writePoint(document, list, QStringLiteral("Position"), p);
    parent.appendChild(list);
}

QList<ExpressionPoint> CFDTDOperationCreate::readPositions(const QDomElement& element, const QString& tag)
{
    QList<ExpressionPoint> out;
    for (QDomElement list = element.firstChildElement(tag); !list.isNull(); list = list.nextSiblingElement(tag)) {
        for (QDomElement e = list.firstChildElement(QStringLiteral("Position")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("Position"))) {
            ExpressionPoint p;
            p.readXml(e);
            out.append(p);
        }
    }
    return out;
}

bool CFDTDOperationCreate::move(Modeller::Body& body, const Modeller::Transform& transform)
{
    return !body.isNull() && Modeller::transformEntity(body, transform).ok();
}

Modeller::Body CFDTDOperationCreate::place(Modeller::Body body) const
{
    if (body.isNull() || !relativeCS())
        return body;
    if (!Modeller::transformEntity(body, relativeCS()->placement()).ok())
        return Modeller::Body();
    return body;
}
