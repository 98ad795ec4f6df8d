#include "CFDTDOperationTransform.h"

#include <QDomDocument>
#include <QDomElement>
#include <cstdio>

#include "frame/CFDTDModel.h"

CFDTDOperationTransform::CFDTDOperationTransform()
    : CFDTDOperationSelf(QStringLiteral("Transform"), nullptr)
{
}

void CFDTDOperationTransform::readXml(const QDomElement& element)
{
    CFDTDOperationSelf::readXml(element);
    m_law[0] = element.attribute(QStringLiteral("x"));
    m_law[1] = element.attribute(QStringLiteral("y"));
    m_law[2] = element.attribute(QStringLiteral("z"));
}

QString CFDTDOperationTransform::lawText() const
{
    return QStringLiteral("vec(") + m_law[0] + QStringLiteral(", ") + m_law[1] + QStringLiteral(", ") +
           m_law[2] + QStringLiteral(")");
}

Modeller::Body CFDTDOperationTransform::apply(CFDTDModel* model, int)
{
    if (sources().indexOf(model) < 0)
        return Modeller::Body();
    static const char* const kIdentity[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        if (m_law[i].isEmpty())
            m_law[i] = QLatin1String(kIdentity[i]);
    }
    if (m_law[0] == QLatin1String("x") && m_law[1] == QLatin1String("y") && m_law[2] == QLatin1String("z"))
        return Modeller::Body(); // the identity law changes nothing
    const QString message =
        QStringLiteral("The vector-law transform %1 of model %2 is not supported; the body is left unchanged.\n")
            .arg(lawText(), model->name());
    std::fputs(message.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    return Modeller::Body();
}

QDomElement CFDTDOperationTransform::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperationSelf::writeXml(document);
    element.setAttribute(QStringLiteral("x"), m_law[0]);
    element.setAttribute(QStringLiteral("y"), m_law[1]);
    element.setAttribute(QStringLiteral("z"), m_law[2]);
    return element;
}
