#include "CFDTDOperationCreate.h"

#include <QDomDocument>
#include <QDomElement>
#include <QLocale>
#include <cmath>

#include "CFDTDCreateCone.h"
#include "CFDTDCreateCuboid.h"
#include "CFDTDCreateCylinder.h"
#include "CFDTDCreateEllipse.h"
#include "CFDTDCreateGroup.h"
#include "CFDTDCreateLine.h"
#include "CFDTDCreatePlumbline.h"
#include "CFDTDCreatePoint.h"
#include "CFDTDCreatePolygon.h"
#include "CFDTDCreateRectangle.h"
#include "CFDTDCreateRound.h"
#include "CFDTDCreateSphere.h"
#include "CFDTDCreateSpline.h"
#include "CFDTDCreateTorus.h"
#include "CFDTDRelativeCS.h"
#include "CFDTDUtility.h"
#include "Modeller_Ops.h"

CFDTDOperationCreate::CFDTDOperationCreate(const QString& name, CFDTDRelativeCS* relativeCS)
    : CFDTDOperation(name, relativeCS)
{
}

std::unique_ptr<CFDTDOperationCreate> CFDTDOperationCreate::createPrimitive(const QString& n)
{
    // In the order of the primitive table; the names this builder does not
    // make yet give null.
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
    if (n == QLatin1String("CreateGroup"))
        return std::make_unique<CFDTDCreateGroup>();
    return nullptr;
}

Modeller::Transform CFDTDOperationCreate::axisRotation(int32_t axis)
{
    const double halfPi = 3.141592653589793 / 2;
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

void CFDTDOperationCreate::writeValue(QDomDocument& document, QDomElement& parent, const QString& tag,
                                      const ExpressionValue& value)
{
    QDomElement e = document.createElement(tag);
    e.setAttribute(QStringLiteral("value"), numberText(value.storedValue()));
    e.setAttribute(QStringLiteral("svalue"), value.expression());
    e.setAttribute(QStringLiteral("unit"), value.unit());
    parent.appendChild(e);
}

void CFDTDOperationCreate::writePositions(QDomDocument& document, QDomElement& parent,
                                          const QList<ExpressionPoint>& points)
{
    QDomElement list = document.createElement(QStringLiteral("Positions"));
    for (const ExpressionPoint& p : points)
        writePoint(document, list, QStringLiteral("Position"), p);
    parent.appendChild(list);
}

QList<ExpressionPoint> CFDTDOperationCreate::readPositions(const QDomElement& element)
{
    QList<ExpressionPoint> out;
    for (QDomElement list = element.firstChildElement(QStringLiteral("Positions")); !list.isNull();
         list = list.nextSiblingElement(QStringLiteral("Positions"))) {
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
