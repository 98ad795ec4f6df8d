// The first build of a project through its coordinate tree: the models of
// the operations placed in the root system and its children are built, in
// their systems; models placed elsewhere are not.

#include "support/model_test_support.h"

using namespace ModelTest;

namespace {

TEST(PrimitiveRebuild, ModelsOfTheRootTreeAreBuiltInTheirSystems)
{
    Project p;
    CFDTDRelativeCS* root = p.addSystem(0, 10, 0, 0);
    CFDTDRelativeCS* child = p.addSystem(1, 0, 0, 0);
    CFDTDRelativeCS* other = p.addSystem(2, 0, 0, 100);
    // Child at (0, 5, 0) in the root's frame: (10, 5, 0) globally.
    child->setReference(root);
    root->children().append(child);
    ExpressionPoint o;
    o.y = 5;
    o.ux = o.uy = o.uz = 3;
    child->setOrigin(o);

    p.load(model(QStringLiteral("Single"), 1, QStringLiteral("a"), {11}) +
               model(QStringLiteral("Single"), 2, QStringLiteral("b"), {12}) +
               model(QStringLiteral("Single"), 3, QStringLiteral("c"), {13}),
           cuboid(11, 1, 0, 0, 0, 1, 1, 1, 0) + cuboid(12, 2, 0, 0, 0, 2, 2, 2, 1) +
               cuboid(13, 3, 0, 0, 0, 3, 3, 3, 2),
           false);
    for (int id : {1, 2, 3})
        EXPECT_FALSE(p.single(id)->hasBody());

    root->rebuildAffectedModels();
    ASSERT_TRUE(p.single(1)->hasBody());
    ASSERT_TRUE(p.single(2)->hasBody());
    EXPECT_FALSE(p.single(3)->hasBody()); // placed in another root
    expectNear(box(p.single(1)->body()).low, {10, 0, 0});
    expectNear(box(p.single(2)->body()).low, {10, 5, 0});
    expectNear(box(p.single(2)->body()).high, {12, 7, 2});

    // A second rebuild replaces the bodies; the other root builds its own.
    const Modeller::Body first = p.single(1)->body();
    root->rebuildAffectedModels();
    EXPECT_FALSE(p.single(1)->body().isSame(first));
    EXPECT_NEAR(volume(p.single(1)->body()), 1.0, 1e-9);
    other->rebuildAffectedModels();
    ASSERT_TRUE(p.single(3)->hasBody());
    expectNear(box(p.single(3)->body()).low, {0, 0, 100});
}

} // namespace
