// The operation factory and link pass, booleans, rigid transforms and clone
// arrays, applied through model histories.

#include <gtest/gtest.h>

#include <cmath>

#include "operations/CFDTDOperationClone.h"
#include "operations/CFDTDOperationMove.h"
#include "operations/CFDTDOperationRotate.h"
#include "operations/CFDTDOperationTransform.h"
#include "operations/CFDTDOperationUnite.h"
#include "support/model_test_support.h"

using namespace ModelTest;

namespace {

// Used both for the sphere volume and to turn degrees into radians before calling
// Transform::rotation, which takes radians here.
constexpr double kPi = 3.141592653589793;

// The tolerance scales with the expected value, so one default suits volumes of very different
// size: for 886.9 it is about 0.00089, for 1 it is 0.000001. An expected value of 0 gives a
// tolerance of 0 and so demands an exact match; use an absolute comparison for that case.
void expectRelative(double actual, double expected, double relative = 1e-6)
{
    EXPECT_NEAR(actual, expected, std::fabs(expected) * relative) << "expected " << expected;
}

} // namespace

// ---------------------------------------------------------------------------
// Factory and link pass

TEST(OperationList, FactorySkipsUnknownTagsAndLinksEachOperationFromItsOwnElement)
{
    Project p;
    // Both systems are added before load so that the operations can find them by id: Move names
    // system 4, and Rotate ends up with system 0.
    p.addSystem(0, 0, 0, 0);
    p.addSystem(4, 1, 2, 3);
    // Seven elements go in and four come out. Sweep, the lower-case move and Other yield no
    // operation and leave no gap, so the list holds the cuboid at index 0, Move at 1, Unite at 2
    // and Rotate at 3. The ids 8 and 9 of the dropped elements therefore do not appear in it.
    const QString ops =
        cuboid(0, 0, 0, 0, 0, 1, 1, 1) +
        operation(QStringLiteral("Sweep"), 9, {0}, {}) +          // abstract: no tag
        operation(QStringLiteral("move"), 8, {0}, {}) +           // wrong case
        operation(QStringLiteral("Move"), 1, {0, 7, 0}, {}, QString(), QString(), 4) +
        QStringLiteral("<Other/>") +
        operation(QStringLiteral("Unite"), 2, {0}, {1}) +
        QStringLiteral("<Operation name=\"Rotate\" id=\"3\"/>");  // no relativeCS attribute
    // The last argument of load is false in the tests that look only at lists, links and texts, or
    // that start the rebuild themselves. The tests that check bodies straight after load leave it
    // out.
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0, 1, 2}) +
               model(QStringLiteral("Single"), 1, QStringLiteral("B"), {}),
           ops, false);

    // Asserted, not merely expected, because the lookups below index up to 3 and would otherwise
    // run past the end of a shorter list.
    ASSERT_EQ(p.operations.count(), 4);
    auto* move = dynamic_cast<CFDTDOperation*>(p.operations.at(1));
    auto* unite = dynamic_cast<CFDTDOperation*>(p.operations.at(2));
    auto* rotate = dynamic_cast<CFDTDOperation*>(p.operations.at(3));
    // dynamic_cast gives null for an entry that is not an operation, so this stops the test before
    // the pointers are used.
    ASSERT_TRUE(move && unite && rotate);
    EXPECT_EQ(move->name(), QStringLiteral("Move"));
    EXPECT_EQ(move->id(), 1);
    // Unknown model ids are skipped; a model listed twice stays twice.
    ASSERT_EQ(move->sources().count(), 2);
    EXPECT_EQ(move->sources().at(0), p.models.findById(0));
    EXPECT_EQ(move->sources().at(1), p.models.findById(0));
    ASSERT_TRUE(move->relativeCS() != nullptr);
    EXPECT_EQ(move->relativeCS()->id(), 4);
    EXPECT_EQ(unite->relativeCS(), nullptr); // -1: none
    ASSERT_EQ(unite->targets().count(), 1);
    EXPECT_EQ(unite->targets().at(0), p.models.findById(1));
    // An absent "relativeCS" looks up the system with id 0.
    ASSERT_TRUE(rotate->relativeCS() != nullptr);
    EXPECT_EQ(rotate->relativeCS()->id(), 0);

    // The history of A is linked by id.
    CFDTDModel* a = p.modelAt(0);
    // A names the ids 0, 1 and 2, so Rotate with id 3 is in the operation list but not in this
    // history. The last entry must be the very object held by the operation list, not a second
    // Unite.
    ASSERT_EQ(a->operations().count(), 3);
    EXPECT_EQ(a->operations().at(2), unite);
}

TEST(OperationList, ParametersOfTheOperationsAndTheModelsTheyAffect)
{
    Project p;
    // The names sit inside expressions: "gap*2" has to yield gap alone. y has no text attribute,
    // so it contributes no name.
    const QString moveA = operation(QStringLiteral("Move"), 1, {0}, {}, QString(),
                                    QStringLiteral("<Delta x=\"0\" sx=\"gap*2\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" "
                                                   "sz=\"w\" uz=\"3\"/>"));
    const QString rotateB = operation(QStringLiteral("Rotate"), 3, {1}, {}, QStringLiteral("angle=\"0\" sangle=\"t\" axis=\"2\""));
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0, 1}) +
               model(QStringLiteral("Single"), 1, QStringLiteral("B"), {2, 3}),
           cuboid(0, 0, 0, 0, 0, 1, 1, 1) + moveA + cuboid(2, 1, 0, 0, 0, 1, 1, 1) + rotateB, false);
    // The names come in the order of the operations and, within Move, in the order of the
    // coordinates: gap from x, w from z, then t from Rotate.
    EXPECT_EQ(p.operations.referencedParameters(), (QStringList{QStringLiteral("gap"), QStringLiteral("w"), QStringLiteral("t")}));

    CFDTDObjectList affected;
    // t occurs only in Rotate, whose source is B, so A must stay out of the result although its
    // own Move has parameters too.
    p.operations.affectedModels(QStringList{QStringLiteral("t")}, affected);
    ASSERT_EQ(affected.count(), 1);
    EXPECT_EQ(affected.at(0), p.models.findById(1));
    // The list still holds B from the first query. The second one finds A through w and B through
    // t, and the count of 2, not 3, shows that B is not entered a second time.
    p.operations.affectedModels(QStringList{QStringLiteral("w"), QStringLiteral("t")}, affected);
    EXPECT_EQ(affected.count(), 2);
    // The list only borrows pointers to models that the project still holds, so it is emptied with
    // false before it goes out of scope.
    affected.clear(false);
}

// ---------------------------------------------------------------------------
// Booleans against closed forms

TEST(Booleans, BoxMinusSphereUnionAndIntersectionHaveTheirClosedFormVolumes)
{
    Project p;
    // A: box [0,10]^3 less a sphere of radius 3 at its centre.
    // C: union of [0,4]x[0,2]x[0,2] and [2,6]x[0,2]x[0,2] -> 6x2x2.
    // E: intersection of those two boxes -> 2x2x2.
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0, 2}) +
               model(QStringLiteral("Single"), 1, QStringLiteral("S"), {1}) +
               model(QStringLiteral("Single"), 2, QStringLiteral("C"), {3, 5}) +
               model(QStringLiteral("Single"), 3, QStringLiteral("D"), {4}) +
               model(QStringLiteral("Single"), 4, QStringLiteral("E"), {6, 8}) +
               model(QStringLiteral("Single"), 5, QStringLiteral("F"), {7}),
           cuboid(0, 0, 0, 0, 0, 10, 10, 10) + sphere(1, 1, 5, 5, 5, 3) +
               operation(QStringLiteral("Subtract"), 2, {0}, {1}) +
               cuboid(3, 2, 0, 0, 0, 4, 2, 2) + cuboid(4, 3, 2, 0, 0, 4, 2, 2) +
               operation(QStringLiteral("Unite"), 5, {2}, {3}) +
               cuboid(6, 4, 0, 0, 0, 4, 2, 2) + cuboid(7, 5, 2, 0, 0, 4, 2, 2) +
               operation(QStringLiteral("Intersect"), 8, {4}, {5}));

    // Models are built in list order; only the results are checked here.
    ASSERT_TRUE(p.single(0)->hasBody());
    // 4/3 * pi * 27 is about 113.1, which leaves about 886.9. The sphere lies wholly inside the
    // box, from 2 to 8 on each axis, so its full volume is removed.
    expectRelative(volume(p.single(0)->body()), 1000.0 - 4.0 / 3.0 * kPi * 27.0);
    // Each box has the volume 16 and they share [2,4]x[0,2]x[0,2], which is 8. The union is 16 +
    // 16 - 8 = 24; counting the overlap twice would give 32.
    expectRelative(volume(p.single(2)->body()), 24.0);
    const Modeller::Box3 c = box(p.single(2)->body());
    expectNear(c.low, Modeller::Vec3(0, 0, 0));
    expectNear(c.high, Modeller::Vec3(6, 2, 2));
    expectRelative(volume(p.single(4)->body()), 8.0);
    // The lower x limit comes from the second box, which starts at 2, and the upper one from the
    // first, which ends at 4. Checking the box as well as the volume shows that the common part
    // was kept and not some other piece of volume 8.
    const Modeller::Box3 e = box(p.single(4)->body());
    expectNear(e.low, Modeller::Vec3(2, 0, 0));
    expectNear(e.high, Modeller::Vec3(4, 2, 2));
}

// The three cubes touch face to face along x, so the Unite gives [0,6]x[0,2]x[0,2] with the volume
// 24. The Intersect then cuts this down to 8, which works only if it acts on the result of the
// Unite: the first cube alone merely touches [2,4].
TEST(Booleans, TargetsAreUsedUpAndSuccessiveTargetsActOnTheResult)
{
    Project p;
    // A united with B and C; A is built last so that B and C stay used up.
    p.load(model(QStringLiteral("Single"), 1, QStringLiteral("B"), {1}) +
               model(QStringLiteral("Single"), 2, QStringLiteral("C"), {2}) +
               model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0, 3, 4}),
           cuboid(0, 0, 0, 0, 0, 2, 2, 2) + cuboid(1, 1, 2, 0, 0, 2, 2, 2) + cuboid(2, 2, 4, 0, 0, 2, 2, 2) +
               operation(QStringLiteral("Unite"), 3, {0}, {1, 2}) +
               // Then intersect with B again, freshly built as [2,4] along x.
               operation(QStringLiteral("Intersect"), 4, {0}, {1}));
    // Intersect used B's freshly built body [2,4]: A = [0,6] intersected [2,4].
    expectRelative(volume(p.single(0)->body()), 2.0 * 2.0 * 2.0);
    // B is consumed twice, by the Unite and again by the Intersect that had it rebuilt, and must
    // be without a body after the second use as well. C is consumed once.
    EXPECT_FALSE(p.single(1)->hasBody());
    EXPECT_FALSE(p.single(2)->hasBody());
}

// B sits at [5,6]^3, well away from A at [0,1]^3. The Subtract therefore has nothing to remove,
// but it must still succeed and leave A with a body.
TEST(Booleans, DisjointSubtractLeavesTheShapeAndSelfTargetIsSkipped)
{
    Project p;
    p.load(model(QStringLiteral("Single"), 1, QStringLiteral("B"), {1}) +
               model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0, 2, 3}),
           cuboid(0, 0, 0, 0, 0, 1, 1, 1) + cuboid(1, 1, 5, 5, 5, 1, 1, 1) +
               operation(QStringLiteral("Subtract"), 2, {0}, {1}) +
               // A listed as source and target: its build skips the operation.
               operation(QStringLiteral("Unite"), 3, {0}, {0, 1}));
    // A volume of 1 covers both operations. Had the Unite gone on to its other target B, the
    // volume would be 2, so naming A among the targets skips the whole operation and not just that
    // one entry.
    expectRelative(volume(p.single(0)->body()), 1.0);
    // If B had been joined in, the box would reach to (6,6,6).
    const Modeller::Box3 b = box(p.single(0)->body());
    expectNear(b.low, Modeller::Vec3(0, 0, 0));
    expectNear(b.high, Modeller::Vec3(1, 1, 1));
}

TEST(Booleans, ACombinationTheModellerRefusesIsReportedAndPassedOver)
{
    // The modeller does not unite or subtract a wire and a solid: the box
    // keeps its shape, later targets still act on it, and the refusal is
    // reported with both model names and the modeller's reason.
    const struct {
        // This serves as the operation tag and as the trace label; the reason below is matched as
        // the text that directly follows the fixed part of the message.
        const char* operation;
        const char* reason;
        double volume; // of A afterwards: the unit box, then the box C acts on it
    } cases[] = {
        {"Unite", "unite", 2.0},
        {"Subtract", "subtract", 0.5},
    };
    // Each pass makes its own project, so the bodies and the captured output of one combination
    // cannot show up in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        const QString combination = QString::fromLatin1(c.operation);
        Project p;
        // Capturing starts before load because the histories are applied, and the refusal printed,
        // during load.
        testing::internal::CaptureStdout();
        // W is a line through the unit box from x = -1 to x = 2 and is the first target, C the
        // second. For Unite, C is [1,2] and adds a full unit, giving 2. For Subtract it is
        // [0.5,1.5] and removes half of the box, giving 0.5. If the refusal ended the operation,
        // the volume would stay 1 in both cases. W and C are listed before A, so they are not
        // rebuilt after A has used them.
        p.load(model(QStringLiteral("Single"), 1, QStringLiteral("W"), {1}) +
                   model(QStringLiteral("Single"), 2, QStringLiteral("C"), {2}) +
                   model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0, 3}),
               cuboid(0, 0, 0, 0, 0, 1, 1, 1) +
                   operation(QStringLiteral("CreateLine"), 1, {1}, {}, QString(),
                             QStringLiteral("<Positions>") + point(QStringLiteral("Position"), -1, 0.5, 0.5) +
                                 point(QStringLiteral("Position"), 2, 0.5, 0.5) + QStringLiteral("</Positions>")) +
                   cuboid(2, 2, combination == QLatin1String("Unite") ? 1 : 0.5, 0, 0, 1, 1, 1) +
                   operation(combination, 3, {0}, {1, 2}));
        // The capture is ended before the first assertion. An ASSERT that fails returns from the
        // test, and gtest allows only one capture of stdout at a time, so a capture left open
        // would upset a later one.
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(p.single(0)->hasBody());
        expectRelative(volume(p.single(0)->body()), c.volume);
        // The message names the target first and the model being built second, followed by the
        // modeller's reason. A change to its wording or order has to be made here too.
        EXPECT_NE(out.find(std::string("combining model W into model A failed: ") + c.reason), std::string::npos)
            << out;
        // C is combined normally, so no report may mention it.
        EXPECT_EQ(out.find("model C"), std::string::npos) << out;
    }
}

TEST(Booleans, AGroupModelIsNeverCombined)
{
    Project p;
    // G takes in the body of A through the Group operation, and A keeps its body; both are needed
    // below, since the Unite is then tried with a source and a target that each have something to
    // combine.
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0}) +
               model(QStringLiteral("Group"), 1, QStringLiteral("G"), {1, 2}),
           cuboid(0, 0, 0, 0, 0, 1, 1, 1) + operation(QStringLiteral("CreateGroup"), 1, {1}, {}) +
               operation(QStringLiteral("Group"), 2, {1}, {0}));
    // This Unite is made by hand and is not part of the project's operation list, so the test owns
    // it and deletes it at the end. The checks before the delete are EXPECTs, which do not return
    // early and so cannot skip it.
    auto* unite = new CFDTDOperationUnite;
    unite->sources().append(p.group(1));
    unite->targets().append(p.single(0));
    // The group is passed as the model being built. A Unite that went ahead would use up the
    // target, so A still having a body shows that nothing was done.
    unite->apply(p.group(1), -1);
    EXPECT_TRUE(p.single(0)->hasBody());
    EXPECT_EQ(p.group(1)->bodies().size(), 1u);
    delete unite;
}

// ---------------------------------------------------------------------------
// Rigid transforms

struct TransformCase {
    const char* what;
    int system;        // -1: none; else the system of the operation (origin below)
    // Read only when the system is 0 or higher; with -1 no system is added and the values are
    // ignored.
    double origin[3];
    QString operationXml;
    double point[3];   // a corner of the unit cube at the origin ...
    double expected[3]; // ... and where it goes
};

TEST(RigidTransforms, TableOfMovesRotationsAndReflections)
{
    // Carries both a stored value and a text so that the two can be told apart: with a = 3 the
    // text gives 6 and moves the corner from 1 to 7, whereas the stored 99 would move it to 100.
    const QString deltaParam = QStringLiteral("<Delta x=\"99\" sx=\"a*2\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/>");
    // A shift of 1 cm must arrive as 10, so the corner goes from x = 1 to x = 11.
    const QString deltaCm = QStringLiteral("<Delta x=\"1\" ux=\"4\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/>");
    const QString refZero = QStringLiteral("<RefPt x=\"0\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/>"
                                           "<Normal x=\"1\" y=\"0\" z=\"0\"/>");
    // The normal (1,1,0) is not of unit length, so the reflection must allow for that. For the
    // origin, the offset from the reference point is (-1,-1,0) and its product with the normal is
    // -2; divided by the squared length 2 and doubled this is -2, and subtracting -2 times the
    // normal gives (2,2,0).
    const QString refDiag = QStringLiteral("<RefPt x=\"1\" ux=\"3\" y=\"1\" uy=\"3\" z=\"0\" uz=\"3\"/>"
                                           "<Normal x=\"1\" y=\"1\" z=\"0\"/>");
    // Rotation is the only kind here that uses the system origin. About (10,0,0) the corner
    // (1,0,0) has the offset (-9,0,0), which turns to (0,-9,0) and lands on (10,-9,0). The rows
    // that ignore the origin have one that would show if it were applied: a mirror plane shifted
    // to x = 5 would send x = 1 to 9, not -1.
    const std::vector<TransformCase> cases = {
        {"move by a parameter", -1, {0, 0, 0}, operation(QStringLiteral("Move"), 1, {0}, {}, QString(), deltaParam),
         {1, 1, 1}, {7, 1, 1}},
        {"move in cm", -1, {0, 0, 0}, operation(QStringLiteral("Move"), 1, {0}, {}, QString(), deltaCm),
         {1, 1, 1}, {11, 1, 1}},
        {"move ignores the origin", 0, {50, 0, 0}, operation(QStringLiteral("Move"), 1, {0}, {}, QString(), deltaCm, 0),
         {1, 1, 1}, {11, 1, 1}},
        {"rotate about z through the system origin", 0, {10, 0, 0},
         operation(QStringLiteral("Rotate"), 1, {0}, {}, QStringLiteral("angle=\"90\" axis=\"2\""), QString(), 0),
         {1, 0, 0}, {10, -9, 0}},
        {"rotate with a parameter angle", -1, {0, 0, 0},
         operation(QStringLiteral("Rotate"), 1, {0}, {}, QStringLiteral("angle=\"0\" sangle=\"t\" axis=\"0\"")),
         {0, 1, 0}, {0, 0, 1}},
        {"reflect ignores the system origin", 0, {5, 0, 0},
         operation(QStringLiteral("Reflect"), 1, {0}, {}, QString(), refZero, 0), {1, 1, 1}, {-1, 1, 1}},
        {"reflect in a diagonal plane", -1, {0, 0, 0},
         operation(QStringLiteral("Reflect"), 1, {0}, {}, QString(), refDiag), {0, 0, 0}, {2, 2, 0}},
    };
    for (const TransformCase& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        // The system has to exist before load, where the operation looks it up by its id.
        if (c.system >= 0)
            p.addSystem(c.system, c.origin[0], c.origin[1], c.origin[2]);
        // The values go in before load, because load evaluates the texts while it applies the
        // operations: a*2 becomes 6 and t becomes 90 degrees.
        g_parameterValues.insert(QStringLiteral("a"), 3.0);
        g_parameterValues.insert(QStringLiteral("t"), 90.0);
        p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0, 1}),
               cuboid(0, 0, 0, 0, 0, 1, 1, 1) + c.operationXml);
        ASSERT_TRUE(p.single(0)->hasBody());
        // The corner lands on the boundary of the moved cube.
        Modeller::Containment where = Modeller::Containment::Inside;
        // The result starts as Inside, so a call that succeeded without setting it could not pass
        // for Boundary.
        ASSERT_TRUE(Modeller::pointInBody(p.single(0)->body(),
                                          Modeller::Vec3(c.expected[0], c.expected[1], c.expected[2]), where)
                        .ok());
        EXPECT_EQ(where, Modeller::Containment::Boundary);
        // Moves, rotations and reflections all keep the volume, so 1 is expected in each row.
        expectRelative(volume(p.single(0)->body()), 1.0);
    }
}

// Tests the matrix alone, with no model or body, so a wrong sign or pivot can be told apart from a
// fault in applying the transform.
TEST(RigidTransforms, RotationOfAPointAboutAnOffsetAxisAsInTheDesign)
{
    // A point at (11, 0, 0) turned 90 degrees about z through (10, 0, 0)
    // goes to (10, 1, 0).
    Project p;
    CFDTDRelativeCS* system = p.addSystem(0, 10, 0, 0);
    CFDTDOperationRotate rotate(system);
    QDomDocument d;
    ASSERT_TRUE(d.setContent(QStringLiteral("<Operation name=\"Rotate\" angle=\"90\" axis=\"2\"/>")));
    rotate.readXml(d.documentElement());
    // The element has no relativeCS attribute, so the link to the system is made by hand after
    // reading; globalTransform needs it for the pivot.
    rotate.setRelativeCS(system);
    Modeller::Transform t;
    ASSERT_TRUE(rotate.globalTransform(t));
    // The offset from the pivot is (1,0,0); it turns to (0,1,0), and adding the origin back gives
    // (10,1,0). Turning about the global origin would give (0,11,0). Only matrix arithmetic is
    // involved, which allows the tight tolerance.
    expectNear(t.apply(Modeller::Vec3(11, 0, 0)), Modeller::Vec3(10, 1, 0), 1e-12);
}

// This load has to apply the histories: the missing components of a law are filled in during the
// build, not when the element is read.
TEST(RigidTransforms, VectorLawMapsTheBodyAndTheIdentityIsFilledIn)
{
    Project p;
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0, 1, 2}),
           cuboid(0, 0, 0, 0, 0, 1, 1, 1) + operation(QStringLiteral("Transform"), 1, {0}, {}) +
               operation(QStringLiteral("Transform"), 2, {0}, {}, QStringLiteral("x=\"2*x\"")));
    auto* identity = dynamic_cast<CFDTDOperationTransform*>(p.operations.at(1));
    auto* law = dynamic_cast<CFDTDOperationTransform*>(p.operations.at(2));
    ASSERT_TRUE(identity && law);
    EXPECT_EQ(identity->lawText(), QStringLiteral("vec(x, y, z)"));
    // Only the missing components are filled in, each with its own variable; the given 2*x stays
    // as written.
    EXPECT_EQ(law->lawText(), QStringLiteral("vec(2*x, y, z)"));
    // The identity changes nothing; 2*x stretches the unit box along x.
    const Modeller::Box3 b = box(p.single(0)->body());
    // The law maps x = 0 to 0, so the lower corner stays and only the upper one moves, from 1 to
    // 2.
    expectNear(b.low, Modeller::Vec3(0, 0, 0));
    expectNear(b.high, Modeller::Vec3(2, 1, 1));
    expectRelative(volume(p.single(0)->body()), 2.0);
}

TEST(RigidTransforms, AGroupMovesEveryMemberBody)
{
    Project p;
    const QString move = QStringLiteral("<Delta x=\"0\" ux=\"3\" y=\"0\" uy=\"3\" z=\"5\" uz=\"3\"/>");
    // The order in a history counts, not the ids: G runs 2, 4, 3, so its members join before the
    // Move is applied. With the Move ahead of the Group operation there would be no bodies to move
    // yet. A and B have only the Group operation in their own histories, not the Move.
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0, 4}) +
               model(QStringLiteral("Single"), 1, QStringLiteral("B"), {1, 4}) +
               model(QStringLiteral("Group"), 2, QStringLiteral("G"), {2, 4, 3}),
           cuboid(0, 0, 0, 0, 0, 1, 1, 1) + cuboid(1, 1, 3, 0, 0, 1, 1, 1) +
               operation(QStringLiteral("CreateGroup"), 2, {2}, {}) +
               operation(QStringLiteral("Move"), 3, {2}, {}, QString(), move) +
               operation(QStringLiteral("Group"), 4, {2}, {0, 1}));
    CFDTDGroup* g = p.group(2);
    ASSERT_EQ(g->bodies().size(), 2u);
    // The shift is read back through the single models, not the group, so the members' own bodies
    // must have moved. B keeps its x of 3 and both gain 5 in z.
    expectNear(box(p.single(0)->body()).low, Modeller::Vec3(0, 0, 5));
    expectNear(box(p.single(1)->body()).low, Modeller::Vec3(3, 0, 5));
}

// ---------------------------------------------------------------------------
// Clone arrays

TEST(CloneArrays, ReadingDefaultsAndDelays)
{
    QDomDocument d;
    ASSERT_TRUE(d.setContent(QStringLiteral(
        "<Operation name=\"SoftClone\" id=\"3\" axis2=\"5\">"
        "<Clones><Clone phi1=\"1\"/></Clones>"
        "<Clones>"
        "<Clone amplitude=\"0.5\"><Delta x=\"1\" ux=\"4\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/>"
        "<Delay value=\"2\" unit=\"1\"/></Clone>"
        "<Clone><Delay value=\"3\"/></Clone>"
        "<Clone/>"
        "</Clones></Operation>")));
    // No project is created in this test, so the global length unit is set here, before
    // globalSetup converts the shifts: 1 cm becomes 10 in this unit.
    g_projectLengthUnit = 3;
    CFDTDOperationClone clone;
    clone.readXml(d.documentElement());
    EXPECT_EQ(clone.axis(0), 0); // absent reads as 0
    EXPECT_EQ(clone.axis(1), 5);
    EXPECT_EQ(clone.axis(2), 0);
    // The first list has one entry and the second three, so appending would give 4 and keeping the
    // first would give 1.
    ASSERT_EQ(clone.clones().size(), 3u); // the second "Clones" replaced the first
    const CloneSetup setup = clone.globalSetup();
    ASSERT_EQ(setup.entries.size(), 3u);
    EXPECT_EQ(setup.mode, 3);
    expectNear(setup.entries[0].translation, Modeller::Vec3(10, 0, 0), 1e-12);
    EXPECT_DOUBLE_EQ(setup.entries[0].amplitude, 0.5);
    // The value 2 with the unit 1 is 2 nanoseconds, and the setup holds seconds. The next entry
    // gives no unit, and its 3 is scaled by 1e-12 instead.
    EXPECT_DOUBLE_EQ(setup.entries[0].delay, 2e-9);
    EXPECT_DOUBLE_EQ(setup.entries[1].delay, 3e-12); // no unit: picoseconds
    EXPECT_DOUBLE_EQ(setup.entries[2].delay, 0.0);   // no Delay
    expectNear(setup.entries[2].translation, Modeller::Vec3(0, 0, 0), 1e-12);
}

// The rotations are compared, not the angles, because different angles can describe the same
// rotation. With a middle angle of 90 degrees only the difference between the first and third
// counts: (25, 90, 0) and (0, 90, -25) are the same turn. The last triple covers that case.
TEST(CloneArrays, DecomposedAnglesRebuildTheRotation)
{
    const double triples[][3] = {{30, 0, 0}, {0, 45, 0}, {0, 0, -60}, {10, 20, 30}, {170, -80, 45}, {25, 90, 0}};
    for (const auto& t : triples) {
        SCOPED_TRACE(testing::Message() << t[0] << " " << t[1] << " " << t[2]);
        // The turns are applied about x, then y, then z. rotationAngles returns its angles, in
        // degrees, for this same order, so the rebuilding below must use it too; another order
        // would give a different matrix for triples such as (10, 20, 30).
        const Modeller::Transform r =
            Modeller::Transform::rotation(t[0] * kPi / 180, Modeller::Vec3(1, 0, 0))
                .then(Modeller::Transform::rotation(t[1] * kPi / 180, Modeller::Vec3(0, 1, 0)))
                .then(Modeller::Transform::rotation(t[2] * kPi / 180, Modeller::Vec3(0, 0, 1)));
        double angles[3];
        CFDTDOperationClone::rotationAngles(r.linear(), angles);
        const Modeller::Transform again =
            Modeller::Transform::rotation(angles[0] * kPi / 180, Modeller::Vec3(1, 0, 0))
                .then(Modeller::Transform::rotation(angles[1] * kPi / 180, Modeller::Vec3(0, 1, 0)))
                .then(Modeller::Transform::rotation(angles[2] * kPi / 180, Modeller::Vec3(0, 0, 1)));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(again.linear().m[i][j], r.linear().m[i][j], 1e-12);
    }
}

TEST(CloneArrays, CopiesLandWhereTheEntriesPlaceThem)
{
    // A unit cube at [0,1]^3 with a clone array about the reference point
    // (1, 0, 0): copy 1 moves by (5, 0, 0); copy 2 turns 90 degrees about z
    // (about the reference point), then moves by (0, 10, 0).
    Project p;
    // The clone operation names system 0, so it must exist before load.
    p.addSystem(0, 0, 0, 0);
    const QString clones = QStringLiteral(
        "<RefPoint x=\"1\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/>"
        "<Clones>"
        "<Clone amplitude=\"2\"><Delta x=\"5\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/>"
        "<Delay value=\"1\" unit=\"1\"/></Clone>"
        "<Clone phi3=\"90\" amplitude=\"3\"><Delta x=\"0\" ux=\"3\" y=\"10\" uy=\"3\" z=\"0\" uz=\"3\"/></Clone>"
        "</Clones>");
    // The operation lists no sources; it reaches A only through the history of A. The axes 0, 1
    // and 2 make phi3 a turn about z.
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0, 1}),
           cuboid(0, 0, 0, 0, 0, 1, 1, 1) +
               operation(QStringLiteral("SoftClone"), 1, {}, {}, QStringLiteral("axis1=\"0\" axis2=\"1\" axis3=\"2\""),
                         clones, 0));
    CFDTDSingle* a = p.single(0);
    // The copies are prepared on request, so this comes before copyCount and copy. The two corners
    // span a region far larger than the places where the copies end up.
    a->prepareCopies(Modeller::Vec3(-100, -100, -100), Modeller::Vec3(100, 100, 100));
    // Two entries give two copies; the original body is not counted among them, and copy(0) is the
    // first entry.
    ASSERT_EQ(a->copyCount(), 2);
    // This entry has no rotation, so the reference point has no effect and only the shift of 5
    // remains.
    const Modeller::Box3 first = box(a->copy(0));
    expectNear(first.low, Modeller::Vec3(5, 0, 0));
    expectNear(first.high, Modeller::Vec3(6, 1, 1));
    // [0,1]x[0,1] turned about (1,0) by 90 degrees is [0,1]x[-1,0]; then +10 in y.
    const Modeller::Box3 second = box(a->copy(1));
    // One corner traced through: (0,0,0) has the offset (-1,0,0) from the reference point, turns
    // to (0,-1,0), becomes (1,-1,0) and after the shift (1,9,0). Shifting before turning, or
    // turning about the global origin, would put the copy elsewhere.
    expectNear(second.low, Modeller::Vec3(0, 9, 0));
    expectNear(second.high, Modeller::Vec3(1, 10, 1));
    EXPECT_DOUBLE_EQ(a->copyAmplitude(0), 2.0);
    EXPECT_DOUBLE_EQ(a->copyDelay(0), 1e-9);
    EXPECT_DOUBLE_EQ(a->copyAmplitude(1), 3.0);
    // The body itself stays where it was.
    expectNear(box(a->body()).low, Modeller::Vec3(0, 0, 0));
}

TEST(CloneArrays, RotationAxesFollowTheSystemNotItsOrigin)
{
    // A system at (100, 0, 0) with the global axes: a 90-degree clone about
    // its Z axis turns about z, whatever the origin.
    Project p;
    CFDTDRelativeCS* system = p.addSystem(0, 100, 0, 0);
    CFDTDOperationClone clone;
    QDomDocument d;
    // All three axes are set to 2, so phi1, the first angle, is a turn about Z and not about X.
    ASSERT_TRUE(d.setContent(QStringLiteral("<Operation name=\"SoftClone\" axis1=\"2\" axis2=\"2\" axis3=\"2\">"
                                            "<Clones><Clone phi1=\"90\"/></Clones></Operation>")));
    clone.readXml(d.documentElement());
    clone.setRelativeCS(system);
    const CloneSetup setup = clone.globalSetup();
    ASSERT_EQ(setup.entries.size(), 1u);
    // The setup holds angles about the global x, y and z axes, not the phi values as read. The 90
    // degrees given as phi1 therefore come out as the third angle, and the first two must be 0.
    EXPECT_NEAR(setup.entries[0].angle1, 0.0, 1e-9);
    EXPECT_NEAR(setup.entries[0].angle2, 0.0, 1e-9);
    EXPECT_NEAR(setup.entries[0].angle3, 90.0, 1e-9);
}

// ---------------------------------------------------------------------------
// Models a change affects

TEST(OperationList, ModelsAreFollowedToTheModelsTheyAreMergedInto)
{
    // Unite 1 has the targets M (the model asked about) with sources A and
    // B; Unite 2 has the target A with sources C and D. M is merged into
    // C, D and B, in that order.
    CFDTDModel m(QStringLiteral("M")), a(QStringLiteral("A")), b(QStringLiteral("B")), c(QStringLiteral("C")),
        d(QStringLiteral("D"));
    // Models and operations are linked by hand on the stack; no project owns them or cleans up
    // after them.
    CFDTDOperationUnite first, second;
    first.targets().append(&m);
    first.sources().append(&a);
    first.sources().append(&b);
    second.targets().append(&a);
    second.sources().append(&c);
    second.sources().append(&d);
    // The walk finds where a model is merged by looking in that model's own history, so the
    // operations are added to M and A. B, C and D have none and end their branches.
    m.operations().append(&first);
    a.operations().append(&second);
    CFDTDObjectList out;
    m.collectSourceModels(out);
    ASSERT_EQ(out.count(), 3);
    // A is itself a target and is replaced by its sources C and D before the walk goes on to B,
    // which explains the order. Neither A nor M appears in the result.
    EXPECT_EQ(out.at(0), &c);
    EXPECT_EQ(out.at(1), &d);
    EXPECT_EQ(out.at(2), &b);
    // A model that is merged into nothing yields itself. The count of 1 also shows that the three
    // earlier results were dropped first.
    b.collectSourceModels(out);
    ASSERT_EQ(out.count(), 1);
    EXPECT_EQ(out.at(0), &b);

    // Models merged into each other end the walk.
    CFDTDOperationUnite back;
    // This closes the loop M to A to C and back to M. The check that follows only asks that the
    // walk ends with something in the list; which models remain is left open.
    back.targets().append(&c);
    back.sources().append(&m);
    c.operations().append(&back);
    m.collectSourceModels(out);
    EXPECT_GE(out.count(), 1);
    // The histories hold addresses of local operations, which are declared after the models and so
    // destroyed before them. Emptying the lists with false keeps the models from holding or
    // freeing those pointers.
    for (CFDTDModel* model : {&m, &a, &b, &c, &d})
        model->operations().clear(false);
    out.clear(false);
}

TEST(OperationList, AParameterOfAConsumedModelRebuildsTheModelThatConsumesIt)
{
    Project p;
    // Spelled out instead of using the cuboid helper, because the width needs the text w beside
    // its stored value.
    const QString sizedCuboid = operation(QStringLiteral("CreateCuboid"), 1, {1}, {}, QString(),
                                          QStringLiteral("<Width value=\"1\" svalue=\"w\" unit=\"3\"/>") +
                                              value(QStringLiteral("Depth"), 1) + value(QStringLiteral("Height"), 1) +
                                              point(QStringLiteral("RefPoint"), 0, 0, 0));
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0, 2}) +
               model(QStringLiteral("Single"), 1, QStringLiteral("B"), {1, 2}),
           cuboid(0, 0, 0, 0, 0, 1, 1, 1) + sizedCuboid + operation(QStringLiteral("Unite"), 2, {0}, {1}), false);
    CFDTDObjectList affected;
    p.operations.affectedModels(QStringList{QStringLiteral("w")}, affected);
    // w occurs only in the cuboid of B, but B is a target of the Unite and is consumed by A. So A
    // is reported in place of B, not along with it.
    ASSERT_EQ(affected.count(), 1);
    EXPECT_EQ(affected.at(0), p.models.findById(0));
    affected.clear(false);
}

// ---------------------------------------------------------------------------
// Writing the elements back

namespace {

// Every attribute and child of expected is found in actual, with the same
// values, children matched by position among those of the same tag.
void expectContains(const QDomElement& expected, const QDomElement& actual, const QString& path)
{
    // A missing child arrives here as a null element and is reported with its path, such as
    // Operation/Clones/Clone. The failed assertion leaves only this level of the recursion; the
    // caller goes on with the next child.
    ASSERT_FALSE(actual.isNull()) << path.toStdString();
    EXPECT_EQ(actual.tagName(), expected.tagName()) << path.toStdString();
    const QDomNamedNodeMap attributes = expected.attributes();
    // The comparison runs one way: attributes that only the written element has are accepted, so a
    // writer may add defaults. Values are compared as text, so 1.5 written as 1.50 would fail.
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr a = attributes.item(i).toAttr();
        EXPECT_TRUE(actual.hasAttribute(a.name())) << (path + "@" + a.name()).toStdString();
        EXPECT_EQ(actual.attribute(a.name()), a.value()) << (path + "@" + a.name()).toStdString();
    }
    QMap<QString, int> seen;
    for (QDomElement child = expected.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // Counts the earlier siblings of the same tag: the first Clone gets 0, the second 1. The
        // loop below steps that many places on from the first match, so order matters within a tag
        // but not between different tags.
        const int n = seen[child.tagName()]++;
        QDomElement match = actual.firstChildElement(child.tagName());
        for (int k = 0; k < n && !match.isNull(); ++k)
            match = match.nextSiblingElement(child.tagName());
        expectContains(child, match, path + "/" + child.tagName());
    }
}

} // namespace

TEST(OperationList, ElementsReadFromAFileAreWrittenBack)
{
    // Mixes a text, empty texts and three different units, so writing back must keep each as it
    // was read, without converting units, evaluating a*2 or dropping the empty attributes.
    const QString point9 = QStringLiteral("x=\"1.5\" sx=\"a*2\" ux=\"4\" y=\"-2\" sy=\"\" uy=\"3\" z=\"0\" sz=\"\" uz=\"7\"");
    // Rotate lists its source twice to show that duplicates survive the round trip. In SoftClone
    // arg replaces both %1 markers, so the reference point and the shift carry the same
    // attributes.
    const std::vector<QString> elements = {
        operation(QStringLiteral("Move"), 1, {0}, {}, QString(), QStringLiteral("<Delta %1/>").arg(point9), 0),
        operation(QStringLiteral("Rotate"), 1, {0, 0}, {}, QStringLiteral("angle=\"30\" sangle=\"t/2\" axis=\"1\"")),
        operation(QStringLiteral("Reflect"), 1, {0}, {},  QString(),
                  QStringLiteral("<RefPt %1/><Normal x=\"1\" sx=\"\" y=\"0\" sy=\"n\" z=\"0\" sz=\"\"/>").arg(point9)),
        operation(QStringLiteral("Transform"), 1, {0}, {}, QStringLiteral("x=\"x+1\" y=\"y\" z=\"2*z\"")),
        operation(QStringLiteral("Unite"), 1, {0}, {1}),
        operation(QStringLiteral("SoftClone"), 1, {0}, {}, QStringLiteral("axis1=\"2\" axis2=\"0\" axis3=\"1\""),
                  QStringLiteral("<RefPoint %1/><Clones>"
                                 "<Clone phi1=\"10\" sphi1=\"\" phi2=\"0\" sphi2=\"p\" phi3=\"0\" sphi3=\"\" "
                                 "amplitude=\"0.5\"><Delta %1/><Delay value=\"2\" unit=\"1\"/></Clone>"
                                 "</Clones>")
                      .arg(point9)),
    };
    for (const QString& xml : elements) {
        SCOPED_TRACE(xml.toStdString());
        Project p;
        p.addSystem(0, 0, 0, 0);
        // Both models exist only so that the ids 0 and 1 can be linked, since the written sources
        // and targets come from those links. Nothing is built, so the parameters in the texts need
        // no values.
        p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {}) +
                   model(QStringLiteral("Single"), 1, QStringLiteral("B"), {}),
               xml, false);
        ASSERT_EQ(p.operations.count(), 1);
        QDomDocument in;
        ASSERT_TRUE(in.setContent(xml));
        QDomDocument out;
        const QDomElement written = dynamic_cast<CFDTDOperation*>(p.operations.at(0))->writeXml(out);
        expectContains(in.documentElement(), written, QStringLiteral("Operation"));
    }
}

TEST(OperationList, WrittenDefaultsOfTransformAndClone)
{
    Project p;
    // Here load does apply the histories, which the expected law texts below depend on.
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0, 1, 2}),
           cuboid(0, 0, 0, 0, 0, 1, 1, 1) + operation(QStringLiteral("Transform"), 1, {0}, {}) +
               operation(QStringLiteral("SoftClone"), 2, {0}, {}, QString(), QStringLiteral("<Clones><Clone/></Clones>")));
    QDomDocument out;
    // After a build the empty law texts are filled in.
    const QDomElement transform = dynamic_cast<CFDTDOperation*>(p.operations.at(1))->writeXml(out);
    EXPECT_EQ(transform.attribute(QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(transform.attribute(QStringLiteral("z")), QStringLiteral("z"));
    // A clone without "Delay" is written with the default delay; a missing
    // "RefPoint" with the constructor default.
    const QDomElement clone = dynamic_cast<CFDTDOperation*>(p.operations.at(2))->writeXml(out);
    const QDomElement delay =
        clone.firstChildElement(QStringLiteral("Clones")).firstChildElement(QStringLiteral("Clone")).firstChildElement(
            QStringLiteral("Delay"));
    EXPECT_EQ(delay.attribute(QStringLiteral("value")), QStringLiteral("0"));
    EXPECT_EQ(delay.attribute(QStringLiteral("unit")), QStringLiteral("1"));
    EXPECT_EQ(clone.firstChildElement(QStringLiteral("RefPoint")).attribute(QStringLiteral("ux")), QStringLiteral("3"));
}

TEST(OperationList, RebuildingFromTheRootSystemLeavesConsumedModelsWithoutBodies)
{
    // Every operation is placed in the root system; B is united into A. The
    // rebuild of the root's tree builds A only (B is merged into it), so B
    // does not reach the case on its own, whatever the list order.
    Project p;
    CFDTDRelativeCS* root = p.addSystem(0, 0, 0, 0);
    // B comes first in the list, and load does not build, so the bodies checked below come from
    // the rebuild alone. The last argument of each cuboid and of the Unite places it in system 0.
    p.load(model(QStringLiteral("Single"), 1, QStringLiteral("B"), {1, 2}) +
               model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0, 2}),
           cuboid(0, 0, 0, 0, 0, 1, 1, 1, 0) + cuboid(1, 1, 1, 0, 0, 1, 1, 1, 0) +
               operation(QStringLiteral("Unite"), 2, {0}, {1}, QString(), QString(), 0),
           false);
    root->rebuildAffectedModels();
    ASSERT_TRUE(p.single(0)->hasBody());
    // [0,1] and [1,2] along x share only a face, so the volumes simply add up to 2.
    expectRelative(volume(p.single(0)->body()), 2.0);
    EXPECT_FALSE(p.single(1)->hasBody());
}

TEST(CloneArrays, SubstitutedTextsOfAllOperationKinds)
{
    // The replacement is a sum, so it must be put in brackets: with a = 3, (a+1)*2 is 8, while
    // a+1*2 would be 5.
    const QMap<QString, QString> map{{QStringLiteral("d"), QStringLiteral("a+1")}};
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral(
        "<Operation name=\"SoftClone\"><RefPoint x=\"0\" sx=\"d\" ux=\"3\"/>"
        "<Clones><Clone phi2=\"0\" sphi2=\"d*2\"><Delta x=\"0\" sx=\"\" sy=\"d\" ux=\"3\"/></Clone></Clones></Operation>")));
    CFDTDOperationClone clone;
    clone.readXml(doc.documentElement());
    // Works on the texts alone: a has no value here, and none is needed.
    clone.substituteParameters(map);
    EXPECT_EQ(clone.refPoint().sx, QStringLiteral("(a+1)"));
    // phi2 is the second angle and so has the index 1. Only the name d is replaced; the rest of
    // the expression stays as it was.
    EXPECT_EQ(clone.clones()[0].phiText[1], QStringLiteral("(a+1)*2"));
    EXPECT_EQ(clone.clones()[0].delta.sx, QString()); // empty texts stay empty
    EXPECT_EQ(clone.clones()[0].delta.sy, QStringLiteral("(a+1)"));

    QDomDocument rot;
    ASSERT_TRUE(rot.setContent(QStringLiteral("<Operation name=\"Rotate\" sangle=\"d/2\"/>")));
    CFDTDOperationRotate rotate;
    rotate.readXml(rot.documentElement());
    rotate.substituteParameters(map);
    // Without the brackets this would read a+1/2, which halves only the 1.
    EXPECT_EQ(rotate.angleText(), QStringLiteral("(a+1)/2"));

    QDomDocument mv;
    ASSERT_TRUE(mv.setContent(QStringLiteral("<Operation name=\"Move\"><Delta sz=\"d\"/></Operation>")));
    CFDTDOperationMove move;
    move.readXml(mv.documentElement());
    move.substituteParameters(map);
    EXPECT_EQ(move.delta().sz, QStringLiteral("(a+1)"));
}
