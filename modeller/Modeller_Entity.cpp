/*
 * Implements handles that copy their EntityData record when copied and count as null when they
 * have no record or its shape is null.
 */
#include "Modeller_Entity.h"

#include "Modeller_KernelPrivate.h"

#include <TopExp_Explorer.hxx>

namespace Modeller {

Entity::Entity() = default;
Entity::Entity(std::unique_ptr<Detail::EntityData> data) : m_data(std::move(data)) {}
Entity::Entity(const Entity &other)
    : m_data(other.m_data ? std::make_unique<Detail::EntityData>(*other.m_data) : nullptr)
{
}
Entity::Entity(Entity &&other) noexcept = default;
Entity &Entity::operator=(const Entity &other)
{
    if (this != &other)
        m_data = other.m_data ? std::make_unique<Detail::EntityData>(*other.m_data) : nullptr;
    return *this;
}
Entity &Entity::operator=(Entity &&other) noexcept = default;
Entity::~Entity() = default;

bool Entity::isNull() const { return !m_data || m_data->shape.IsNull(); }

EntityKind Entity::kind() const { return isNull() ? EntityKind::Null : m_data->kind; }

void Entity::release() { m_data.reset(); }

bool Entity::isSame(const Entity &other) const
{
    // Two null handles are the same; a null and a non-null one are not.
    if (isNull() || other.isNull())
        return isNull() && other.isNull();
    // IsSame ignores orientation, so a face and its reversed counterpart match.
    return m_data->shape.IsSame(other.m_data->shape) &&
           m_data->shape.Location() == other.m_data->shape.Location();
}

bool Body::isSheet() const { return data() && data()->sheet; }

void Body::setSheet(bool sheet)
{
    // Without a record the flag is dropped silently.
    if (data())
        data()->sheet = sheet;
}

bool Body::hasLump() const
{
    if (isNull())
        return false;
    // One vertex is enough, so the search stops at the first; an empty compound has none.
    TopExp_Explorer ex(data()->shape, TopAbs_VERTEX);
    return ex.More();
}

} // namespace Modeller
