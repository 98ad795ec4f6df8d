#include "CFDTDRelativeCSList.h"

#include <QDomDocument>
#include <QDomElement>
#include <QLocale>
#include <QSet>

#include <cstdio>
#include <memory>
#include <vector>

#include "CFDTDRelativeCS.h"
#include "frame/SceneNumbers.h"
#include "frame/SceneReading.h"

namespace {

const QString kCoordinate = QStringLiteral("Coordinate");

// A missing child keeps the value the system was constructed with.
ExpressionPoint readPoint(const QDomElement& element, const QString& tag, const ExpressionPoint& fallback)
{
    const QDomElement child = element.firstChildElement(tag);
    if (child.isNull())
        return fallback;
    ExpressionPoint p;
    p.origin = QStringLiteral("element %1 (line %2)").arg(tag).arg(child.lineNumber());
    p.x = SceneNumbers::number(child, "x");
    p.ux = SceneNumbers::wholeNumber(child, "ux");
    p.y = SceneNumbers::number(child, "y");
    p.uy = SceneNumbers::wholeNumber(child, "uy");
    p.z = SceneNumbers::number(child, "z");
    p.uz = SceneNumbers::wholeNumber(child, "uz");
    return p; // the file carries no expression texts
}

QString describe(const CFDTDRelativeCS* cs)
{
    return QStringLiteral("\"%1\" (id %2)").arg(cs->name()).arg(cs->id());
}

void writePoint(QDomDocument& document, QDomElement& parent, const QString& tag, const ExpressionPoint& p)
{
    QDomElement e = document.createElement(tag);
    e.setAttribute(QStringLiteral("x"), QString::number(p.x, 'g', QLocale::FloatingPointShortest));
    e.setAttribute(QStringLiteral("ux"), p.ux);
    e.setAttribute(QStringLiteral("y"), QString::number(p.y, 'g', QLocale::FloatingPointShortest));
    e.setAttribute(QStringLiteral("uy"), p.uy);
    e.setAttribute(QStringLiteral("z"), QString::number(p.z, 'g', QLocale::FloatingPointShortest));
    e.setAttribute(QStringLiteral("uz"), p.uz);
    parent.appendChild(e);
}

} // namespace

CFDTDRelativeCSList::CFDTDRelativeCSList() = default;

CFDTDRelativeCSList::~CFDTDRelativeCSList() = default;

void CFDTDRelativeCSList::warn(const QString& text)
{
    m_warnings.append(text);
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

CFDTDRelativeCS* CFDTDRelativeCSList::readXml(const QDomElement& coordinates)
{
    m_warnings.clear();
    clear(false);

    // Pass 1: one system per "Coordinate", in document order.
    std::vector<QDomElement> elements;
    std::vector<CFDTDRelativeCS*> systems;
    for (QDomElement e = coordinates.firstChildElement(kCoordinate); !e.isNull();
         e = e.nextSiblingElement(kCoordinate)) {
        auto cs = std::make_unique<CFDTDRelativeCS>(SceneReading::attribute(e, QStringLiteral("name")));
        cs->setId(SceneNumbers::wholeNumber(e, "id", -1));
        elements.push_back(e);
        systems.push_back(cs.get());
        appendOwned(std::move(cs));
    }
    const int n = static_cast<int>(systems.size());

    // Pass 2: link each system to its reference.
    CFDTDRelativeCS* result = nullptr;
    std::vector<bool> repaired(n, false);
    for (int i = 0; i < n; ++i) {
        CFDTDRelativeCS* cs = systems[i];
        const int32_t ref = SceneNumbers::wholeNumber(elements[i], "reference", -1);
        if (ref < 0) {
            cs->setReference(nullptr);
            result = cs;
            continue;
        }
        CFDTDRelativeCS* parent = dynamic_cast<CFDTDRelativeCS*>(findById(ref));
        if (!parent) {
            warn(QStringLiteral("Coordinate system %1 refers to the unknown coordinate system %2; "
                                "it is placed in the global frame.")
                     .arg(describe(cs))
                     .arg(ref));
            cs->setReference(nullptr);
            repaired[i] = true;
            continue;
        }
        cs->setReference(parent);
    }

    // References that form a cycle: the first system of the cycle in
    // document order loses its link.
    for (int i = 0; i < n; ++i) {
        QSet<const CFDTDRelativeCS*> seen;
        const CFDTDRelativeCS* walk = systems[i];
        while (walk && !seen.contains(walk)) {
            seen.insert(walk);
            walk = walk->reference();
        }
        if (!walk)
            continue; // reaches a root
        // walk lies on a cycle: find its member that comes first.
        int first = n;
        QStringList names;
        const CFDTDRelativeCS* member = walk;
        do {
            for (int k = 0; k < n; ++k) {
                if (systems[k] == member && k < first)
                    first = k;
            }
            names.append(describe(member));
            member = member->reference();
        } while (member != walk);
        warn(QStringLiteral("Coordinate systems %1 refer to each other in a cycle; %2 is placed in the "
                            "global frame.")
                 .arg(names.join(QStringLiteral(", ")))
                 .arg(describe(systems[first])));
        systems[first]->setReference(nullptr);
        repaired[first] = true;
    }
    if (!result) {
        for (int i = n - 1; i >= 0 && !result; --i) {
            if (repaired[i])
                result = systems[i];
        }
    }
    for (int i = 0; i < n; ++i) {
        if (CFDTDRelativeCS* parent = systems[i]->reference())
            parent->children().append(systems[i]);
    }

    // Pass 3: compute parents first.
    std::vector<CFDTDRelativeCS*> order;
    while (static_cast<int>(order.size()) < n) {
        bool progress = false;
        for (int i = 0; i < n; ++i) {
            CFDTDRelativeCS* cs = systems[i];
            if (cs->isComputed())
                continue;
            if (cs->reference() && !cs->reference()->isComputed())
                continue;
            const QDomElement& e = elements[i];
            cs->setOrigin(readPoint(e, QStringLiteral("Origin"), cs->origin()));
            cs->setAxes(readPoint(e, QStringLiteral("AxisX"), cs->axisX()),
                        readPoint(e, QStringLiteral("AxisY"), cs->axisY()));
            cs->setComputed(true);
            order.push_back(cs);
            progress = true;
        }
        if (!progress)
            break; // cannot happen once the links form a forest
    }

    // Pass 4: parents before children.
    clear(false);
    for (CFDTDRelativeCS* cs : order)
        append(cs);
    return result;
}

QDomElement CFDTDRelativeCSList::writeXml(QDomDocument& document) const
{
    QDomElement root = document.createElement(QStringLiteral("Coordinates"));
    for (int i = 0; i < count(); ++i) {
        const auto* cs = dynamic_cast<const CFDTDRelativeCS*>(at(i));
        if (!cs)
            continue;
        QDomElement e = document.createElement(kCoordinate);
        e.setAttribute(QStringLiteral("name"), cs->name());
        e.setAttribute(QStringLiteral("id"), cs->id());
        e.setAttribute(QStringLiteral("reference"), cs->reference() ? cs->reference()->id() : -1);
        writePoint(document, e, QStringLiteral("Origin"), cs->origin());
        writePoint(document, e, QStringLiteral("AxisX"), cs->axisX());
        writePoint(document, e, QStringLiteral("AxisY"), cs->axisY());
        root.appendChild(e);
    }
    return root;
}
