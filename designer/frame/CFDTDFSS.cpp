#include "CFDTDFSS.h"

#include <QDir>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CFDTDModel.h"
#include "CFDTDModelList.h"
#include "CFDTDSingle.h"
#include "CFDTDUtility.h"
#include "Modeller_Make.h"
#include "Modeller_Query.h"
#include "SceneNumbers.h"
#include "materials/CFDTDMaterial.h"

namespace {

constexpr double kThin = 1e-5;

void printLine(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// A whole number of degrees from a decimal attribute, truncated toward
// zero and kept inside 32 bits.
int32_t truncatedDegrees(const QDomElement& element, const char* name)
{
    const double value = std::trunc(SceneNumbers::number(element, name));
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

void readBound(const QDomElement& element, ExpressionValue& bound)
{
    bound.setStoredValue(SceneNumbers::number(element, "value"));
    bound.setUnit(SceneNumbers::wholeNumber(element, "unit"));
}

// A text file opened for writing, its lines ended with "\n".
class TextFile {
public:
    explicit TextFile(const QString& path) : m_file(path)
    {
        if (m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            m_stream.setDevice(&m_file);
    }
    bool isOpen() const { return m_file.isOpen(); }
    QTextStream& out() { return m_stream; }
    // Flushes and closes; false when anything could not be written.
    bool close()
    {
        if (!m_file.isOpen())
            return false;
        m_stream.flush();
        const bool ok = m_stream.status() == QTextStream::Ok && m_file.error() == QFileDevice::NoError;
        m_file.close();
        return ok && m_file.error() == QFileDevice::NoError;
    }
    QString reason() const { return m_file.errorString(); }

private:
    QFile m_file;
    QTextStream m_stream;
};

bool cannotWrite(const QString& path, const QString& reason)
{
    printLine(QStringLiteral("Cannot write the FSS file %1: %2.").arg(path, reason));
    return false;
}

// The bound in the length unit index `unit` (NaN for a unit outside the
// table).
double boundIn(const ExpressionValue& bound, int32_t unit)
{
    return CFDTDUtility::convertUnit(bound.storedValue(), g_lengthUnitScale, bound.unit(), unit);
}

} // namespace

CFDTDFSS::CFDTDFSS()
    : CFDTDObject(QString()), m_xMin(g_projectLengthUnit, g_lengthUnitScale),
      m_xMax(g_projectLengthUnit, g_lengthUnitScale), m_yMin(g_projectLengthUnit, g_lengthUnitScale),
      m_yMax(g_projectLengthUnit, g_lengthUnitScale)
{
}

CFDTDFSS::~CFDTDFSS() = default;

void CFDTDFSS::vary(double& start, double& end, double& step) const
{
    start = m_varyStart;
    end = m_varyEnd;
    step = m_varyStep;
}

void CFDTDFSS::readXml(const QDomElement& element)
{
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("Excited")) {
            m_excitedMode = SceneNumbers::wholeNumber(child, "mode");
        } else if (tag == QLatin1String("Scan")) {
            m_scanMode = SceneNumbers::wholeNumber(child, "mode");
            m_fix1 = SceneNumbers::number(child, "fix1");
            m_fix2 = SceneNumbers::number(child, "fix2");
            for (QDomElement v = child.firstChildElement(QStringLiteral("Vary")); !v.isNull();
                 v = v.nextSiblingElement(QStringLiteral("Vary"))) {
                m_varyStart = SceneNumbers::number(v, "start");
                m_varyEnd = SceneNumbers::number(v, "end");
                m_varyStep = SceneNumbers::number(v, "step");
            }
        } else if (tag == QLatin1String("GND")) {
            m_groundEnabled = SceneNumbers::wholeNumber(child, "enabled");
        } else if (tag == QLatin1String("Dimemsion")) {
            m_skewAngle = truncatedDegrees(child, "skewAngle");
            for (QDomElement axis = child.firstChildElement(); !axis.isNull(); axis = axis.nextSiblingElement()) {
                const bool x = axis.tagName() == QLatin1String("X");
                if (!x && axis.tagName() != QLatin1String("Y"))
                    continue;
                (x ? m_xSampling : m_ySampling) = SceneNumbers::wholeNumber(axis, "sampling");
                for (QDomElement b = axis.firstChildElement(); !b.isNull(); b = b.nextSiblingElement()) {
                    if (b.tagName() == QLatin1String("Min"))
                        readBound(b, x ? m_xMin : m_yMin);
                    else if (b.tagName() == QLatin1String("Max"))
                        readBound(b, x ? m_xMax : m_yMax);
                }
            }
        }
    }
}

void CFDTDFSS::collectLayers()
{
    m_layers.clear();
    if (!m_models)
        return;
    for (int i = 0; i < m_models->count(); ++i) {
        auto* single = dynamic_cast<CFDTDSingle*>(m_models->at(i));
        if (!single || single->accessory() || single->lumpedElement())
            continue;
        if (!single->material() && !single->isPec())
            continue;
        if (!single->hasBody())
            continue;
        Modeller::Box3 box;
        if (!Modeller::tightBox(single->body(), box) || box.empty)
            continue;
        FSSLayer layer;
        layer.bottom = box.low.z;
        layer.top = box.high.z;
        layer.model = single;
        m_layers.push_back(layer);
    }
    // By bottom, then top: a strict ordering.
    std::stable_sort(m_layers.begin(), m_layers.end(), [](const FSSLayer& a, const FSSLayer& b) {
        if (a.bottom != b.bottom)
            return a.bottom < b.bottom;
        return a.top < b.top;
    });
}

bool CFDTDFSS::validate(QStringList& texts)
{
    collectLayers();
    bool failed = false;
    // Settings the files cannot be written from.
    const struct {
        const char* name;
        const ExpressionValue& bound;
    } bounds[] = {{"X Min", m_xMin}, {"X Max", m_xMax}, {"Y Min", m_yMin}, {"Y Max", m_yMax}};
    for (const auto& b : bounds) {
        if (!CFDTDUtility::isLengthUnit(b.bound.unit())) {
            texts.append(QStringLiteral("%1 : length unit index %2 does not exist.")
                             .arg(QLatin1String(b.name))
                             .arg(b.bound.unit()));
            failed = true;
        }
    }
    for (const auto& s : {std::make_pair("X", m_xSampling), std::make_pair("Y", m_ySampling)}) {
        if (s.second < 1 || s.second > kMaxSampling) {
            texts.append(QStringLiteral("%1 sampling %2 is not between 1 and %3.")
                             .arg(QLatin1String(s.first))
                             .arg(s.second)
                             .arg(kMaxSampling));
            failed = true;
        }
    }

    bool neighbours = false;
    for (std::size_t k = 0; k + 1 < m_layers.size(); ++k) {
        const FSSLayer& a = m_layers[k];
        const FSSLayer& b = m_layers[k + 1];
        if (a.top > b.bottom + kThin) {
            texts.append(a.model->name() + QStringLiteral(" conflicts with ") + b.model->name());
            neighbours = true;
        } else if (a.top + kThin < b.bottom) {
            texts.append(QStringLiteral("Gap between ") + a.model->name() + QStringLiteral(" and ") + b.model->name());
            neighbours = true;
        }
    }
    bool invalidMaterial = false;
    if (neighbours) {
        failed = true;
    } else {
        for (std::size_t k = 0; k < m_layers.size(); ++k) {
            FSSLayer& layer = m_layers[k];
            layer.isSheet = layer.top - layer.bottom <= kThin ? 1 : 0;
            if (k == 0) {
                layer.index = 0;
                continue;
            }
            const FSSLayer& before = m_layers[k - 1];
            layer.index = layer.isSheet == before.isSheet && layer.bottom - before.bottom <= kThin ? before.index
                                                                                                 : before.index + 1;
        }
        for (const FSSLayer& layer : m_layers) {
            QString text = QStringLiteral("Layer %1 : ").arg(layer.index) + QStringLiteral("; ") + layer.model->name()
                + QStringLiteral("; ") + (layer.isSheet ? QStringLiteral("FSS") : QStringLiteral("Dielectric"));
            if (!layer.isSheet) {
                // Loss-tangent materials are not read by this builder yet:
                // every slab material is an ordinary one.
                const CFDTDMaterial* material = layer.model->material();
                const double sigma = material ? material->sigma().x : std::nan("");
                if (!material || sigma != 0.0) {
                    text += QStringLiteral(" ---- invalid material");
                    invalidMaterial = true;
                    failed = true;
                }
            }
            texts.append(text);
        }
        if (m_layers.empty()) {
            texts.append(QStringLiteral("No layer body."));
            failed = true;
        } else if (m_layers.front().isSheet) {
            texts.append(QStringLiteral("The first layer must be dielectric."));
            failed = true;
        }
    }
    if (!failed) {
        texts.append(QString());
        texts.append(QStringLiteral("Succeed."));
        return true;
    }
    texts.append(QString());
    texts.append(QStringLiteral("Fail."));
    if (invalidMaterial)
        texts.append(QStringLiteral("All of the dielectrical materials should be defined as Regular(Freq.)."));
    return false;
}

bool CFDTDFSS::writeLayerFile(const QString& path, const std::vector<CFDTDSingle*>& sheets) const
{
    TextFile file(path);
    if (!file.isOpen())
        return false;
    QTextStream& out = file.out();
    const int32_t unit = g_projectLengthUnit;
    const double x0 = boundIn(m_xMin, unit), x1 = boundIn(m_xMax, unit);
    const double y0 = boundIn(m_yMin, unit), y1 = boundIn(m_yMax, unit);
    const double dx = (x1 - x0) / m_xSampling, dy = (y1 - y0) / m_ySampling;
    std::vector<Modeller::Box3> boxes(sheets.size());
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        if (!sheets[k]->hasBody() || !Modeller::tightBox(sheets[k]->body(), boxes[k]))
            boxes[k] = Modeller::Box3();
    }
    for (int32_t i = 0; i < m_ySampling; ++i) {
        const double y = y1 - i * dy - dy / 2;
        for (int32_t j = 0; j < m_xSampling; ++j) {
            const double x = x0 + j * dx + dx / 2;
            const char* token = "0 ";
            for (std::size_t k = 0; k < sheets.size(); ++k) {
                if (boxes[k].empty)
                    continue;
                // A failed query counts as no touch.
                Modeller::Edge probe;
                bool touch = false;
                if (!Modeller::makeEdgeLine(Modeller::Vec3(x, y, boxes[k].low.z - 1),
                                            Modeller::Vec3(x, y, boxes[k].high.z + 1), probe) ||
                    !Modeller::edgeMeets(probe, sheets[k]->body(), touch) || !touch)
                    continue;
                token = sheets[k]->isPec() ? "1 " : "0 ";
                break;
            }
            out << token;
        }
        out << "\n";
    }
    return file.close();
}

bool CFDTDFSS::writeIp1(const QString& path)
{
    TextFile file(path);
    if (!file.isOpen())
        return cannotWrite(path, file.reason());
    QTextStream& out = file.out();
    const QString name = QFileInfo(QFileInfo(path).path()).fileName();
    out << m_excitedMode << "\n" << m_scanMode << "\n";
    const auto varyLine = [&] { out << m_varyStart << "\t" << m_varyEnd << "\t" << m_varyStep << "\n"; };
    if (m_scanMode == 1) {
        varyLine();
        out << m_fix1 << "\t" << m_fix2 << "\n";
    } else if (m_scanMode == 2) {
        out << m_fix2 << "\n";
        varyLine();
        out << m_fix1 << "\n";
    } else {
        out << m_fix2 << "\n" << m_fix1 << "\n";
        varyLine();
    }
    out << m_groundEnabled << "\n";
    // Groups of equal layer number.
    int sheetLayers = 0, slabLayers = 0;
    for (std::size_t k = 0; k < m_layers.size(); ++k) {
        if (k == 0 || m_layers[k].index != m_layers[k - 1].index)
            ++(m_layers[k].isSheet ? sheetLayers : slabLayers);
    }
    out << sheetLayers << "\n" << slabLayers + 1 << "\n" << "0\n" << "1 0 1 0 0.0001\n";

    // From the top layer down: a group's block is written at its first
    // record, which the downward walk meets last.
    const QString folder = QFileInfo(path).path();
    std::vector<CFDTDSingle*> sheets;
    int raster = 0;
    for (std::size_t k = m_layers.size(); k-- > 0;) {
        const FSSLayer& layer = m_layers[k];
        if (layer.isSheet)
            sheets.push_back(layer.model);
        if (k != 0 && layer.index == m_layers[k - 1].index)
            continue;
        if (layer.isSheet) {
            const QString rasterName = QStringLiteral("fss_layer%1.dat").arg(raster);
            out << "1\n" << "10e20\n" << rasterName << "\n";
            const QString rasterPath = folder + QLatin1Char('/') + rasterName;
            if (!writeLayerFile(rasterPath, sheets))
                return cannotWrite(rasterPath, QStringLiteral("it cannot be opened or written"));
            sheets.clear();
            ++raster;
        } else {
            const CFDTDMaterial* material = layer.model->material();
            Modeller::Box3 box;
            if (!material || !Modeller::tightBox(layer.model->body(), box) || box.empty)
                return cannotWrite(path, QStringLiteral("the slab %1 has no material or body").arg(layer.model->name()));
            const double thickness = CFDTDUtility::fromProjectUnit(box.high.z - box.low.z, 4);
            out << "0\n"
                << material->epsilon().x << " " << material->sigma().x << " " << material->mu().x << " "
                << material->magneticSigma().x << " " << thickness << "\n";
        }
    }
    out << boundIn(m_xMax, 4) - boundIn(m_xMin, 4) << "\t" << boundIn(m_yMax, 4) - boundIn(m_yMin, 4) << "\n";
    out << m_xSampling << "\t" << m_ySampling << "\n";
    out << name << "\n";
    if (m_skewAngle < 0.1)
        m_skewAngle = 0;
    out << m_skewAngle << "\n";
    if (!file.close())
        return cannotWrite(path, file.reason());
    return true;
}

bool CFDTDFSS::generate(const QString& folder)
{
    QStringList scratch;
    if (!validate(scratch))
        return false;
    QDir().mkdir(folder);
    const QString name = QFileInfo(folder).fileName();
    if (name.isEmpty())
        return false;
    const QString nameText = folder + QLatin1Char('/') + name + QLatin1Char('/');
    const auto writeProjectName = [&](const QString& path) {
        TextFile file(path);
        if (!file.isOpen())
            return cannotWrite(path, file.reason());
        file.out() << nameText << "\n" << nameText << "\n" << name << ".iff\n" << name << ".ip1\n" << "CENTIMETER\n";
        if (!file.close())
            return cannotWrite(path, file.reason());
        return true;
    };
    if (!writeProjectName(folder + QStringLiteral("/projectname.txt")))
        return false;
    const QString inner = folder + QLatin1Char('/') + name;
    QDir().mkdir(inner);
    if (!writeProjectName(inner + QStringLiteral("/projectname.txt")))
        return false;
    return writeIp1(inner + QLatin1Char('/') + name + QStringLiteral(".ip1"));
}
