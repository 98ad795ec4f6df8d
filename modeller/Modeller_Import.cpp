#include "Modeller_Import.h"

#include "Modeller_KernelPrivate.h"

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>

#include <sstream>

namespace Modeller {

namespace {

// The text without a leading byte order mark and white space.
std::string::size_type contentStart(const std::string &text)
{
    std::string::size_type i = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        i = 3;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    return i;
}

bool hasGeometry(const TopoDS_Shape &shape)
{
    if (shape.IsNull())
        return false;
    return TopExp_Explorer(shape, TopAbs_VERTEX).More();
}

} // namespace

BodyFormat bodyFormatOf(const std::string &text)
{
    const std::string::size_type i = contentStart(text);
    if (text.compare(i, 16, "CASCADE Topology") == 0)
        return BodyFormat::Brep;
    // A BREP file as OpenCASCADE writes it carries this line first.
    if (text.compare(i, 19, "DBRep_DrawableShape") == 0) {
        const std::string::size_type next = contentStart(text.substr(i + 19));
        if (text.compare(i + 19 + next, 16, "CASCADE Topology") == 0)
            return BodyFormat::Brep;
    }
    if (text.compare(i, 12, "ISO-10303-21") == 0)
        return BodyFormat::Step;
    return BodyFormat::Unknown;
}

Outcome readBody(const std::string &text, Body &out, double &millimetresPerUnit)
{
    out = Body();
    millimetresPerUnit = 0.0;
    const BodyFormat format = bodyFormatOf(text);
    if (format == BodyFormat::Unknown)
        return Outcome::failure("read body: neither a BREP nor a STEP text");
    const std::string content = text.substr(contentStart(text));
    return Detail::guarded(format == BodyFormat::Brep ? "read BREP body" : "read STEP body", [&] {
        TopoDS_Shape shape;
        if (format == BodyFormat::Brep) {
            std::istringstream in(content);
            BRep_Builder builder;
            BRepTools::Read(shape, in, builder);
        } else {
            // The reader converts every length into millimetres.
            Interface_Static::SetCVal("xstep.cascade.unit", "MM");
            STEPControl_Reader reader;
            std::istringstream in(content);
            if (reader.ReadStream("body.step", in) != IFSelect_RetDone)
                return Outcome::failure("read STEP body: the text does not parse");
            if (reader.TransferRoots() <= 0)
                return Outcome::failure("read STEP body: no shape in the file");
            shape = reader.OneShape();
            millimetresPerUnit = 1.0;
        }
        if (!hasGeometry(shape)) {
            millimetresPerUnit = 0.0;
            return Outcome::failure("read body: the text holds no geometry");
        }
        out = Detail::wrapBody(shape);
        return Outcome::success();
    });
}

} // namespace Modeller
