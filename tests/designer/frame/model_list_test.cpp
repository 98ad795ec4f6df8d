/*
 * Feeds small XML fragments through the same read, link and build steps for materials, models and
 * operations, then checks what the model list reports: bounding boxes, refractive index,
 * excitation groups, dispersive and loss-tangent materials, and parameter variants. ListProject
 * holds the four lists and does the loading; VariantProject adds a parameter table with
 * optimisation values on top of it. Both work on the globals g_projectLengthUnit and
 * g_parameterValues, which ListProject saves when constructed and puts back when destroyed. Tests
 * that care about messages capture stdout before loading, because reading is the step being
 * watched, and look at ProjectRefusal afterwards.
 */
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <memory>
#include <vector>

#include "frame/CFDTDModelList.h"
#include "frame/ProjectRefusal.h"
#include "materials/CFDTDMaterial.h"
#include "materials/CFDTDMaterialDebye.h"
#include "materials/CFDTDMaterialFreq.h"
#include "materials/CFDTDMaterialList.h"
#include "frame/ParameterTable.h"
#include "ports/CFDTDExcitationPort.h"
#include "ports/CFDTDLumpedPort.h"
#include "ports/CFDTDOutputPort.h"
#include "ports/CFDTDWavePort.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/lumped/CFDTDCapacitor.h"
#include "settings/lumped/CFDTDInductor.h"
#include "settings/lumped/CFDTDResistor.h"
#include "settings/outputs/CFDTDOutputCurrent.h"
#include "settings/outputs/CFDTDOutputFieldOnArea.h"
#include "settings/outputs/CFDTDOutputFieldOnLine.h"
#include "settings/outputs/CFDTDOutputFieldOnPlane.h"
#include "settings/outputs/CFDTDOutputFieldOnPoint.h"
#include "settings/outputs/CFDTDOutputPoyntingVector.h"
#include "settings/outputs/CFDTDOutputSurface.h"
#include "settings/outputs/CFDTDOutputVoltage.h"
#include "settings/sources/CFDTDExcitationCurrent.h"
#include "settings/sources/CFDTDExcitationPlane.h"
#include "settings/sources/CFDTDExcitationVoltage.h"
#include "support/model_test_support.h"

using namespace ModelTest;

namespace {

// A "Single" element with a material attribute (none when material is
// absent) and its history.
QString single(int id, const QString& name, const std::vector<int>& history, const QString& material,
               const QString& attributes = QString(), const QString& children = QString())
{
    QString ops = QStringLiteral("<Operations>");
    for (int op : history)
        ops += QStringLiteral("<Operation id=\"%1\"/>").arg(op);
    ops += QStringLiteral("</Operations>");
    // A null QString leaves the attribute out altogether, which is a different case from
    // material="-1": without the attribute a model takes the material with file id 0, with -1 it
    // gets none.
    const QString m = material.isNull() ? QString() : QStringLiteral(" material=\"%1\"").arg(material);
    // The two single arg calls use up %1 and %2; the last call fills %3 to %6 in one pass, so a
    // percent sign inside the attributes or children is not taken for a placeholder.
    return QStringLiteral("<Single name=\"%1\" id=\"%2\"%3 %4>%5%6</Single>")
        .arg(name)
        .arg(id)
        .arg(m, attributes, children, ops);
}

// Builds an isotropic material, the same value on all three axes, named after its id: material(7,
// 2) is "m7" with permittivity 2 and permeability 1.
QString material(int id, double epsilon, double mu = 1.0)
{
    return QStringLiteral("<Material name=\"m%1\" id=\"%1\"><Epsilon x=\"%2\" y=\"%2\" z=\"%2\"/>"
                          "<Mu x=\"%3\" y=\"%3\" z=\"%3\"/></Material>")
        .arg(id)
        .arg(epsilon)
        .arg(mu);
}

// Materials, models and operations read and linked as the driver does, and
// every model built.
class ListProject {
public:
    ListProject()
    {
        // Saved before anything is changed. Two fixtures may be alive in one test: the inner one
        // saves what the outer one has set and is destroyed first, so the values unwind in the
        // right order.
        m_savedUnit = g_projectLengthUnit;
        m_savedParameters = g_parameterValues;
        // The same unit number as in the ux, uy, uz and unit attributes of the fragments, so
        // coordinates in the XML show up unscaled in the expected boxes.
        g_projectLengthUnit = 3;
        auto system = std::make_unique<CFDTDRelativeCS>(QStringLiteral("cs"));
        ExpressionPoint origin;
        origin.ux = origin.uy = origin.uz = 3;
        system->setOrigin(origin);
        system->setId(0);
        // Ownership moves into the list here and the local pointer is null afterwards, so origin
        // and id have to be set before this line.
        systems.appendOwned(std::move(system));
        // Called to drop the lines an earlier test may have left, so that a test finds just its
        // own.
        ProjectRefusal::takeLines();
    }
    ~ListProject()
    {
        // The models go while the materials and operations they were linked to still exist, since
        // the other members are destroyed after this body has run.
        models.clear(true);
        systems.clear(true);
        g_projectLengthUnit = m_savedUnit;
        g_parameterValues = m_savedParameters;
        ProjectRefusal::takeLines();
    }

    // Call it once per fixture. The ASSERT macros return from this method and not from the calling
    // test, so after malformed XML the test goes on with lists that are not filled.
    void load(const QString& materialsXml, const QString& modelsXml, const QString& operationsXml)
    {
        QDomDocument m;
        ASSERT_TRUE(bool(m.setContent(QStringLiteral("<Materials>") + materialsXml + QStringLiteral("</Materials>"))));
        materials.readXml(m.documentElement(), true);
        // The materials and the pairs of merged ids are handed over before any model is read. A
        // model that names a merged id can then be led to the material that was kept, for example
        // from 9 to 7.
        models.setMaterialList(&materials);
        models.setMaterialIdPairs(materials.duplicateIds());
        ASSERT_TRUE(bool(m_models.setContent(QStringLiteral("<Models>") + modelsXml + QStringLiteral("</Models>"))));
        ASSERT_TRUE(bool(m_operations.setContent(QStringLiteral("<Operations>") + operationsXml +
                                                 QStringLiteral("</Operations>"))));
        // Operations refer to models and model histories refer to operations, so both lists are
        // filled first and linked afterwards: resolveLinks needs the models, readModelLinks needs
        // the operations.
        models.readXml(m_models.documentElement());
        operations.readXml(m_operations.documentElement());
        operations.resolveLinks(m_operations.documentElement(), &systems, &models);
        models.readModelLinks(m_models.documentElement(), &operations);
        // Building comes last because a body is made from the operations in the model's history,
        // and these are connected by the links above.
        for (int i = 0; i < models.count(); ++i)
            model(i)->build();
    }

    // The result belongs to the list. The cast gives null for an object that is not a model;
    // append does not take such objects in.
    CFDTDModel* model(int i) { return dynamic_cast<CFDTDModel*>(models.at(i)); }

    // Declared before the models, so it is destroyed after them and the material pointers that
    // models hold stay valid for their whole life.
    CFDTDMaterialList materials;
    CFDTDModelList models;
    CFDTDOperationList operations;
    CFDTDObjectList systems;

private:
    QDomDocument m_models;
    QDomDocument m_operations;
    int32_t m_savedUnit = 3;
    QMap<QString, double> m_savedParameters;
};

void expectBox(CFDTDModelList& list, int mode, const Modeller::Vec3& low, const Modeller::Vec3& high,
               double tolerance = 1e-9)
{
    // The corners start inside out, low at 99 and high at -99. A boundingBox call that wrote
    // nothing would therefore fail the comparison, also where zero corners are expected.
    Modeller::Vec3 l(99, 99, 99), h(-99, -99, -99);
    list.boundingBox(l, h, mode);
    expectNear(l, low, tolerance);
    expectNear(h, high, tolerance);
}

} // namespace

TEST(ModelList, AppendGivesEveryModelAFreeName)
{
    struct Case {
        std::vector<const char*> listed;
        const char* name;
        const char* expected;
    };
    // A taken name gets _0, _1 and so on until one is free. The suffix is added to the whole name,
    // so a second "x_0" becomes "x_0_0" and not "x_1", and the order of the listed names does not
    // matter.
    const Case cases[] = {
        {{"a"}, "a", "a_0"},     {{"a", "a_0"}, "a", "a_1"}, {{"a_0", "a"}, "a", "a_1"},
        {{"x_0"}, "x_0", "x_0_0"}, {{}, "a", "a"},           {{"b", "c"}, "a", "a"},
    };
    for (const Case& c : cases) {
        CFDTDModelList list;
        // Owns the listed models; the list merely points to them.
        std::vector<std::unique_ptr<CFDTDSingle>> held;
        for (const char* name : c.listed) {
            held.push_back(std::make_unique<CFDTDSingle>(QLatin1String(name)));
            list.append(held.back().get());
        }
        CFDTDSingle added{QLatin1String(c.name)};
        list.append(&added);
        EXPECT_EQ(added.name(), QLatin1String(c.expected)) << c.name;
        EXPECT_EQ(list.count(), static_cast<int>(c.listed.size()) + 1);
        // Both held and added are destroyed before the list, and added lives on the stack. The
        // list is therefore emptied first, with false so that deletion stays with their owners.
        list.clear(false);
    }
    CFDTDModelList list;
    CFDTDObject notAModel(QStringLiteral("a"));
    // An object that is not a model is dropped without a message, and the count stays 0.
    list.append(&notAModel);
    EXPECT_EQ(list.count(), 0);
}

TEST(ModelList, ReadingKeepsNamesAndFindsMaterialsThroughThePairs)
{
    ListProject p;
    // Materials 7 and 9 have the same values and different names, so the merge goes by the values.
    // Model "d" asks for 9 and must end up with the object of 7; model "e" asks for 5, which no
    // material has.
    p.load(material(7, 2) + material(0, 3) + material(9, 2), // 9 merges into 7
           single(0, "same", {}, "7") + single(1, "same", {}, "-1") + single(2, "c", {}, QString()) +
               single(3, "d", {}, "9") + single(4, "e", {}, "5") +
               QStringLiteral("<Group name=\"g\" id=\"5\" material=\"7\"/><Other/>"),
           QString());
    // Five Single elements and the Group are taken in; the unknown Other element adds nothing.
    // Both models called "same" keep their name, as reading does not rename the way append does.
    ASSERT_EQ(p.models.count(), 6);
    EXPECT_EQ(p.model(0)->name(), QStringLiteral("same"));
    EXPECT_EQ(p.model(1)->name(), QStringLiteral("same"));
    ASSERT_NE(p.model(0)->material(), nullptr);
    EXPECT_EQ(p.model(0)->material()->epsilon().x, 2.0);
    EXPECT_EQ(p.model(1)->material(), nullptr); // -1 names no material
    ASSERT_NE(p.model(2)->material(), nullptr); // no attribute: file id 0
    EXPECT_EQ(p.model(2)->material()->epsilon().x, 3.0);
    // Compares pointers: the two models share one material object, not two equal ones.
    EXPECT_EQ(p.model(3)->material(), p.model(0)->material());
    EXPECT_EQ(p.model(4)->material(), nullptr);
    EXPECT_EQ(p.model(5)->material(), nullptr); // groups get none
    // The argument is the id from the file, not a position in the list: file id 0 is the second
    // material here, the one with permittivity 3.
    EXPECT_EQ(p.models.findMaterial(0), p.model(2)->material());
}

TEST(ModelList, BoundingBoxOfRealBodies)
{
    ListProject p;
    p.load(material(1, 4),
           single(0, "ball", {0}, "1") + single(1, "brick", {1}, "-1"),
           sphere(0, 0, 0, 0, 0, 10) + cuboid(1, 1, 5, 6, 7, 10, 12, 14));
    // The ball reaches from -10 to 10 on each axis. The brick starts at (5, 6, 7) with sizes 10,
    // 12 and 14 and ends at (15, 18, 21), so the low corner comes from the ball and the high
    // corner from the brick.
    expectBox(p.models, 0, Modeller::Vec3(-10, -10, -10), Modeller::Vec3(15, 18, 21));
    // Mode 1: the brick has neither material nor a perfect conductor.
    expectBox(p.models, 1, Modeller::Vec3(-10, -10, -10), Modeller::Vec3(10, 10, 10));
}

TEST(ModelList, ModeOneCountsConductorsAndLumpedElements)
{
    ListProject p;
    // Three unit cubes without material, set apart along x so that the x range tells which of them
    // counted: "wire" at 0 to 1, "load" at 10 to 11, "free" at -50 to -49.
    p.load(QString(),
           single(0, "wire", {0}, "-1", QStringLiteral("pec=\"1\"")) + single(1, "load", {1}, "-1") +
               single(2, "free", {2}, "-1"),
           cuboid(0, 0, 0, 0, 0, 1, 1, 1) + cuboid(1, 1, 10, 0, 0, 1, 1, 1) + cuboid(2, 2, -50, 0, 0, 1, 1, 1));
    // Only the perfect conductor counts so far; the other two have neither material, conductor
    // flag, source nor lumped element.
    expectBox(p.models, 1, Modeller::Vec3(0, 0, 0), Modeller::Vec3(1, 1, 1));
    p.model(1)->setLumpedElement(std::make_unique<CFDTDObject>(QStringLiteral("Resistor")));
    expectBox(p.models, 1, Modeller::Vec3(0, 0, 0), Modeller::Vec3(11, 1, 1));
    // A conductor that carries an accessory (an output, say) does not count.
    p.model(0)->setAccessory(std::make_unique<CFDTDObject>(QStringLiteral("VoltageOutput")));
    expectBox(p.models, 1, Modeller::Vec3(10, 0, 0), Modeller::Vec3(11, 1, 1));
    // Mode 0 takes every built body whatever it carries, so here the range is the full -50 to 11.
    expectBox(p.models, 0, Modeller::Vec3(-50, 0, 0), Modeller::Vec3(11, 1, 1));
    // A source counts, with or without material.
    p.model(2)->setAccessory(std::make_unique<CFDTDExcitationCurrent>());
    expectBox(p.models, 1, Modeller::Vec3(-50, 0, 0), Modeller::Vec3(11, 1, 1));
    // Passing null removes the lumped element, which takes "load" out again.
    p.model(1)->setLumpedElement(nullptr);
    p.model(0)->setAccessory(std::make_unique<CFDTDExcitationVoltage>());
    // The voltage source replaces the plain accessory and brings "wire" back at 0 to 1, while
    // "free" still counts through its current source. Together they give -50 to 1.
    expectBox(p.models, 1, Modeller::Vec3(-50, 0, 0), Modeller::Vec3(1, 1, 1));
}

TEST(ModelList, BoundingBoxCoversCloneCopies)
{
    ListProject p;
    const QString clones = QStringLiteral(
        "<RefPoint x=\"0\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/><Clones>"
        "<Clone><Delta x=\"20\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/></Clone>"
        "<Clone><Delta x=\"40\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/></Clone>"
        "<Clone><Delta x=\"60\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/></Clone></Clones>");
    // The history names the cuboid first and then the clone operation that repeats it. The cube
    // alone would end at x = 2.
    p.load(material(1, 4), single(0, "cube", {0, 1}, "1"),
           cuboid(0, 0, 0, 0, 0, 2, 2, 2) +
               operation(QStringLiteral("SoftClone"), 1, {}, {}, QStringLiteral("axis1=\"0\" axis2=\"1\" axis3=\"2\""),
                         clones, 0));
    // The farthest copy is moved by 60 and is 2 wide, so the box ends at 60 + 2 = 62. Mode 1 gives
    // the same box because the cloned model has a material.
    expectBox(p.models, 0, Modeller::Vec3(0, 0, 0), Modeller::Vec3(62, 2, 2));
    expectBox(p.models, 1, Modeller::Vec3(0, 0, 0), Modeller::Vec3(62, 2, 2));
}

TEST(ModelList, NoBuiltBodyGivesZeroCorners)
{
    ListProject p;
    // An empty history means there is no operation to build a body from, so the model is listed
    // but has nothing to measure.
    p.load(QString(), single(0, "empty", {}, "-1"), QString());
    expectBox(p.models, 0, Modeller::Vec3(0, 0, 0), Modeller::Vec3(0, 0, 0));
    // A list with no models at all behaves the same: the corners are written as zero, not left as
    // they were.
    CFDTDModelList none;
    expectBox(none, 1, Modeller::Vec3(0, 0, 0), Modeller::Vec3(0, 0, 0));
}

TEST(ModelList, RefractiveIndexAndMagneticMaterialTables)
{
    struct Case {
        const char* what;
        double eps[3];
        double mu[3];
        double musigma[3];
        bool pec;
        // Without permeability the expected value is the smallest permittivity itself, with no
        // square root, and at most 1: an axis of 0.5 gives 0.5 and a material of 4 gives 1.
        double withoutMu;
        // With permeability it is the smallest square root of epsilon times mu, again at most 1.
        // For epsilon 2 and mu 0.125 that is sqrt(0.25) = 0.5.
        double withMu;
        // True when permeability differs from 1, or magnetic loss from 0, on all three axes; one
        // or two axes are not enough. A perfect conductor does not count as magnetic, yet its
        // permittivity still enters the index, as the last row shows.
        bool magnetic;
    };
    const Case cases[] = {
        {"dielectric", {4, 4, 4}, {1, 1, 1}, {0, 0, 0}, false, 1.0, 1.0, false},
        {"thin axis", {0.5, 2, 2}, {1, 1, 1}, {0, 0, 0}, false, 0.5, std::sqrt(0.5), false},
        {"low permeability", {2, 2, 2}, {0.125, 1, 1}, {0, 0, 0}, false, 1.0, 0.5, false},
        {"one magnetic axis", {1, 1, 1}, {2, 1, 1}, {0, 0, 0}, false, 1.0, 1.0, false},
        {"magnetic", {1, 1, 1}, {2, 2, 2}, {0, 0, 0}, false, 1.0, 1.0, true},
        {"magnetic loss", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, false, 1.0, 1.0, true},
        {"loss on two axes", {1, 1, 1}, {1, 1, 1}, {1, 1, 0}, false, 1.0, 1.0, false},
        {"magnetic conductor", {0.5, 1, 1}, {2, 2, 2}, {0, 0, 0}, true, 0.5, 1.0, false},
    };
    for (const Case& c : cases) {
        ListProject p;
        p.load(QStringLiteral("<Material name=\"m\" id=\"1\"><Epsilon x=\"%1\" y=\"%2\" z=\"%3\"/>"
                              "<Mu x=\"%4\" y=\"%5\" z=\"%6\"/><Musigma x=\"%7\" y=\"%8\" z=\"%9\"/></Material>")
                   .arg(c.eps[0]).arg(c.eps[1]).arg(c.eps[2])
                   .arg(c.mu[0]).arg(c.mu[1]).arg(c.mu[2])
                   .arg(c.musigma[0]).arg(c.musigma[1]).arg(c.musigma[2]),
               single(0, "body", {0}, "1", c.pec ? QStringLiteral("pec=\"1\"") : QString()),
               cuboid(0, 0, 0, 0, 0, 1, 1, 1));
        EXPECT_DOUBLE_EQ(p.models.minimumRefractiveIndex(false), c.withoutMu) << c.what;
        EXPECT_DOUBLE_EQ(p.models.minimumRefractiveIndex(true), c.withMu) << c.what;
        EXPECT_EQ(p.models.hasMagneticMaterial(), c.magnetic) << c.what;
        // Only material bodies count: an accessory takes the body out.
        p.model(0)->setAccessory(std::make_unique<CFDTDObject>(QStringLiteral("VoltageOutput")));
        // With its accessory the body is skipped, so the index falls back to its upper limit of
        // exactly 1, which is why an exact comparison will do.
        EXPECT_EQ(p.models.minimumRefractiveIndex(false), 1.0) << c.what;
        EXPECT_FALSE(p.models.hasMagneticMaterial()) << c.what;
    }
    // A model without a body does not count either.
    ListProject p;
    // If this model counted, the index would be 0.25 and the material would be magnetic, so both
    // checks below would notice it.
    p.load(material(1, 0.25, 2), single(0, "unbuilt", {}, "1"), QString());
    EXPECT_EQ(p.models.minimumRefractiveIndex(false), 1.0);
    EXPECT_FALSE(p.models.hasMagneticMaterial());
}

TEST(ModelList, DispersiveMaterialsOfMaterialBodiesGetTheirPolesOnce)
{
    // A Debye material whose y axis is refused (its name line shows how
    // often its poles were computed), used by two bodies; a Drude material
    // only on a perfect conductor; a plasma material only on a body with an
    // accessory; a plain material of permittivity 0.5. The Debye material's
    // "Epsilon" of 0.25 is no refractive index of its own.
    const QString materials =
        QStringLiteral("<MaterialDebye name=\"wet\" id=\"1\"><Epsilon x=\"0.25\" y=\"0.25\" z=\"0.25\"/>"
                       "<X unit=\"0\"><Poles><Pole rpAtZeroFreq=\"4\" prTime=\"10\"/></Poles></X>"
                       "<Y unit=\"0\"><Poles><Pole rpAtZeroFreq=\"4\"/></Poles></Y></MaterialDebye>"
                       "<MaterialDrude name=\"metal\" id=\"2\"><Epsilon x=\"0.1\" y=\"0.1\" z=\"0.1\"/></MaterialDrude>"
                       "<MaterialPlasma name=\"gas\" id=\"3\"/>")
        + material(4, 0.5);
    ListProject p;
    p.load(materials,
           single(0, "a", {0}, "1") + single(1, "b", {1}, "1") + single(2, "pec", {2}, "2", QStringLiteral("pec=\"1\""))
               + single(3, "probe", {3}, "3") + single(4, "plain", {4}, "4"),
           cuboid(0, 0, 0, 0, 0, 1, 1, 1) + cuboid(1, 1, 2, 0, 0, 1, 1, 1) + cuboid(2, 2, 4, 0, 0, 1, 1, 1)
               + cuboid(3, 3, 6, 0, 0, 1, 1, 1) + cuboid(4, 4, 8, 0, 0, 1, 1, 1));
    p.model(3)->setAccessory(std::make_unique<CFDTDObject>(QStringLiteral("VoltageOutput")));
    // The 0.5 comes from the plain material. A lower value would mean that the 0.25 of "wet" or
    // the 0.1 of "metal" had been taken in.
    EXPECT_DOUBLE_EQ(p.models.minimumRefractiveIndex(false), 0.5);
    EXPECT_DOUBLE_EQ(p.models.minimumRefractiveIndex(true), std::sqrt(0.5));

    testing::internal::CaptureStdout();
    // The result is true although one axis is refused: it tells that material bodies with a
    // dispersive material were found, not that all their poles are usable.
    EXPECT_TRUE(p.models.collectDispersiveMaterials());
    // The Y pole has no prTime, hence the complaint about relaxation time. Both lines appear a
    // single time although two bodies use "wet"; computing the poles per body would print them
    // twice.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Debye Dispersive: All relaxation time should have positive value.\n"
              "Invalid parameters for wet.\n");
    auto* debye = dynamic_cast<CFDTDMaterialDispersive*>(p.model(0)->material());
    ASSERT_NE(debye, nullptr);
    EXPECT_EQ(debye->poleRecord(0).poleCount, 1);
    // A refused axis ends with 0 poles. That differs from the -1 further down, which marks a
    // record whose poles were never computed because no counting body uses the material.
    EXPECT_EQ(debye->poleRecord(1).poleCount, 0);
    EXPECT_EQ(dynamic_cast<CFDTDMaterialDispersive*>(p.model(2)->material())->poleRecord(0).poleCount, -1);
    EXPECT_EQ(dynamic_cast<CFDTDMaterialDispersive*>(p.model(3)->material())->poleRecord(0).poleCount, -1);

    // Only a perfect conductor and a plain body: none.
    ListProject q;
    // The same materials, but now the sole dispersive one in use sits on a perfect conductor, so
    // there is nothing to collect.
    q.load(materials, single(0, "pec", {0}, "2", QStringLiteral("pec=\"1\"")) + single(1, "plain", {1}, "4"),
           cuboid(0, 0, 0, 0, 0, 1, 1, 1) + cuboid(1, 1, 2, 0, 0, 1, 1, 1));
    EXPECT_FALSE(q.models.collectDispersiveMaterials());
    // A perfect conductor of a dispersive material is left out of the index too.
    EXPECT_DOUBLE_EQ(q.models.minimumRefractiveIndex(false), 0.5);
}

TEST(ModelList, PortSourceIsReadAndNothingIsRefused)
{
    ListProject p;
    testing::internal::CaptureStdout();
    // The feed has two children whose tags differ only in case. If the second one were read as
    // well, it would replace the first and the amplitude would no longer be 0.5.
    p.load(QString(),
           single(0, "feed", {}, "-1", QString(),
                  QStringLiteral("<Color red=\"1\" green=\"2\" blue=\"3\"/><PortExcitation amp=\"0.5\"/>"
                                 "<portexcitation/>")) +
               single(1, "plain", {}, "-1", QString(), QStringLiteral("<Color red=\"1\" green=\"2\" blue=\"3\"/>")),
           QString());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(ProjectRefusal::isRefused());
    // The tag is matched exactly: the lower-case child is skipped.
    auto* feed = dynamic_cast<CFDTDExcitationPort*>(p.model(0)->accessory());
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->amplitude(), 0.5);
    // The source points back to the model that carries it.
    EXPECT_EQ(feed->model(), p.model(0));
    EXPECT_EQ(p.model(1)->accessory(), nullptr);

    // A port output is read: the model carries it, nothing is refused.
    QDomDocument d;
    ASSERT_TRUE(bool(d.setContent(QStringLiteral("<Single name=\"m\"><PortOutput/></Single>"))));
    // Read directly from its element, without a list, materials or operations. An output has to be
    // accepted in this bare state too.
    CFDTDSingle m(QStringLiteral("temp"));
    testing::internal::CaptureStdout();
    m.readXml(d.documentElement());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(ProjectRefusal::takeLines().isEmpty());
    EXPECT_NE(dynamic_cast<CFDTDOutputPort*>(m.accessory()), nullptr);
}

TEST(ModelList, SheetSourceIsReadWithItsModelAsOwner)
{
    QDomDocument d;
    ASSERT_TRUE(bool(d.setContent(QStringLiteral(
        "<Single name=\"m\"><PlaneExcitation amplitude=\"0.5\" field=\"4\"/></Single>"))));
    CFDTDSingle m(QStringLiteral("temp"));
    // The source is given its owner during this call; no list and no linking step is involved, so
    // the owner must be the local model itself.
    m.readXml(d.documentElement());
    EXPECT_FALSE(ProjectRefusal::isRefused());
    const auto* sheet = dynamic_cast<const CFDTDExcitationPlane*>(m.accessory());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->owner(), &m);
    EXPECT_EQ(sheet->amplitude(), 0.5);
    EXPECT_EQ(sheet->field(), 4);
}

TEST(ModelList, SourcesAndLumpedElementsAreReadIntoTheModel)
{
    // One enum serves both columns of the table, the accessory and the lumped element. A row that
    // puts a kind in the wrong column ends in a default branch below and fails.
    enum Kind { None, Voltage, Current, Resistor, Capacitor, Inductor };
    struct Case {
        const char* children;
        Kind accessory;
        Kind lumped;
        int32_t group;    // of the accessory
        int32_t direction; // of the lumped element
    };
    // A model has one place for an accessory and a separate one for a lumped element. A voltage
    // source and an inductor can thus stand side by side, whereas two sources, or a resistor and a
    // capacitor, compete for one place and the later child wins.
    const Case cases[] = {
        {"<VoltageExcitation group=\"2\" hard=\"1\"><Voltage value=\"3\" unit=\"2\"/></VoltageExcitation>", Voltage,
         None, 2, 0},
        {"<CurrentExcitation group=\"1\"><Current value=\"4\"/></CurrentExcitation>", Current, None, 1, 0},
        {"<Resistor direction=\"1\"/>", None, Resistor, 0, 1},
        {"<Capacitor direction=\"2\"/>", None, Capacitor, 0, 2},
        {"<Inductor/>", None, Inductor, 0, 0},
        // A source and a lumped element side by side.
        {"<Color red=\"1\" green=\"2\" blue=\"3\"/><VoltageExcitation/><Inductor direction=\"2\"/>", Voltage,
         Inductor, 0, 2},
        // A later one replaces an earlier one.
        {"<VoltageExcitation group=\"7\"/><CurrentExcitation group=\"5\"/>", Current, None, 5, 0},
        {"<Resistor direction=\"1\"/><Capacitor/>", None, Capacitor, 0, 0},
    };
    for (const Case& c : cases) {
        ListProject p;
        testing::internal::CaptureStdout();
        // The body is a plain cuboid with material -1, so what the model carries comes from the
        // child elements alone.
        p.load(QString(), single(0, "feed", {0}, "-1", QString(), QLatin1String(c.children)),
               cuboid(0, 0, 0, 0, 0, 1, 1, 2));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.children;
        EXPECT_FALSE(ProjectRefusal::isRefused()) << c.children;
        CFDTDModel* m = p.model(0);
        EXPECT_EQ(m->name(), QStringLiteral("feed"));
        CFDTDObject* a = m->accessory();
        switch (c.accessory) {
        case None: EXPECT_EQ(a, nullptr) << c.children; break;
        case Voltage: {
            auto* v = dynamic_cast<CFDTDExcitationVoltage*>(a);
            ASSERT_NE(v, nullptr) << c.children;
            EXPECT_EQ(v->name(), QStringLiteral("Voltage"));
            EXPECT_EQ(v->group(), c.group) << c.children;
            break;
        }
        case Current: {
            auto* s = dynamic_cast<CFDTDExcitationCurrent*>(a);
            ASSERT_NE(s, nullptr) << c.children;
            EXPECT_EQ(s->name(), QStringLiteral("Current"));
            EXPECT_EQ(s->group(), c.group) << c.children;
            break;
        }
        // FAIL returns from the test, so the rows after a wrong one are not run.
        default: FAIL();
        }
        // The direction is read through this type for all three kinds. The result is null both for
        // no element and for one of another type; the None case checks the raw pointer, and the
        // other cases fail on null.
        auto* lumped = dynamic_cast<CFDTDLambdaElement*>(m->lumpedElement());
        switch (c.lumped) {
        case None: EXPECT_EQ(m->lumpedElement(), nullptr) << c.children; break;
        case Resistor: EXPECT_NE(dynamic_cast<CFDTDResistor*>(lumped), nullptr) << c.children; break;
        case Capacitor: EXPECT_NE(dynamic_cast<CFDTDCapacitor*>(lumped), nullptr) << c.children; break;
        case Inductor: EXPECT_NE(dynamic_cast<CFDTDInductor*>(lumped), nullptr) << c.children; break;
        default: FAIL();
        }
        // Rows without a lumped element have no direction to compare.
        if (lumped) {
            EXPECT_EQ(lumped->direction(), c.direction) << c.children;
        }
    }

    // The values reach the objects: 3 kV, and a current without unit in uA.
    ListProject p;
    p.load(QString(),
           single(0, "v", {}, "-1", QString(),
                  QStringLiteral("<VoltageExcitation positive=\"1\"><Voltage value=\"3\" unit=\"2\" svalue=\"u\"/>"
                                 "<TimeDelay value=\"2\"/></VoltageExcitation>")) +
               single(1, "i", {}, "-1", QString(), QStringLiteral("<CurrentExcitation><Current value=\"4\"/>"
                                                                  "</CurrentExcitation>")),
           QString());
    auto* v = dynamic_cast<CFDTDExcitationVoltage*>(p.model(0)->accessory());
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isPositive());
    // The number is kept as written: unit 2 is stored beside the 3 and not multiplied in. The text
    // in svalue is kept as the expression as well, without changing the stored value.
    EXPECT_EQ(v->voltage().storedValue(), 3.0);
    EXPECT_EQ(v->voltage().unit(), 2);
    EXPECT_EQ(v->voltage().expression(), QStringLiteral("u"));
    // The delay names no unit and gets unit 0.
    EXPECT_EQ(v->timeDelay().unit(), 0);
    auto* i = dynamic_cast<CFDTDExcitationCurrent*>(p.model(1)->accessory());
    ASSERT_NE(i, nullptr);
    // A current without a unit gets the default one, so converting the stored 4 to unit 2 of the
    // current scale gives 4e-6.
    EXPECT_DOUBLE_EQ(CFDTDUtility::convertUnit(i->current().storedValue(), g_currentUnitScale, i->current().unit(), 2),
                     4e-6);
}

TEST(ModelList, ThePortSourceAfterAVoltageSourceIsTheModelsAccessory)
{
    ListProject p;
    testing::internal::CaptureStdout();
    // Both sources want the single accessory place of the model, and the order of the children
    // decides: the port comes last and stays.
    p.load(QString(), single(0, "feed", {}, "-1", QString(), QStringLiteral("<VoltageExcitation/><PortExcitation/>")),
           QString());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(ProjectRefusal::takeLines().isEmpty());
    auto* port = dynamic_cast<CFDTDExcitationPort*>(p.model(0)->accessory());
    ASSERT_NE(port, nullptr);
    // An amp attribute that is not given reads as 0.
    EXPECT_EQ(port->amplitude(), 0.0);
}

TEST(ModelList, ExcitationGroupsInOrderOfFirstAppearance)
{
    struct Case {
        std::vector<const char*> children; // one model each
        std::vector<int32_t> expected;
    };
    // The order is that of the models, not of the numbers, and a repeated group is dropped: 2, 1,
    // 2 gives {2, 1}. A negative group is kept like any other.
    const Case cases[] = {
        {{"<VoltageExcitation group=\"2\"/>", "<CurrentExcitation group=\"1\"/>", "<VoltageExcitation group=\"2\"/>"},
         {2, 1}},
        // Models without a source give nothing; a missing group is 0.
        {{"", "<Resistor/>", "<CurrentExcitation/>", "<VoltageExcitation group=\"-1\"/>"}, {0, -1}},
        {{"<CurrentExcitation group=\"3\"/>", "<CurrentExcitation group=\"3\"/>"}, {3}},
        {{"", "<Capacitor/>"}, {}},
        // Ports count unless they are only measured.
        {{"<VoltageExcitation group=\"2\"/>", "<CurrentExcitation group=\"1\"/>",
          "<LumpedPort group=\"3\" excitedMode=\"0\"/>", "<LumpedPort group=\"4\" excitedMode=\"1\"/>"},
         {2, 1, 4}},
        {{"<WavePort group=\"5\" excitedMode=\"2\"/>", "<WavePort group=\"6\"/>", "<LumpedPort group=\"7\"/>"}, {5}},
        // Outputs read from the scene give nothing.
        {{"<VoltageOutput/>", "<CurrentExcitation group=\"6\"/>", "<FieldOnLineOutput/>", "<SurfaceOutput/>"}, {6}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        QString models;
        int id = 0;
        for (const char* children : c.children) {
            // The id also makes the names distinct. The histories are empty, so a source gives its
            // group even when its model has no body. In the table, a port whose excitedMode is 0
            // or not given counts as measured and its group is left out.
            models += single(id, QStringLiteral("m%1").arg(id), {}, "-1", QString(), QLatin1String(children));
            ++id;
        }
        ListProject p;
        p.load(QString(), models, QString());
        EXPECT_FALSE(ProjectRefusal::isRefused());
        EXPECT_EQ(p.models.excitationGroups(), c.expected) << models.toStdString();
    }
    // An output (any accessory outside the source family) gives nothing.
    ListProject p;
    p.load(QString(), single(0, "probe", {}, "-1") + single(1, "feed", {}, "-1", QString(),
                                                           QStringLiteral("<VoltageExcitation group=\"4\"/>")),
           QString());
    // Set by hand after loading: a plain object that is not a source and has no group to ask for.
    // The result must be the 4 of the second model alone.
    p.model(0)->setAccessory(std::make_unique<CFDTDObject>(QStringLiteral("VoltageOutput")));
    EXPECT_EQ(p.models.excitationGroups(), std::vector<int32_t>{4});
}

TEST(ModelList, OutputsAreReadIntoTheModel)
{
    struct Case {
        const char* children;
        // A label for the expected class; the chain of casts further down turns it into a type
        // check, as a table row cannot hold a type.
        const char* type; // dynamic type of the accessory
        const char* name;
    };
    const Case cases[] = {
        {"<VoltageOutput positive=\"1\"/>", "voltage", "Voltage"},
        {"<CurrentOutput/>", "current", "Current"},
        {"<FieldOnPointOutput/>", "point", ""},
        {"<FieldOnLineOutput/>", "line", ""},
        {"<FieldOnPlaneOutput/>", "plane", ""},
        {"<FieldOnAreaOutput/>", "area", ""},
        {"<PoyntingVectorOutput surface=\"4\"/>", "poynting", ""},
        {"<SurfaceOutput/>", "surface", ""},
        // A later accessory replaces an earlier one.
        {"<VoltageExcitation/><CurrentOutput/>", "current", "Current"},
        {"<SurfaceOutput/><VoltageOutput/>", "voltage", "Voltage"},
        {"<LumpedPort/>", "lumped", "LumpedPort"},
        {"<CurrentOutput/><WavePort/>", "wave", "WavePort"},
    };
    for (const Case& c : cases) {
        ListProject p;
        testing::internal::CaptureStdout();
        p.load(QString(), single(0, "probe", {0}, "-1", QString(), QLatin1String(c.children)),
               cuboid(0, 0, 0, 0, 0, 1, 1, 2));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.children;
        EXPECT_FALSE(ProjectRefusal::isRefused()) << c.children;
        CFDTDObject* a = p.model(0)->accessory();
        ASSERT_NE(a, nullptr) << c.children;
        const std::string type = c.type;
        // Stays false for a label that the chain does not know, so a misspelt row fails instead of
        // passing unnoticed.
        bool matches = false;
        if (type == "voltage")
            matches = dynamic_cast<CFDTDOutputVoltage*>(a) != nullptr;
        else if (type == "current")
            matches = dynamic_cast<CFDTDOutputCurrent*>(a) != nullptr;
        else if (type == "point")
            matches = dynamic_cast<CFDTDOutputFieldOnPoint*>(a) != nullptr;
        else if (type == "line")
            matches = dynamic_cast<CFDTDOutputFieldOnLine*>(a) != nullptr;
        else if (type == "plane")
            matches = dynamic_cast<CFDTDOutputFieldOnPlane*>(a) != nullptr;
        else if (type == "area")
            matches = dynamic_cast<CFDTDOutputFieldOnArea*>(a) != nullptr;
        else if (type == "poynting")
            matches = dynamic_cast<CFDTDOutputPoyntingVector*>(a) != nullptr;
        else if (type == "surface")
            matches = dynamic_cast<CFDTDOutputSurface*>(a) != nullptr;
        else if (type == "lumped")
            matches = dynamic_cast<CFDTDLumpedPort*>(a) != nullptr;
        else if (type == "wave")
            matches = dynamic_cast<CFDTDWavePort*>(a) != nullptr;
        EXPECT_TRUE(matches) << c.children;
        EXPECT_EQ(a->name(), QLatin1String(c.name)) << c.children;
    }
    // The elements are read: the voltage probe's orientation, the faces.
    ListProject p;
    // The current probe has no positive attribute and must read as false, next to a voltage probe
    // where it is set.
    p.load(QString(),
           single(0, "v", {}, "-1", QString(), QStringLiteral("<VoltageOutput positive=\"1\"/>")) +
               single(1, "c", {}, "-1", QString(), QStringLiteral("<CurrentOutput/>")) +
               single(2, "s", {}, "-1", QString(), QStringLiteral("<PoyntingVectorOutput surface=\"36\"/>")),
           QString());
    EXPECT_TRUE(dynamic_cast<CFDTDOutputVoltage*>(p.model(0)->accessory())->isPositive());
    EXPECT_FALSE(dynamic_cast<CFDTDOutputCurrent*>(p.model(1)->accessory())->isPositive());
    // The surface number is kept as it is, not cut down to one of its parts.
    EXPECT_EQ(dynamic_cast<CFDTDOutputPoyntingVector*>(p.model(2)->accessory())->faces(), 36);
}

TEST(ModelList, ModeOneLeavesOutOutputsButCountsLumpedElements)
{
    ListProject p;
    // The probe is a perfect conductor and would count in mode 1, but the output it carries takes
    // it out. The load has no material and counts through its resistor, so x runs from 10 to 11.
    p.load(QString(),
           single(0, "probe", {0}, "-1", QStringLiteral("pec=\"1\""), QStringLiteral("<VoltageOutput/>")) +
               single(1, "load", {1}, "-1", QString(), QStringLiteral("<Resistor/>")),
           cuboid(0, 0, -20, 0, 0, 1, 1, 1) + cuboid(1, 1, 10, 0, 0, 1, 1, 1));
    expectBox(p.models, 1, Modeller::Vec3(10, 0, 0), Modeller::Vec3(11, 1, 1));
    // Mode 0 pays no heed to what the models carry, so the probe at -20 is back in.
    expectBox(p.models, 0, Modeller::Vec3(-20, 0, 0), Modeller::Vec3(11, 1, 1));
    // A port is source-like and counts.
    ListProject q;
    q.load(QString(),
           single(0, "probe", {0}, "-1", QString(), QStringLiteral("<CurrentOutput/>")) +
               single(1, "port", {1}, "-1", QString(), QStringLiteral("<LumpedPort excitedMode=\"1\"/>")),
           cuboid(0, 0, -20, 0, 0, 1, 1, 1) + cuboid(1, 1, 10, 0, 0, 1, 1, 1));
    // Neither model has material or a conductor flag. The port at 10 to 11 counts like a source,
    // the current output at -20 does not.
    expectBox(q.models, 1, Modeller::Vec3(10, 0, 0), Modeller::Vec3(11, 1, 1));
}

TEST(ModelList, CombinationsTurnLikeAnOdometerFirstFastest)
{
    std::vector<int> indices{0, 0};
    const std::vector<int> counts{2, 3};
    std::vector<std::vector<int>> seen;
    // The starting combination is a valid one, so it is recorded before the first step. The first
    // index runs fastest and carries into the second: {1, 0} is followed by {0, 1}. After 2 * 3 =
    // 6 combinations nextCombination returns false.
    do
        seen.push_back(indices);
    while (CFDTDModelList::nextCombination(indices, counts));
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}));
}

namespace {

// A cuboid of width w and height h (parameters), depth 1, from the origin;
// w takes 2 optimisation values and h 3; k has none.
struct VariantProject {
    VariantProject(bool enabled = true)
    {
        QDomDocument d;
        // A check that returns is not allowed in a constructor, so this one has to be the
        // non-fatal kind.
        EXPECT_TRUE(bool(d.setContent(
            QStringLiteral("<Arguments enabled=\"%1\">"
                           "<Argument key=\"w\" value=\"2\" optimize=\"1\"><OptValue value=\"4\"/><OptValue value=\"6\"/></Argument>"
                           "<Argument key=\"h\" value=\"1\" optimize=\"1\"><OptValue value=\"3\"/><OptValue value=\"5\"/>"
                           "<OptValue value=\"0.5\"/></Argument>"
                           "<Argument key=\"k\" value=\"1\" optimize=\"1\"/></Arguments>")
                .arg(enabled ? 1 : 0))));
        table.readXml(d.documentElement());
        // Puts w = 2 and h = 1 into the global values before load builds the cuboid, whose width
        // and height are taken from these names.
        table.evaluateAll(g_parameterValues);
        // The model list keeps a pointer to the table, which it needs to run through the
        // optimisation values and to set the project's own ones again.
        p.models.setParameterTable(&table);
        // The value of 1 beside each svalue is not what gets built: the width follows w, so the
        // body starts as 2 by 1 by 1 with volume 2.
        p.load(material(1, 4), single(0, "box", {0}, "1"),
               operation(QStringLiteral("CreateCuboid"), 0, {0}, {}, QString(),
                         QStringLiteral("<Width value=\"1\" svalue=\"w\" unit=\"3\"/>"
                                        "<Depth value=\"1\" unit=\"3\"/>"
                                        "<Height value=\"1\" svalue=\"h\" unit=\"3\"/>") +
                             point(QStringLiteral("RefPoint"), 0, 0, 0)));
    }
    CFDTDSingle* body() { return dynamic_cast<CFDTDSingle*>(p.models.at(0)); }
    // Declared first and therefore constructed first, so the earlier parameter values are saved
    // before the constructor body evaluates the table into the global map.
    ListProject p;
    ParameterTable table;
};

} // namespace

TEST(ModelList, BoundingBoxOverVariantsCoversEveryCombinationAndRestores)
{
    VariantProject v;
    ASSERT_TRUE(v.body()->hasBody());
    EXPECT_NEAR(volume(v.body()->body()), 2.0, 1e-9);

    Modeller::Vec3 low, high;
    // k has no optimisation values and is passed over, which leaves 2 * 3 = 6 combinations of w
    // and h.
    ASSERT_TRUE(v.p.models.boundingBoxOverVariants(QStringList{"w", "h", "k"}, low, high, 0));
    expectNear(low, Modeller::Vec3(0, 0, 0), 1e-9);
    // Width runs along x, depth along y and height along z. The largest values are w = 6 and h =
    // 5, and the depth is fixed at 1.
    expectNear(high, Modeller::Vec3(6, 1, 5), 1e-9);
    // The project's own values and geometry are back.
    EXPECT_EQ(v.table.valueText("w"), QStringLiteral("2"));
    EXPECT_EQ(v.table.valueText("h"), QStringLiteral("1"));
    // Three things have to be restored together: the text in the table, the evaluated global value
    // and the built body. Later code would otherwise work on the last variant.
    EXPECT_EQ(g_parameterValues.value("w"), 2.0);
    EXPECT_NEAR(volume(v.body()->body()), 2.0, 1e-9);
    EXPECT_EQ(v.body()->name(), QStringLiteral("box"));

    // Only a parameter without values: no combination, corners untouched.
    low = high = Modeller::Vec3(7, 7, 7);
    EXPECT_FALSE(v.p.models.boundingBoxOverVariants(QStringList{"k"}, low, high, 0));
    expectNear(low, Modeller::Vec3(7, 7, 7));
    CFDTDModelList unlinked;
    // This list was never given a parameter table, so there are no values to run through.
    EXPECT_FALSE(unlinked.boundingBoxOverVariants(QStringList{"w"}, low, high, 0));
}

TEST(ModelList, DomainModelBoundsFollowTheOptimisationSwitch)
{
    Modeller::Vec3 low, high;
    {
        // The block ends the first project before the second is made, so its global values are
        // restored in between.
        VariantProject v(true);
        CFDTDDomain domain;
        domain.modelBounds(low, high, 1);
        expectNear(high, Modeller::Vec3(0, 0, 0)); // no model list
        domain.setModelList(&v.p.models);
        domain.modelBounds(low, high, 1);
        // With optimisation enabled the domain sees the box over all variants, up to w = 6 and h =
        // 5.
        expectNear(high, Modeller::Vec3(6, 1, 5), 1e-9);
    }
    {
        VariantProject v(false);
        CFDTDDomain domain;
        domain.setModelList(&v.p.models);
        domain.modelBounds(low, high, 1);
        // With optimisation disabled the optimisation values are ignored and the box is that of
        // the current body, w = 2 and h = 1.
        expectNear(high, Modeller::Vec3(2, 1, 1), 1e-9);
    }
}

TEST(ModelList, RebuildAffectedUsesTheNewParameterValues)
{
    VariantProject v;
    v.table.setValue("w", "3");
    // setValue changes the table alone. Rebuilding reads the evaluated global values, so without
    // this line the body would keep its old width and a volume of 2.
    v.table.evaluateAll(g_parameterValues);
    v.p.models.rebuildAffected(QStringList{"h"}); // not the changed one, but the same model
    // The model depends on h, so it is rebuilt as a whole and picks up the new w too: 3 * 1 * 1 =
    // 3.
    EXPECT_NEAR(volume(v.body()->body()), 3.0, 1e-9);
    QStringList names = v.p.models.referencedParameters();
    // Sorted because the order of the returned names is not what is being checked. k is in the
    // table but no operation uses it, so it must not appear.
    names.sort();
    EXPECT_EQ(names, (QStringList{"h", "w"}));
    EXPECT_TRUE(CFDTDModelList().referencedParameters().isEmpty()); // no operation list
}

TEST(ModelList, LossTangentMaterialsOfMaterialBodiesAreConvertedOnce)
{
    // "board" fits over 1-3 GHz (deviation 0.0156) and is used by two
    // bodies; "air" has no loss and cannot fit; "wall" is only on a perfect
    // conductor and "tag" only on a body with an accessory.
    const QString materials = QStringLiteral(
        "<MaterialFreq name=\"board\" id=\"1\" isotropic=\"1\"><Epsilon x=\"4\" y=\"4\" z=\"4\"/>"
        "<Mu x=\"1\" y=\"1\" z=\"1\"/><ETangent x=\"0.01\" y=\"0.01\" z=\"0.01\"/></MaterialFreq>"
        "<MaterialFreq name=\"air\" id=\"2\" isotropic=\"1\"><Epsilon x=\"1\" y=\"1\" z=\"1\"/>"
        "<Mu x=\"1\" y=\"1\" z=\"1\"/></MaterialFreq>"
        "<MaterialFreq name=\"wall\" id=\"3\" isotropic=\"1\"><Epsilon x=\"9\" y=\"9\" z=\"9\"/>"
        "<Mu x=\"1\" y=\"1\" z=\"1\"/><ETangent x=\"0.2\" y=\"0.2\" z=\"0.2\"/></MaterialFreq>"
        "<MaterialFreq name=\"tag\" id=\"4\" isotropic=\"1\"><Epsilon x=\"7\" y=\"7\" z=\"7\"/>"
        "<Mu x=\"1\" y=\"1\" z=\"1\"/><ETangent x=\"0.3\" y=\"0.3\" z=\"0.3\"/></MaterialFreq>");
    ListProject p;
    p.load(materials,
           single(0, "a", {0}, "1") + single(1, "b", {1}, "1") + single(2, "pec", {2}, "3", QStringLiteral("pec=\"1\""))
               + single(3, "probe", {3}, "4"),
           cuboid(0, 0, 0, 0, 0, 1, 1, 1) + cuboid(1, 1, 2, 0, 0, 1, 1, 1) + cuboid(2, 2, 4, 0, 0, 1, 1, 1)
               + cuboid(3, 3, 6, 0, 0, 1, 1, 1));
    p.model(3)->setAccessory(std::make_unique<CFDTDObject>(QStringLiteral("VoltageOutput")));
    // Both results start at 5, so a call that failed to write them would be noticed.
    int32_t failed = 5;
    double maxFitError = 5;
    ASSERT_TRUE(p.models.convertFrequencyMaterials(1e9, 3e9, failed, maxFitError));
    // "wall" and "tag" are neither converted nor counted as failures, as their bodies do not count
    // as material bodies.
    EXPECT_EQ(failed, 0);
    EXPECT_NEAR(maxFitError, 0.0156055, 1e-6);
    auto* board = dynamic_cast<CFDTDMaterialFreq*>(p.model(0)->material());
    ASSERT_NE(board, nullptr);
    ASSERT_NE(board->debyeMaterial(), nullptr);
    // A converted material owns a Debye material with one pole per axis, ready for use without a
    // call to collectDispersiveMaterials.
    EXPECT_EQ(board->debyeMaterial()->poleRecord(0).poleCount, 1); // its poles are computed
    EXPECT_EQ(board->debyeMaterial()->poleRecord(2).poleCount, 1);
    // Null means that no conversion was tried for the material of the conductor or, below, of the
    // probe.
    EXPECT_EQ(dynamic_cast<CFDTDMaterialFreq*>(p.model(2)->material())->debyeMaterial(), nullptr);
    EXPECT_EQ(dynamic_cast<CFDTDMaterialFreq*>(p.model(3)->material())->debyeMaterial(), nullptr);

    // A body of the lossless one: the conversion fails, the other still
    // counts.
    ListProject q;
    q.load(materials, single(0, "a", {0}, "2") + single(1, "b", {1}, "1"),
           cuboid(0, 0, 0, 0, 0, 1, 1, 1) + cuboid(1, 1, 2, 0, 0, 1, 1, 1));
    // Still true although one material cannot be fitted; the caller learns of that from the
    // failure count. The largest deviation then comes from "board" alone.
    ASSERT_TRUE(q.models.convertFrequencyMaterials(1e9, 3e9, failed, maxFitError));
    EXPECT_EQ(failed, 1);
    EXPECT_NEAR(maxFitError, 0.0156055, 1e-6);
    EXPECT_EQ(dynamic_cast<CFDTDMaterialFreq*>(q.model(0)->material())->debyeMaterial(), nullptr);
}

TEST(ModelList, QueriesOfKindsNotBuiltYet)
{
    CFDTDModelList list;
    int32_t failed = 5;
    double maxFitError = 5;
    // With nothing to convert the call returns false but still resets both results: no failures,
    // and a deviation of -1, which no real fit can give.
    EXPECT_FALSE(list.convertFrequencyMaterials(1e9, 2e9, failed, maxFitError));
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(maxFitError, -1.0);
    EXPECT_FALSE(list.collectDispersiveMaterials());
    EXPECT_FALSE(list.hasFineMesh());
}
