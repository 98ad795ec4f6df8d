#include "CFDTDPCFSetting.h"

#include <QDomElement>

#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"
#include "frame/SceneReading.h"

namespace {

constexpr int32_t kGigahertz = 3;
constexpr int32_t kNanoseconds = 1;

// The number and unit of a value element; its expression text stays empty.
void readNumberAndUnit(const QDomElement& element, ExpressionValue& value)
{
    value.setStoredValue(SceneNumbers::number(element, "value"));
    value.setUnit(SceneNumbers::wholeNumber(element, "unit"));
}

} // namespace

CFDTDPCFSetting::CFDTDPCFSetting()
    : CFDTDObject(QStringLiteral("PCFSetting")),
      m_bandWidthMin(kGigahertz, g_frequencyUnitScale),
      m_bandWidthMax(kGigahertz, g_frequencyUnitScale),
      m_propagationTime(kNanoseconds, g_timeUnitScale)
{
    reset();
}

CFDTDPCFSetting::CFDTDPCFSetting(const CFDTDPCFSetting& other)
    : CFDTDObject(QString()),
      m_timeStepEnabled(other.m_timeStepEnabled),
      m_convergenceEnabled(other.m_convergenceEnabled),
      m_timeStepCount(other.m_timeStepCount),
      m_timeStepFactorEnabled(other.m_timeStepFactorEnabled),
      m_timeStepFactor(other.m_timeStepFactor),
      m_freqListUnit(other.m_freqListUnit),
      m_freqList(other.m_freqList),
      m_checkInterval(other.m_checkInterval),
      m_checkAccuracy(other.m_checkAccuracy),
      m_reservedFlag(other.m_reservedFlag),
      m_magneticMaterialEnabled(other.m_magneticMaterialEnabled),
      m_fineMeshEnabled(other.m_fineMeshEnabled),
      m_pcfName(other.m_pcfName),
      m_bandWidthMin(other.m_bandWidthMin),
      m_bandWidthMax(other.m_bandWidthMax),
      m_wfunEnabled(other.m_wfunEnabled != 0 ? 1 : 0),
      m_propagationTimes(other.m_propagationTimes),
      m_propagationTime(other.m_propagationTime),
      m_terminationType(other.m_terminationType),
      m_powercheck(other.m_powercheck),
      m_majorcheck(other.m_majorcheck),
      m_timeStepLine(other.m_timeStepLine),
      m_convergenceLine(other.m_convergenceLine),
      m_timeStepFactorLine(other.m_timeStepFactorLine),
      m_commandLineCount(other.m_commandLineCount)
{
}

CFDTDPCFSetting::~CFDTDPCFSetting() = default;

void CFDTDPCFSetting::reset()
{
    m_timeStepEnabled = false;
    m_convergenceEnabled = true;
    m_timeStepCount = -1;
    m_timeStepFactorEnabled = false;
    m_timeStepFactor = 0.995;
    m_freqListUnit = kGigahertz;
    m_freqList.clear();
    m_checkInterval = 200;
    m_checkAccuracy = -30.0;
    m_reservedFlag = true;
    m_magneticMaterialEnabled = false;
    m_fineMeshEnabled = false;
    m_pcfName.clear();
    m_bandWidthMin = ExpressionValue(kGigahertz, g_frequencyUnitScale);
    m_bandWidthMax = ExpressionValue(kGigahertz, g_frequencyUnitScale);
    m_wfunEnabled = 0;
    m_propagationTimes = 10;
    m_propagationTime = ExpressionValue(kNanoseconds, g_timeUnitScale);
    m_terminationType = 0;
    m_powercheck = false;
    m_majorcheck = false;
}

void CFDTDPCFSetting::readXml(const QDomElement& element)
{
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("PCFName")) {
            SceneReading::take(child);
            m_pcfName = SceneReading::attribute(child, QStringLiteral("value"));
        } else if (tag == QLatin1String("TimeStep")) {
            m_timeStepLine = child.lineNumber();
            m_timeStepEnabled = SceneNumbers::flag(child, "enabled");
            m_timeStepCount = SceneNumbers::wholeNumber(child, "value");
        } else if (tag == QLatin1String("Convergence")) {
            m_convergenceLine = child.lineNumber();
            m_convergenceEnabled = SceneNumbers::flag(child, "enabled");
            m_checkInterval = SceneNumbers::wholeNumber(child, "checkInterval");
            m_checkAccuracy = SceneNumbers::number(child, "checkAccuracy");
            m_powercheck = SceneNumbers::flag(child, "powercheck");
            m_majorcheck = SceneNumbers::flag(child, "majorcheck");
            for (QDomElement list = child.firstChildElement(QStringLiteral("FreqList")); !list.isNull();
                 list = list.nextSiblingElement(QStringLiteral("FreqList"))) {
                m_freqList.clear();
                m_freqListUnit = SceneNumbers::wholeNumber(list, "unit");
                for (QDomElement freq = list.firstChildElement(QStringLiteral("Freq")); !freq.isNull();
                     freq = freq.nextSiblingElement(QStringLiteral("Freq")))
                    m_freqList.push_back(SceneNumbers::number(freq, "value"));
            }
        } else if (tag == QLatin1String("TimeStepFactor")) {
            m_timeStepFactorLine = child.lineNumber();
            m_timeStepFactorEnabled = SceneNumbers::flag(child, "enabled");
            m_timeStepFactor = SceneNumbers::number(child, "value");
        } else if (tag == QLatin1String("FineMesh")) {
            m_fineMeshEnabled = SceneNumbers::flag(child, "enabled");
        } else if (tag == QLatin1String("MagneticMaterial")) {
            m_magneticMaterialEnabled = SceneNumbers::flag(child, "enabled");
        } else if (tag == QLatin1String("BandWidth")) {
            for (QDomElement end = child.firstChildElement(); !end.isNull(); end = end.nextSiblingElement()) {
                if (end.tagName() == QLatin1String("Min"))
                    readNumberAndUnit(end, m_bandWidthMin);
                else if (end.tagName() == QLatin1String("Max"))
                    readNumberAndUnit(end, m_bandWidthMax);
            }
        } else if (tag == QLatin1String("TimeStepExtension")) {
            m_wfunEnabled = SceneNumbers::wholeNumber(child, "wfunEnabled");
            m_propagationTimes = SceneNumbers::wholeNumber(child, "propagationTimes");
            m_terminationType = SceneNumbers::wholeNumber(child, "terminationType");
            for (QDomElement time = child.firstChildElement(QStringLiteral("PropagationTime")); !time.isNull();
                 time = time.nextSiblingElement(QStringLiteral("PropagationTime")))
                readNumberAndUnit(time, m_propagationTime);
        }
    }
}

void CFDTDPCFSetting::bandWidth(ExpressionValue& min, ExpressionValue& max) const
{
    min = m_bandWidthMin;
    max = m_bandWidthMax;
}
