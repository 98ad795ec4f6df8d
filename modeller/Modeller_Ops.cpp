#include "Modeller_Ops.h"

#include "Modeller_KernelPrivate.h"
#include "Modeller_Tolerance.h"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_GTransform.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <gp_GTrsf.hxx>
#include <gp_Trsf.hxx>

#include <cmath>

namespace Modeller {

using Detail::guarded;
using Detail::shapeOf;

Outcome transformEntity(Entity &entity, const Transform &transform)
{
    if (entity.isNull())
        return Outcome::failure("transform entity: no entity");
    const Matrix3 &a = transform.linear();
    const Vec3 &t = transform.translationPart();
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(t[i]) || !std::isfinite(a.m[i][0]) || !std::isfinite(a.m[i][1]) ||
            !std::isfinite(a.m[i][2]))
            return Outcome::failure("transform entity: the transform is not finite");
    }
    Transform check;
    if (!transform.inverse(check))
        return Outcome::failure("transform entity: the transform is singular");
    if (transform.isIdentity())
        return Outcome::success();
    return guarded("transform entity", [&] {
        TopoDS_Shape result;
        if (transform.isConformal()) {
            gp_Trsf trsf;
            trsf.SetValues(a.m[0][0], a.m[0][1], a.m[0][2], t.x, a.m[1][0], a.m[1][1], a.m[1][2],
                           t.y, a.m[2][0], a.m[2][1], a.m[2][2], t.z);
            // A rigid motion only changes the placement; anything else
            // rewrites the geometry.
            const bool rigid = std::fabs(trsf.ScaleFactor() - 1.0) < 1e-12;
            BRepBuilderAPI_Transform mk(entity.data()->shape, trsf, !rigid);
            if (!mk.IsDone())
                return Outcome::failure("transform entity: not done");
            result = mk.Shape();
        } else {
            gp_GTrsf g;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    g.SetValue(i + 1, j + 1, a.m[i][j]);
            g.SetValue(1, 4, t.x);
            g.SetValue(2, 4, t.y);
            g.SetValue(3, 4, t.z);
            BRepBuilderAPI_GTransform mk(entity.data()->shape, g, Standard_True);
            if (!mk.IsDone())
                return Outcome::failure("transform entity: not done");
            result = mk.Shape();
        }
        if (result.IsNull())
            return Outcome::failure("transform entity: no result");
        entity.data()->shape = result;
        return Outcome::success();
    });
}

Outcome copyBody(const Body &body, Body &out)
{
    out = Body();
    if (body.isNull())
        return Outcome::failure("copy body: no body");
    return guarded("copy body", [&] {
        BRepBuilderAPI_Copy mk(shapeOf(body), Standard_True, Standard_False);
        if (!mk.IsDone())
            return Outcome::failure("copy body: not done");
        out = Detail::wrapBody(mk.Shape(), body.isSheet());
        return Outcome::success();
    });
}

namespace {

template <class Algo>
Outcome boolean(const char *what, Body &tool, Body &blank)
{
    if (tool.isNull() || blank.isNull())
        return Outcome::failure(std::string(what) + ": missing body");
    return guarded(what, [&] {
        Algo op(blank.data()->shape, tool.data()->shape);
        if (!op.IsDone() || op.HasErrors())
            return Outcome::failure(std::string(what) + ": boolean failed");
        blank.data()->shape = op.Shape();
        tool.release();
        return Outcome::success();
    });
}

} // namespace

Outcome unite(Body &tool, Body &blank) { return boolean<BRepAlgoAPI_Fuse>("unite", tool, blank); }

Outcome subtract(Body &tool, Body &blank)
{
    return boolean<BRepAlgoAPI_Cut>("subtract", tool, blank);
}

Outcome intersect(Body &tool, Body &blank)
{
    return boolean<BRepAlgoAPI_Common>("intersect", tool, blank);
}

} // namespace Modeller
