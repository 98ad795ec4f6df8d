#pragma once
// Handles of modeller entities: bodies and their faces, wires, edges and
// vertices.
//
// A handle has value semantics: copying a handle gives a second handle to
// the same geometry, and every operation that changes an entity (transform,
// boolean, ...) changes only the handle it is given. A default-constructed
// handle, or one that an operation has used up, is null.
//
// A Body is a solid, a sheet, a wire or a point body, or a mixture of these.
// Its sheet flag records that the body has been marked as a two-dimensional,
// double-sided sheet (bodyTo2d); the flag travels with copies and
// transforms and does not change the geometry.

#include <memory>

namespace Modeller {

namespace Detail {
struct EntityData;
}

enum class EntityKind { Null, Body, Face, Wire, Edge, Vertex };

class Entity {
public:
    Entity();
    Entity(const Entity &other);
    Entity(Entity &&other) noexcept;
    Entity &operator=(const Entity &other);
    Entity &operator=(Entity &&other) noexcept;
    virtual ~Entity();

    bool isNull() const;
    EntityKind kind() const;
    // Drops the geometry; the handle becomes null.
    void release();
    // True when both handles name the same geometry in the same place.
    bool isSame(const Entity &other) const;

    // Kernel side of the handle; only the modeller layer uses it.
    Detail::EntityData *data() { return m_data.get(); }
    const Detail::EntityData *data() const { return m_data.get(); }

protected:
    explicit Entity(std::unique_ptr<Detail::EntityData> data);

private:
    std::unique_ptr<Detail::EntityData> m_data;

    friend struct Detail::EntityData;
};

class Body : public Entity {
public:
    Body() = default;
    bool isSheet() const;
    void setSheet(bool sheet);
    // True when the body holds any geometry (a body may be non-null and
    // still empty, for instance after subtracting everything from it).
    bool hasLump() const;

private:
    using Entity::Entity;
    friend struct Detail::EntityData;
};

class Face : public Entity {
public:
    Face() = default;

private:
    using Entity::Entity;
    friend struct Detail::EntityData;
};

class Wire : public Entity {
public:
    Wire() = default;

private:
    using Entity::Entity;
    friend struct Detail::EntityData;
};

class Edge : public Entity {
public:
    Edge() = default;

private:
    using Entity::Entity;
    friend struct Detail::EntityData;
};

class Vertex : public Entity {
public:
    Vertex() = default;

private:
    using Entity::Entity;
    friend struct Detail::EntityData;
};

} // namespace Modeller
