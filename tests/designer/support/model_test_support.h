/*
 * Builds operation and model elements as text, turns them into linked objects and measures the
 * resulting bodies. Project::load reads the models first, then the operations, links the
 * operations to systems and models, and at last links the models to their history. Systems
 * therefore have to be added through addSystem before load. While a Project lives it replaces the
 * global length unit and parameter values, which the tests share. The measuring functions at the
 * end record a test failure when the geometry call does not succeed.
 */
#pragma once
// A small project for the model and operation tests: models and operations
// read from XML text, linked as the driver links them, and built.

#include <QDomDocument>
#include <QDomElement>
#include <QMap>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "frame/CFDTDGroup.h"
#include "frame/CFDTDModel.h"
#include "frame/CFDTDModelList.h"
#include "frame/CFDTDObjectList.h"
#include "operations/CFDTDOperationList.h"
#include "operations/CFDTDRelativeCS.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "Modeller_Geometry.h"
#include "Modeller_Query.h"

namespace ModelTest {

// Seventeen significant digits are enough for any double to come back unchanged from its text, so
// 0.1 is written as 0.10000000000000001.
inline QString num(double v) { return QString::number(v, 'g', 17); }

// A point element in millimetres.
inline QString point(const QString& tag, double x, double y, double z, int unit = 3)
{
    // The first arg call fills places 1 to 4; the second fills every %5, so all three axes share
    // one unit.
    return QStringLiteral("<%1 x=\"%2\" ux=\"%5\" y=\"%3\" uy=\"%5\" z=\"%4\" uz=\"%5\"/>")
        .arg(tag, num(x), num(y), num(z))
        .arg(unit);
}

inline QString value(const QString& tag, double v, int unit = 3)
{
    return QStringLiteral("<%1 value=\"%2\" unit=\"%3\"/>").arg(tag, num(v)).arg(unit);
}

// An "Operation" element: tag, id, source ids, target ids, extra attributes
// and children.
inline QString operation(const QString& tag, int id, const std::vector<int>& sources,
                         const std::vector<int>& targets, const QString& attributes = QString(),
                         const QString& children = QString(), int relativeCS = -1)
{
    QString s = QStringLiteral("<Sources>");
    for (int m : sources)
        s += QStringLiteral("<Source id=\"%1\"/>").arg(m);
    // An empty list still writes its element, so Sources and Targets are both present in every
    // operation.
    s += QStringLiteral("</Sources><Targets>");
    for (int m : targets)
        s += QStringLiteral("<Target id=\"%1\"/>").arg(m);
    s += QStringLiteral("</Targets>");
    // The kind of operation goes into the name attribute, while the element is called Operation
    // for all kinds. The attributes and children come in the last arg call together, so percent
    // marks in them are not taken for places.
    return QStringLiteral("<Operation name=\"%1\" id=\"%2\" relativeCS=\"%3\" %4>%5%6</Operation>")
        .arg(tag)
        .arg(id)
        .arg(relativeCS)
        .arg(attributes, s, children);
}

// A cuboid primitive from corner to corner + size (mm).
inline QString cuboid(int id, int model, double x, double y, double z, double w, double d, double h,
                      int relativeCS = -1)
{
    // The model's id goes into the source list and the target list stays empty; the sizes and the
    // corner are children, not attributes.
    return operation(QStringLiteral("CreateCuboid"), id, {model}, {}, QString(),
                     value(QStringLiteral("Width"), w) + value(QStringLiteral("Depth"), d) +
                         value(QStringLiteral("Height"), h) + point(QStringLiteral("RefPoint"), x, y, z),
                     relativeCS);
}

// Takes no coordinate system, so operation writes its default of -1.
inline QString sphere(int id, int model, double x, double y, double z, double r)
{
    return operation(QStringLiteral("CreateSphere"), id, {model}, {}, QString(),
                     value(QStringLiteral("Radius"), r) + point(QStringLiteral("Center"), x, y, z));
}

// A "Single" or "Group" element with its history.
inline QString model(const QString& kind, int id, const QString& name, const std::vector<int>& history,
                     const QString& extra = QString())
{
    // Holds references by id in the order of the history; the operations themselves are defined in
    // the second text given to load.
    QString ops = QStringLiteral("<Operations>");
    for (int op : history)
        ops += QStringLiteral("<Operation id=\"%1\"/>").arg(op);
    ops += QStringLiteral("</Operations>");
    return QStringLiteral("<%1 name=\"%2\" id=\"%3\">%4%5</%1>").arg(kind, name).arg(id).arg(extra, ops);
}

// Models, operations and coordinate systems of one test, in millimetres.
class Project {
public:
    // Clears the parameters so that values from another test cannot enter an expression. If two
    // projects are alive at once, they must end in reverse order, or the older values are not the
    // ones left in place.
    Project()
    {
        m_savedUnit = g_projectLengthUnit;
        m_savedParameters = g_parameterValues;
        g_projectLengthUnit = 3;
        g_parameterValues.clear();
    }
    // Clears the models while the operations still exist. By member order alone the operations
    // would be destroyed first, then the systems and the models.
    ~Project()
    {
        models.clear(true);
        systems.clear(true);
        g_projectLengthUnit = m_savedUnit;
        g_parameterValues = m_savedParameters;
    }

    // A system with the global axes and the given origin (mm), under id.
    CFDTDRelativeCS* addSystem(int id, double x, double y, double z)
    {
        auto system = std::make_unique<CFDTDRelativeCS>(QStringLiteral("cs"));
        ExpressionPoint origin;
        origin.x = x;
        origin.y = y;
        origin.z = z;
        origin.ux = origin.uy = origin.uz = 3;
        system->setOrigin(origin);
        system->setId(id);
        // Taken before the move, which leaves system empty. The list owns the object, so the
        // caller must not delete it.
        CFDTDRelativeCS* raw = system.get();
        systems.appendOwned(std::move(system));
        return raw;
    }

    // Reads "<Models>..." and "<Operations>..." texts, links and builds.
    void load(const QString& modelsXml, const QString& operationsXml, bool buildAll = true)
    {
        // A failed ASSERT leaves load but not the test that called it, so the caller goes on with
        // an incomplete project.
        ASSERT_TRUE(m_models.setContent(QStringLiteral("<Models>") + modelsXml + QStringLiteral("</Models>")));
        ASSERT_TRUE(m_operations.setContent(QStringLiteral("<Operations>") + operationsXml +
                                            QStringLiteral("</Operations>")));
        for (QDomElement e = m_models.documentElement().firstChildElement(); !e.isNull();
             e = e.nextSiblingElement()) {
            std::unique_ptr<CFDTDModel> m;
            if (e.tagName() == QLatin1String("Single"))
                m = std::make_unique<CFDTDSingle>(QStringLiteral("temp"));
            else if (e.tagName() == QLatin1String("Group"))
                m = std::make_unique<CFDTDGroup>(QStringLiteral("temp"));
            else
                continue;
            m->readXml(e);
            models.appendOwned(std::move(m));
        }
        operations.readXml(m_operations.documentElement());
        // Passes through the same elements a second time, because links by id need the models and
        // operations to exist already.
        operations.resolveLinks(m_operations.documentElement(), &systems, &models);
        // Pairs the nth element with the nth model, which holds when the list was empty before
        // load and modelsXml contains Single and Group elements alone.
        int i = 0;
        for (QDomElement e = m_models.documentElement().firstChildElement(); !e.isNull();
             e = e.nextSiblingElement(), ++i)
            modelAt(i)->readOperationLinks(e, operations);
        // Without buildAll the models are linked but not built, so a test can do that step itself.
        if (buildAll) {
            for (int k = 0; k < models.count(); ++k) {
                if (auto* s = dynamic_cast<CFDTDSingle*>(modelAt(k)))
                    s->releaseBody();
                modelAt(k)->build();
            }
        }
    }

    // Goes by position in the list, whereas single and group go by id.
    CFDTDModel* modelAt(int i) { return dynamic_cast<CFDTDModel*>(models.at(i)); }
    // Gives null when the id belongs to a group, as group does for a single, so a test must use
    // the getter that fits the element.
    CFDTDSingle* single(int id) { return dynamic_cast<CFDTDSingle*>(models.findById(id)); }
    CFDTDGroup* group(int id) { return dynamic_cast<CFDTDGroup*>(models.findById(id)); }

    CFDTDModelList models;
    CFDTDObjectList systems;
    CFDTDOperationList operations;

private:
    QDomDocument m_models;
    QDomDocument m_operations;
    int32_t m_savedUnit = 3;
    QMap<QString, double> m_savedParameters;
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; the result after a
// failed call is therefore still used by the caller's own checks.
inline double volume(const Modeller::Body& body)
{
    double v = 0.0;
    EXPECT_TRUE(Modeller::volumeOf(body, v).ok());
    return v;
}

inline Modeller::Box3 box(const Modeller::Body& body)
{
    Modeller::Box3 b;
    EXPECT_TRUE(Modeller::tightBox(body, b).ok());
    return b;
}

// The tolerance is absolute and applies to each axis on its own, not to the distance between the
// points.
inline void expectNear(const Modeller::Vec3& a, const Modeller::Vec3& b, double tol = 1e-6)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace ModelTest
