#pragma once
// Internal to the modeller layer: the kernel side of the entity handles.
// Only the layer's own source files include this header; it is the one
// place where kernel types meet the layer's types.

#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"
#include "Modeller_Outcome.h"

#include <Standard_Failure.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <exception>
#include <string>
#include <utility>

namespace Modeller {
namespace Detail {

struct EntityData {
    EntityKind kind = EntityKind::Null;
    TopoDS_Shape shape;
    bool sheet = false;

    template <class H>
    static H wrap(EntityKind kind, const TopoDS_Shape &shape, bool sheet = false)
    {
        if (shape.IsNull())
            return H();
        auto d = std::make_unique<EntityData>();
        d->kind = kind;
        d->shape = shape;
        d->sheet = sheet;
        return H(std::move(d));
    }
};

inline const TopoDS_Shape &shapeOf(const Entity &e)
{
    static const TopoDS_Shape none;
    return e.data() ? e.data()->shape : none;
}

inline Body wrapBody(const TopoDS_Shape &s, bool sheet = false)
{
    return EntityData::wrap<Body>(EntityKind::Body, s, sheet);
}

inline gp_Pnt toPnt(const Vec3 &v) { return gp_Pnt(v.x, v.y, v.z); }
inline gp_Vec toVec(const Vec3 &v) { return gp_Vec(v.x, v.y, v.z); }
inline Vec3 fromPnt(const gp_Pnt &p) { return Vec3(p.X(), p.Y(), p.Z()); }
inline Vec3 fromVec(const gp_Vec &v) { return Vec3(v.X(), v.Y(), v.Z()); }
inline Vec3 fromDir(const gp_Dir &v) { return Vec3(v.X(), v.Y(), v.Z()); }

// Runs a kernel step; a kernel exception becomes a failed outcome that
// names the step.
template <class F>
Outcome guarded(const char *what, F &&step)
{
    try {
        return step();
    } catch (const Standard_Failure &f) {
        const char *msg = f.GetMessageString();
        return Outcome::failure(std::string(what) + ": " +
                                (msg && *msg ? msg : f.DynamicType()->Name()));
    } catch (const std::exception &e) {
        return Outcome::failure(std::string(what) + ": " + e.what());
    } catch (...) {
        return Outcome::failure(std::string(what) + ": unknown kernel error");
    }
}

} // namespace Detail
} // namespace Modeller
