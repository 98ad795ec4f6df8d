#include "Modeller_Import.h"

#include "Modeller_KernelPrivate.h"
#include "Modeller_Kits.h"

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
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

// Why a BREP text is not whole, empty when it is. OpenCASCADE's reader
// takes the counts of its tables on trust and does not stop at the end of
// the text: a text cut short can keep it looping for minutes. A whole text
// has every table header in order, as many shape records (each closed by
// "*") as "TShapes" counts, and ends with the reference to its shape
// ("+1 0").
std::string brepTextProblem(const std::string &content)
{
    static const char *const kTables[] = {"Locations", "Curve2ds", "Curves", "Polygon3D",
                                          "PolygonOnTriangulations", "Surfaces", "Triangulations", "TShapes"};
    std::istringstream in(content);
    std::string line;
    std::size_t table = 0;
    long long shapes = -1;
    long long closed = 0;
    std::string last;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string::size_type end = line.find_last_not_of(" \t");
        if (end == std::string::npos)
            continue;
        line.erase(end + 1);
        last = line;
        if (shapes < 0) {
            const std::string name = kTables[table];
            if (line.compare(0, name.size() + 1, name + " ") != 0)
                continue;
            // The count must be a plain number no larger than the text.
            const std::string count = line.substr(name.size() + 1);
            if (count.empty() || count.size() > 12 || count.find_first_not_of("0123456789") != std::string::npos)
                return "the count of its table \"" + name + "\" is not a number";
            const long long n = std::stoll(count);
            if (n > static_cast<long long>(content.size()))
                return "its table \"" + name + "\" counts more entries than the text can hold";
            if (++table == sizeof kTables / sizeof kTables[0])
                shapes = n;
            continue;
        }
        if (line.back() == '*')
            ++closed;
    }
    if (shapes < 0)
        return std::string("it ends before its table \"") + kTables[table] + "\"";
    if (shapes == 0)
        return "it holds no shape";
    if (closed != shapes)
        return "it ends after " + std::to_string(closed) + " of its " + std::to_string(shapes) + " shapes";
    // The closing reference: an orientation sign, the shape's number and its
    // location.
    std::istringstream reference(last);
    std::string shape, location, extra;
    reference >> shape >> location >> extra;
    const bool signedNumber = shape.size() >= 2 && (shape[0] == '+' || shape[0] == '-') &&
        shape.find_first_not_of("0123456789", 1) == std::string::npos;
    if (!signedNumber || location.empty() || location.find_first_not_of("0123456789") != std::string::npos ||
        !extra.empty())
        return "it ends without the reference to its shape";
    return std::string();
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
            const std::string problem = brepTextProblem(content);
            if (!problem.empty())
                return Outcome::failure("read BREP body: the text is not whole: " + problem);
            std::istringstream in(content);
            BRep_Builder builder;
            BRepTools::Read(shape, in, builder);
        } else {
            // The reader converts every length into millimetres.
            const int read = Detail::kits().readStep(content, shape);
            if (read == 1)
                return Outcome::failure("read STEP body: the text does not parse");
            if (read != 0)
                return Outcome::failure("read STEP body: no shape in the file");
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
