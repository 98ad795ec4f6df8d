#include "CFDTDGroup.h"

#include <algorithm>
#include <cstdio>

#include "operations/CFDTDOperationGroup.h"
#include "operations/CFDTDOperationSelf.h"
#include "CFDTDSingle.h"

CFDTDGroup::CFDTDGroup(const QString& name) : CFDTDModel(name) {}

CFDTDGroup::~CFDTDGroup() = default;

CFDTDOperationGroup* CFDTDGroup::grouping()
{
    if (operations().count() < 2)
        return nullptr;
    auto* operation = dynamic_cast<CFDTDOperationGroup*>(operations().at(1));
    if (!operation || operation->sources().indexOf(this) < 0)
        return nullptr;
    return operation;
}

void CFDTDGroup::addBody(Modeller::Body* body)
{
    if (body && !body->isNull() && std::find(m_bodies.begin(), m_bodies.end(), body) == m_bodies.end())
        m_bodies.push_back(body);
}

void CFDTDGroup::build()
{
    resetClones();
    m_bodies.clear();
    if (m_building) {
        std::fputs("Warning: a group contains itself; its inner occurrence is left empty.\n", stdout);
        return;
    }
    CFDTDOperationGroup* operation = grouping();
    if (!operation)
        return;
    m_building = true;
    CFDTDObjectList& members = operation->targets();
    for (int i = 0; i < members.count(); ++i) {
        if (auto* single = dynamic_cast<CFDTDSingle*>(members.at(i))) {
            single->build();
            addBody(single->bodyHandle());
        } else if (auto* group = dynamic_cast<CFDTDGroup*>(members.at(i))) {
            group->build();
            for (Modeller::Body* body : group->bodies())
                addBody(body);
        }
    }
    m_building = false;
    for (int i = 2; i < operations().count(); ++i) {
        if (auto* self = dynamic_cast<CFDTDOperationSelf*>(operations().at(i)))
            self->apply(this, -1);
    }
}

void CFDTDGroup::releaseBodies()
{
    m_bodies.clear();
    if (m_building)
        return;
    CFDTDOperationGroup* operation = grouping();
    if (!operation)
        return;
    m_building = true;
    CFDTDObjectList& members = operation->targets();
    for (int i = 0; i < members.count(); ++i) {
        if (auto* single = dynamic_cast<CFDTDSingle*>(members.at(i)))
            single->releaseBody();
        else if (auto* group = dynamic_cast<CFDTDGroup*>(members.at(i)))
            group->releaseBodies();
    }
    m_building = false;
}
