#include "CFDTDOperationTransform.h"

#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <cstdio>

#include "frame/CFDTDGroup.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "Modeller_Advanced.h"

#include "frame/CFDTDModel.h"
#include "frame/SceneReading.h"

CFDTDOperationTransform::CFDTDOperationTransform()
    : CFDTDOperationSelf(QStringLiteral("Transform"), nullptr)
{
}

void CFDTDOperationTransform::readXml(const QDomElement& element)
{
    CFDTDOperationSelf::readXml(element);
    m_law[0] = SceneReading::attribute(element, QStringLiteral("x"));
    m_law[1] = SceneReading::attribute(element, QStringLiteral("y"));
    m_law[2] = SceneReading::attribute(element, QStringLiteral("z"));
}

QString CFDTDOperationTransform::lawText() const
{
    return QStringLiteral("vec(") + m_law[0] + QStringLiteral(", ") + m_law[1] + QStringLiteral(", ") +
           m_law[2] + QStringLiteral(")");
}

bool CFDTDOperationTransform::evaluateLaw(const Modeller::Vec3& p, Modeller::Vec3& out) const
{
    // The law sees only the point's coordinates: project parameters are not
    // substituted into it.
    for (int i = 0; i < 3; ++i) {
        QMap<QString, double> names;
        names.insert(QStringLiteral("x"), p.x);
        names.insert(QStringLiteral("y"), p.y);
        names.insert(QStringLiteral("z"), p.z);
        double value = 0.0;
        if (!CFDTDUtility::evaluateExpression(m_law[i], names, value, false, false) || !std::isfinite(value))
            return false;
        out[i] = value;
    }
    return true;
}

bool CFDTDOperationTransform::affineLaw(Modeller::Transform& out, QString& reason) const
{
    Modeller::Vec3 origin, images[3];
    if (!evaluateLaw(Modeller::Vec3(), origin) || !evaluateLaw(Modeller::Vec3(1, 0, 0), images[0]) ||
        !evaluateLaw(Modeller::Vec3(0, 1, 0), images[1]) || !evaluateLaw(Modeller::Vec3(0, 0, 1), images[2])) {
        reason = QStringLiteral("cannot be evaluated");
        return false;
    }
    const Modeller::Matrix3 linear =
        Modeller::Matrix3::fromColumns(images[0] - origin, images[1] - origin, images[2] - origin);
    out = Modeller::Transform(linear, origin);
    // The law must map every point as this affine map does: checked at
    // points spread over a few orders of magnitude.
    static const Modeller::Vec3 probes[] = {{0.37, -1.3, 2.1},   {-7.5, 3.25, -0.5}, {120.0, -45.0, 310.0},
                                            {-0.01, 0.02, 0.03}, {1e3, 2e3, -3e3},   {-55.5, -66.6, 77.7}};
    for (const Modeller::Vec3& p : probes) {
        Modeller::Vec3 image;
        if (!evaluateLaw(p, image)) {
            reason = QStringLiteral("cannot be evaluated");
            return false;
        }
        const Modeller::Vec3 expected = out.apply(p);
        const double scale = 1.0 + expected.length() + image.length();
        if ((image - expected).length() > 1e-9 * scale) {
            reason = QStringLiteral("is not an affine map");
            return false;
        }
    }
    if (std::fabs(linear.determinant()) < 1e-12) {
        reason = QStringLiteral("flattens the body");
        return false;
    }
    return true;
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
    Modeller::Transform transform;
    QString reason;
    const bool affine = affineLaw(transform, reason);
    if (!affine && reason == QLatin1String("is not an affine map")) {
        // Any other law warps the body point by point.
        const Modeller::PointLaw law = [this](const Modeller::Vec3& p, Modeller::Vec3& out) {
            return evaluateLaw(p, out);
        };
        const auto warp = [&](Modeller::Body& body) {
            Modeller::Body changed = body;
            const Modeller::Outcome outcome = Modeller::warpBody(changed, law);
            if (outcome.ok())
                body = changed;
            else
                consoleLine(QStringLiteral("Transform %1 of model %2: the law %3 could not be applied: %4; the body "
                                           "is left unchanged.")
                                .arg(id())
                                .arg(model->name(), lawText(), QString::fromStdString(outcome.message())));
        };
        if (auto* single = dynamic_cast<CFDTDSingle*>(model)) {
            if (single->hasBody()) {
                Modeller::Body body = single->body();
                warp(body);
                single->setBody(body);
            }
        } else if (auto* group = dynamic_cast<CFDTDGroup*>(model)) {
            for (Modeller::Body* body : group->bodies())
                warp(*body);
        }
        return Modeller::Body();
    }
    if (!affine) {
        const QString message =
            QStringLiteral("Transform %1 of model %2: the law %3 %4; the body is left unchanged.")
                .arg(id())
                .arg(model->name(), lawText(), reason);
        std::fputs(message.toLocal8Bit().constData(), stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
        return Modeller::Body();
    }
    if (transform.isIdentity())
        return Modeller::Body();
    if (!transformModel(model, transform)) {
        const QString message =
            QStringLiteral("Warning: Transform %1 of model %2: the modeller could not map the body by %3.")
                .arg(id())
                .arg(model->name(), lawText());
        std::fputs(message.toLocal8Bit().constData(), stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
    }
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
