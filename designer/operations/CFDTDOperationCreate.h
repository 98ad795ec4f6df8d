#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>

#include "CFDTDOperation.h"
#include "frame/ExpressionValue.h"
#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"

class QDomDocument;
class QDomElement;

// Base of every primitive: the operation that creates a body from its
// parameters, builds it in its local frame and places it in its relative
// coordinate system. Each primitive lists its parameters in a table
// (parameters()); reading, writing and the referenced parameter names of
// every primitive come from that table.
class CFDTDOperationCreate : public CFDTDOperation {
public:
    CFDTDOperationCreate(const QString& name, CFDTDRelativeCS* relativeCS);

    // The names every expression text of the table's parameters uses,
    // distinct and ascending.
    QStringList referencedParameters() const override;

    // Reads "name" and "id" (CFDTDOperation::readXml), then every parameter
    // of the table: an attribute parameter from its attribute (a missing or
    // malformed number reads as 0, a missing text as empty), a point list
    // from its list children (replacing the list), and a value or point
    // from each child element of its name (the last repeat wins; a missing
    // child leaves the parameter as it was). Other attributes and children
    // are passed over.
    void readXml(const QDomElement& element) override;

    // The "Operation" element of CFDTDOperation::writeXml with every
    // parameter of the table, in table order: attributes set, value, point
    // and point-list elements appended.
    QDomElement writeXml(QDomDocument& document) const override;

    // The primitive of an operation name ("CreateCuboid", ...), with no
    // coordinate system; null for a name that is not a primitive this
    // builder makes. Names are tested in the order of the primitive table.
    static std::unique_ptr<CFDTDOperationCreate> createPrimitive(const QString& operationName);

    // The rotation that turns a solid made along z onto the local axis
    // "axis" selects: 0 x (+90 degrees about y), 1 y (-90 degrees about x),
    // anything else z (none).
    static Modeller::Transform axisRotation(int32_t axis);

    // The vertices of the primitive's point lists (a line's, a spline's or
    // a polygon's "Positions"), in table and list order.
    QList<const ExpressionPoint*> vertices() const;

    // The largest length or coordinate, in the project unit, that the
    // solid modeller builds and cuts true: beyond about 3e9 its sections by
    // the grid planes lose pieces, a cylinder 1e16 long takes 0.04 s a
    // plane, 1e18 long up to 3 s and 1e20 long did not end in a minute, and
    // a wire vertex at 1e20 loses an edge (beyond 1e100 the vertex itself).
    static constexpr double kLargestLength = 1e9;

    // The first length or coordinate of the primitive beyond
    // kLargestLength, as a message naming its element, line, attribute and
    // value; empty when there is none. The model is not built from it.
    QString lengthBeyondModeller() const;

protected:
    // Calls visit with the place ("element Height (line 12), attribute
    // \"value\"") and the value in the project unit of every length and
    // coordinate the primitive builds from: the base gives the table's
    // length values, points and point lists.
    using LengthVisitor = std::function<void(const QString& where, double value)>;
    virtual void visitLengths(const LengthVisitor& visit) const;
    // The three coordinates of a point.
    static void visitPoint(const ExpressionPoint& point, const LengthVisitor& visit);
    // A length value.
    static void visitValue(const ExpressionValue& value, const QString& tag, const LengthVisitor& visit);

    // One entry of a primitive's parameter table: the attribute or element
    // name and the member of the primitive that holds the parameter. The
    // member's type gives the kind.
    class Parameter {
    public:
        // In the order of the member types of Member.
        enum class Kind {
            Integer, // int32_t attribute
            Flag,    // bool attribute: read as an integer, non-zero is true; written 1 or 0
            Number,  // double attribute, written in the shortest exact form
            Text,    // QString attribute: an expression text
            Value,   // ExpressionValue child element ("value", "svalue", "unit")
            Point,   // ExpressionPoint child element ("x", "sx", "ux", ...)
            Points,  // QList<ExpressionPoint>: a list child of "Position" point elements
        };

        // An entry for a member of the primitive class P. The table of P
        // is only ever applied to the P whose parameters() returned it.
        template <class P, class T>
        Parameter(const char* name, T P::*member)
            : m_name(name), m_member(static_cast<T CFDTDOperationCreate::*>(member))
        {
        }

        const char* name() const { return m_name; }
        Kind kind() const { return static_cast<Kind>(m_member.index()); }

    private:
        using Member = std::variant<int32_t CFDTDOperationCreate::*, bool CFDTDOperationCreate::*,
                                    double CFDTDOperationCreate::*, QString CFDTDOperationCreate::*,
                                    ExpressionValue CFDTDOperationCreate::*, ExpressionPoint CFDTDOperationCreate::*,
                                    QList<ExpressionPoint> CFDTDOperationCreate::*>;

        // The parameter in the primitive; T must be the type of the kind.
        template <class T>
        T& of(CFDTDOperationCreate& primitive) const
        {
            return primitive.*std::get<T CFDTDOperationCreate::*>(m_member);
        }
        template <class T>
        const T& of(const CFDTDOperationCreate& primitive) const
        {
            return primitive.*std::get<T CFDTDOperationCreate::*>(m_member);
        }

        const char* m_name;
        Member m_member;

        friend class CFDTDOperationCreate;
    };

    // A primitive's table: a view of a static array of entries.
    class Parameters {
    public:
        Parameters() = default;
        template <std::size_t N>
        Parameters(const Parameter (&table)[N]) : m_begin(table), m_end(table + N)
        {
        }
        const Parameter* begin() const { return m_begin; }
        const Parameter* end() const { return m_end; }

    private:
        const Parameter* m_begin = nullptr;
        const Parameter* m_end = nullptr;
    };

    // The primitive's parameters in the order they are written; the base
    // has none.
    virtual Parameters parameters() const;

    // The point evaluated into the project unit.
    static Modeller::Vec3 evaluate(const ExpressionPoint& point);

    // Moves the body within the local frame.
    static bool move(Modeller::Body& body, const Modeller::Transform& transform);

    // Places a body built in the local frame into the relative coordinate
    // system (the global frame when the operation has none). A body that
    // cannot be placed is dropped: the result is null.
    Modeller::Body place(Modeller::Body body) const;

private:
    // Writing and reading helpers of the table's element kinds. Numbers are
    // written in the shortest form that reads back to the same double.
    // A value element: "value", "svalue", "unit".
    static void writeValue(QDomDocument& document, QDomElement& parent, const QString& tag,
                           const ExpressionValue& value);
    // One list child of the tag holding a "Position" point element per
    // point.
    static void writePositions(QDomDocument& document, QDomElement& parent, const QString& tag,
                               const QList<ExpressionPoint>& points);
    // Every "Position" of every list child of the tag, in document order.
    static QList<ExpressionPoint> readPositions(const QDomElement& element, const QString& tag);
};
