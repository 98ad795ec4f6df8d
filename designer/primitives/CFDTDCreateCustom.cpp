#include "CFDTDCreateCustom.h"

#include <QDomElement>
#include <QFile>
#include <cmath>
#include <cstdio>
#include <string>

#include "frame/CFDTDModel.h"
#include "frame/CFDTDUtility.h"
#include "settings/sources/CFDTDExcitationPlane.h"
#include "Modeller_Import.h"
#include "Modeller_Ops.h"
#include "frame/SceneReading.h"

namespace {

// The largest body file read.
constexpr qint64 kMaxBodyBytes = qint64(1) << 30;

} // namespace

CFDTDCreateCustom::CFDTDCreateCustom(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate3D(QStringLiteral("CreateCustom"), relativeCS)
{
}

void CFDTDCreateCustom::readText(const QByteArray& text, const QString& where)
{
    const std::string content(text.constData(), static_cast<size_t>(text.size()));
    if (Modeller::bodyFormatOf(content) == Modeller::BodyFormat::Unknown) {
        m_readError = QStringLiteral("the body %1 is neither a BREP nor a STEP body").arg(where);
        return;
    }
    Modeller::Body body;
    double millimetres = 0.0;
    const Modeller::Outcome read = Modeller::readBody(content, body, millimetres);
    if (!read.ok()) {
        m_readError = QStringLiteral("the body %1 cannot be read: %2").arg(where, QString::fromStdString(read.message()));
        return;
    }
    // The body's unit in project units; a body without unit stays as read.
    if (millimetres > 0.0 && CFDTDUtility::isLengthUnit(g_projectLengthUnit)) {
        const double s = millimetres / (g_lengthUnitScale[g_projectLengthUnit] / 0.001);
        if (std::fabs(s - 1.0) > 1e-5 && !Modeller::transformEntity(body, Modeller::Transform::scaling(s)).ok()) {
            m_readError = QStringLiteral("the body %1 cannot be scaled into the project unit").arg(where);
            return;
        }
    }
    m_body = body;
    m_readError.clear();
}

void CFDTDCreateCustom::readXml(const QDomElement& element)
{
    CFDTDOperationCreate::readXml(element);
    m_body.release();
    m_readError.clear();
    m_reported = false;
    const QString name = SceneReading::attribute(element, QStringLiteral("satName"));
    if (!name.isEmpty()) {
        const QString path = CFDTDExcitationPlane::projectDataPath(name);
        if (path.isEmpty()) {
            m_readError = QStringLiteral("the body file name \"%1\" is absolute or leaves the project folder").arg(name);
            return;
        }
        // The kind of entry first: opening a FIFO would wait for a writer,
        // and a device never ends.
        const QString problem = CFDTDUtility::regularFileProblem(path);
        if (!problem.isEmpty()) {
            m_readError = QStringLiteral("the body file %1 %2").arg(path, problem);
            return;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_readError = QStringLiteral("the body file %1 cannot be opened: %2").arg(path, file.errorString());
            return;
        }
        if (file.size() > kMaxBodyBytes) {
            m_readError = QStringLiteral("the body file %1 is larger than %2 bytes").arg(path).arg(kMaxBodyBytes);
            return;
        }
        const QByteArray text = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            m_readError = QStringLiteral("the body file %1 cannot be read: %2").arg(path, file.errorString());
            return;
        }
        if (text.trimmed().isEmpty()) {
            m_readError = QStringLiteral("the body file %1 is empty").arg(path);
            return;
        }
        readText(text, path);
        return;
    }
    bool any = false;
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isCDATASection())
            continue;
        any = true;
        Modeller::Body before = m_body;
        readText(node.toCDATASection().data().toUtf8(), QStringLiteral("in the project file"));
        if (m_body.isNull() && !before.isNull())
            m_body = before;
    }
    if (!any)
        m_readError = QStringLiteral("the imported body names no file and holds no body text");
    else if (!m_body.isNull())
        m_readError.clear();
}

Modeller::Body CFDTDCreateCustom::apply(CFDTDModel* model, int)
{
    if (m_body.isNull()) {
        if (!m_reported) {
            m_reported = true;
            const QString line = QStringLiteral("Model %1: %2; the model has no body.")
                                     .arg(model ? model->name() : QString(), m_readError);
            std::printf("%s\n", line.toLocal8Bit().constData());
            std::fflush(stdout);
        }
        return Modeller::Body();
    }
    Modeller::Body copy;
    if (!Modeller::copyBody(m_body, copy).ok())
        return Modeller::Body();
    return place(copy);
}
