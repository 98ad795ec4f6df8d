#include <gtest/gtest.h>

#include <QDomDocument>
#include <memory>

#include "frame/CFDTDList.h"
#include "frame/CFDTDObject.h"
#include "frame/CFDTDObjectList.h"

namespace {

// Counts its live instances so that tests can see deletions.
class CountedObject : public CFDTDObject {
public:
    explicit CountedObject(const QString& name, int32_t id = 0) : CFDTDObject(name)
    {
        setId(id);
        ++alive;
    }
    ~CountedObject() override { --alive; }
    static int alive;
};
int CountedObject::alive = 0;

struct ThreeObjects : ::testing::Test {
    CountedObject a{"a", 10}, b{"b", 11}, c{"c", 12};
    CFDTDObjectList list;
    void SetUp() override
    {
        list.append(&a);
        list.append(&b);
        list.append(&c);
    }
};

} // namespace

TEST(ObjectList, EmptyListAnswersNullEverywhere)
{
    CFDTDObjectList list;
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.last(), nullptr);
    EXPECT_EQ(list.next(), nullptr);
    EXPECT_EQ(list.previous(), nullptr);
    EXPECT_EQ(list.findById(0), nullptr);
    CountedObject other("x");
    EXPECT_EQ(list.indexOf(&other), -1);
    list.numberItems();
    list.clear(true);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(other.name(), QString("x"));
}

TEST_F(ThreeObjects, ForwardWalkStopsOnLastEntry)
{
    EXPECT_EQ(list.first(), &a);
    EXPECT_EQ(list.next(), &b);
    EXPECT_EQ(list.next(), &c);
    EXPECT_EQ(list.next(), nullptr);
    // The cursor stayed on the last entry.
    EXPECT_EQ(list.previous(), &b);
}

TEST_F(ThreeObjects, PreviousAfterFirstIsNullAndLeavesCursor)
{
    EXPECT_EQ(list.first(), &a);
    EXPECT_EQ(list.previous(), nullptr);
    EXPECT_EQ(list.next(), &b);
}

TEST_F(ThreeObjects, BackwardWalk)
{
    EXPECT_EQ(list.last(), &c);
    EXPECT_EQ(list.previous(), &b);
    EXPECT_EQ(list.previous(), &a);
    EXPECT_EQ(list.previous(), nullptr);
    EXPECT_EQ(list.next(), &b);
}

TEST_F(ThreeObjects, IndexOfMovesCursorAndFindsLowestPosition)
{
    list.append(&b);
    EXPECT_EQ(list.indexOf(&b), 1);
    EXPECT_EQ(list.next(), &c);
    CountedObject absent("absent");
    EXPECT_EQ(list.indexOf(&absent), -1);
    // At the end: next gives nothing, previous gives the last entry.
    EXPECT_EQ(list.next(), nullptr);
    EXPECT_EQ(list.previous(), &b);
}

TEST_F(ThreeObjects, FindByIdReturnsEarlierOfEqualIdsAndLeavesCursor)
{
    c.setId(11);
    EXPECT_EQ(list.findById(11), &b);
    EXPECT_EQ(list.next(), &c);
    EXPECT_EQ(list.findById(99), nullptr);
    // No match: the cursor is on the last entry.
    EXPECT_EQ(list.next(), nullptr);
    EXPECT_EQ(list.previous(), &b);
}

TEST_F(ThreeObjects, NumberItemsRenumbersInListOrder)
{
    list.numberItems();
    EXPECT_EQ(a.id(), 0);
    EXPECT_EQ(b.id(), 1);
    EXPECT_EQ(c.id(), 2);
    EXPECT_EQ(list.next(), nullptr); // on the last entry
    EXPECT_EQ(list.previous(), &b);
}

TEST_F(ThreeObjects, ReferencesAreNeverDeleted)
{
    const int before = CountedObject::alive;
    list.clear(false);
    EXPECT_EQ(list.count(), 0);
    list.append(&a);
    list.append(&a); // the same object twice
    list.clear(true);
    EXPECT_EQ(CountedObject::alive, before);
    {
        CFDTDObjectList scoped;
        scoped.append(&b);
    }
    EXPECT_EQ(CountedObject::alive, before);
    EXPECT_EQ(b.name(), QString("b"));
}

TEST(ObjectList, OwnedObjectsDeletedOnceByTheirOwnerOnly)
{
    const int before = CountedObject::alive;
    CFDTDObjectList owner;
    CFDTDObjectList view;
    auto made = std::make_unique<CountedObject>("m");
    CFDTDObject* raw = made.get();
    owner.appendOwned(std::move(made));
    owner.append(raw); // listed twice
    view.append(raw);
    EXPECT_TRUE(owner.ownsObject(raw));
    EXPECT_FALSE(view.ownsObject(raw));
    EXPECT_EQ(CountedObject::alive, before + 1);

    view.clear(true); // not the owner: nothing deleted
    EXPECT_EQ(CountedObject::alive, before + 1);
    owner.clear(false); // references dropped, object kept
    EXPECT_EQ(CountedObject::alive, before + 1);
    EXPECT_EQ(owner.count(), 0);
    owner.clear(true);
    EXPECT_EQ(CountedObject::alive, before);

    {
        CFDTDObjectList scoped;
        scoped.appendOwned(std::make_unique<CountedObject>("n"));
        EXPECT_EQ(CountedObject::alive, before + 1);
    }
    EXPECT_EQ(CountedObject::alive, before);
}

TEST(ObjectList, NullObjectsAreNotListed)
{
    CFDTDObjectList list;
    list.append(nullptr);
    list.appendOwned(nullptr);
    EXPECT_EQ(list.count(), 0);
}

TEST(ObjectList, WriteSlotBuildsNullElement)
{
    CFDTDObjectList list;
    QDomDocument document;
    EXPECT_EQ(list.writeXml(document).tagName(), QString("NULL"));
}

TEST(TemplateList, OwningListDeletesEachDistinctEntryOnce)
{
    const int before = CountedObject::alive;
    {
        CFDTDList<CountedObject> owning(true);
        auto* x = new CountedObject("x");
        owning.append(x);
        owning.append(x);
        owning.append(new CountedObject("y"));
        EXPECT_EQ(CountedObject::alive, before + 2);
    }
    EXPECT_EQ(CountedObject::alive, before);

    CFDTDList<CountedObject> owning(true);
    auto* z = new CountedObject("z");
    owning.append(z);
    owning.clear(false);
    // clear(false) only drops the entry.
    EXPECT_EQ(CountedObject::alive, before + 1);
    delete z;
    EXPECT_EQ(CountedObject::alive, before);
}

TEST(TemplateList, NonOwningListLeavesEntries)
{
    CountedObject x("x");
    const int before = CountedObject::alive;
    {
        CFDTDList<CountedObject> refs(false);
        refs.append(&x);
        refs.clear(true);
        refs.append(&x);
    }
    EXPECT_EQ(CountedObject::alive, before);
}

TEST(ObjectBase, CloneOfBaseIsNullAndNameIsKept)
{
    CFDTDObject object(QStringLiteral("thing"));
    EXPECT_EQ(object.name(), QString("thing"));
    EXPECT_EQ(object.clone(), nullptr);
    object.setName(QStringLiteral("other"));
    object.setId(42);
    EXPECT_EQ(object.name(), QString("other"));
    EXPECT_EQ(object.id(), 42);
    EXPECT_EQ(object.attachments().count(), 0);
}

TEST(ObjectBase, CollectMapKeysEmptiesOutAndSortsByCodeUnits)
{
    CFDTDObject object;
    QStringList out{"stale"};
    object.collectMapKeys({}, out);
    EXPECT_TRUE(out.isEmpty());
    QMap<QString, double> map{{"b", 1}, {"A", 2}, {"a", 3}};
    object.collectMapKeys(map, out);
    EXPECT_EQ(out, (QStringList{"A", "a", "b"}));
}
