/*
 * Moves an accessory's excitation mode, key-point mode and frequency sweep between its members, an
 * XML element and another accessory. readXml and writeXml both run the CFDTDECommon step first, so
 * the common settings and these share one element. The members are listed by hand in readXml,
 * writeXml and copyAccessorySettings, so a new setting must go into all three or it is lost on
 * saving or cloning.
 */
#include "CFDTDSimulationAccessory.h"

#include <QDomDocument>
#include <QDomElement>

#include "frame/SceneNumbers.h"

CFDTDSimulationAccessory::CFDTDSimulationAccessory() = default;

CFDTDSimulationAccessory::~CFDTDSimulationAccessory() = default;

void CFDTDSimulationAccessory::readXml(const QDomElement& element)
{
    CFDTDECommon::readXml(element);
    m_excitedMode = SceneNumbers::wholeNumber(element, "excitedMode");
    m_keyptMode = SceneNumbers::wholeNumber(element, "keyptMode");
    // Without a "Frequency" child the present sweep stays. With several, the last one sets from,
    // to, step and unit, but the nodes come from the last "List" met, which may belong to an
    // earlier "Frequency".
    for (QDomElement frequency = element.firstChildElement(QStringLiteral("Frequency")); !frequency.isNull();
         frequency = frequency.nextSiblingElement(QStringLiteral("Frequency"))) {
        m_from = SceneNumbers::number(frequency, "from");
        m_to = SceneNumbers::number(frequency, "to");
        m_step = SceneNumbers::number(frequency, "step");
        m_unit = SceneNumbers::wholeNumber(frequency, "unit");
        for (QDomElement list = frequency.firstChildElement(QStringLiteral("List")); !list.isNull();
             list = list.nextSiblingElement(QStringLiteral("List"))) {
            // Clearing per "List" keeps two lists from being joined, and lets an empty one remove
            // the nodes held before.
            m_nodes.clear();
            for (QDomElement node = list.firstChildElement(QStringLiteral("Node")); !node.isNull();
                 node = node.nextSiblingElement(QStringLiteral("Node")))
                m_nodes.push_back(SceneNumbers::number(node, "value"));
        }
    }
}

QDomElement CFDTDSimulationAccessory::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDECommon::writeXml(document);
    // Renaming the base element instead of wrapping it keeps the common attributes and children on
    // the element that readXml hands to the base class.
    element.setTagName(QStringLiteral("SimulationAccessory"));
    element.setAttribute(QStringLiteral("excitedMode"), m_excitedMode);
    element.setAttribute(QStringLiteral("keyptMode"), m_keyptMode);
    QDomElement frequency = document.createElement(QStringLiteral("Frequency"));
    frequency.setAttribute(QStringLiteral("from"), SceneNumbers::numberText(m_from));
    frequency.setAttribute(QStringLiteral("to"), SceneNumbers::numberText(m_to));
    frequency.setAttribute(QStringLiteral("step"), SceneNumbers::numberText(m_step));
    frequency.setAttribute(QStringLiteral("unit"), m_unit);
    QDomElement list = document.createElement(QStringLiteral("List"));
    for (double v : m_nodes) {
        QDomElement node = document.createElement(QStringLiteral("Node"));
        node.setAttribute(QStringLiteral("value"), SceneNumbers::numberText(v));
        list.appendChild(node);
    }
    frequency.appendChild(list);
    element.appendChild(frequency);
    return element;
}

void CFDTDSimulationAccessory::frequencySetting(double& from, double& to, double& step, int32_t& unit) const
{
    from = m_from;
    to = m_to;
    step = m_step;
    unit = m_unit;
}

void CFDTDSimulationAccessory::copyAccessorySettings(CFDTDSimulationAccessory& target) const
{
    copyCommonSettings(target);
    target.m_excitedMode = m_excitedMode;
    target.m_from = m_from;
    target.m_to = m_to;
    target.m_step = m_step;
    target.m_unit = m_unit;
    target.m_nodes = m_nodes;
    target.m_keyptMode = m_keyptMode;
}
