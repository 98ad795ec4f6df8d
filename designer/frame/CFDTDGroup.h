#pragma once

#include <vector>

#include "CFDTDModel.h"
#include "Modeller_Entity.h"

// A model made of other models: its history is "CreateGroup", then a
// "Group" operation that names the group as its source and the members as
// its targets, then operations that act on the whole group (moves, clone
// arrays, ...). Its bodies are the members' own bodies.
class CFDTDGroup : public CFDTDModel {
public:
    explicit CFDTDGroup(const QString& name);
    ~CFDTDGroup() override;

    // Resets the clone set-up, builds every member and collects their
    // bodies, then applies the later self operations of the history to the
    // group.
    void build() override;

    // Empties the body list and releases the bodies of the members.
    void releaseBodies();

    // The members' bodies, each once; the members own them, and a change
    // through one of these handles changes the member's body.
    const std::vector<Modeller::Body*>& bodies() const { return m_bodies; }

private:
    // The "Group" operation that makes up this group, or null.
    class CFDTDOperationGroup* grouping();
    void addBody(Modeller::Body* body);

    std::vector<Modeller::Body*> m_bodies;
    bool m_building = false; // guards against groups that contain each other
};
