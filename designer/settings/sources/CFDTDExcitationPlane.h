#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "CFDTDExcitation.h"

class CaseStream;
class CFDTDModel;

namespace Modeller {
class Body;
}

// One entry of a sheet source's table: a position on the sheet (along its
// first and second in-plane axis), the amplitude and the delay there. The
// positions and the delay keep their own units: indices into
// g_lengthUnitScale (hUnit, vUnit) and g_timeUnitScale (dUnit).
struct CustomDatum {
    double hori = 0.0;
    double vert = 0.0;
    double amplitude = 0.0;
    double delay = 0.0;
    int32_t hUnit = 0;
    int32_t vUnit = 0;
    int32_t dUnit = 0;
};

// A sheet source: the model that carries it is a flat body in a grid
// plane, and the source drives one field component over it, with one
// amplitude or with a table of amplitudes and delays across the sheet. It
// also carries the codes of the sheet's four edges. A large table lives in
// a data file beside the project file. The object is named "Plane".
//
// Data file of a table (big-endian, through the case stream layer): i16
// rows, i16 columns, then to the end of the file 19-byte records: f32 hori,
// i8 hUnit, f32 vert, i8 vUnit, f32 amplitude, f32 delay, i8 dUnit.
class CFDTDExcitationPlane : public CFDTDExcitation {
public:
    // Tables of this many records or more go to the data file.
    static constexpr int kInlineLimit = 8192;
    // Bytes of one data-file record.
    static constexpr int kDataRecordBytes = 19;

    // Amplitude 1, every code 0, no table, no owner.
    CFDTDExcitationPlane();
    ~CFDTDExcitationPlane() override;

    // A new "Plane" with the edge codes, direction, field, shape,
    // amplitude, customized flag, row and column counts, the table and the
    // common settings; the owner and its name are not copied.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The common settings; the attributes "direction", "amplitude",
    // "shape", "field", "customized"; the children "Boundary" ("bc1N",
    // "bc1P", "bc2N", "bc2P") and "CustomData". A "CustomData" whose
    // "datname" is not empty reads the table from that file in the project
    // folder (rows and columns from the file; a file that cannot be opened
    // leaves the table empty and both counts 0). The name must stay inside
    // the project folder: a relative name without ".." components
    // (subfolders allowed); any other name is refused with a console line
    // and leaves the table empty. Otherwise "rowNum", "colNum" and one
    // record per "CustomDatum" child.
    void readXml(const QDomElement& element) override;
    // The common element renamed "PlaneExcitation" with the attributes and
    // the children "Boundary" and "CustomData": a table of fewer than
    // kInlineLimit records inline, a longer one written to the data file
    // "<owner name>.dat" in the project folder (the name reduced to a plain
    // file name) and named by "datname" alone.
    QDomElement writeXml(QDomDocument& document) const override;

    // bc1N, bc1P, bc2N, bc2P.
    void boundaries(int32_t& bc1N, int32_t& bc1P, int32_t& bc2N, int32_t& bc2P) const;
    int32_t direction() const { return m_direction; }
    double amplitude() const { return m_amplitude; }
    int32_t field() const { return m_field; }
    int32_t shape() const { return m_shape; }
    bool isCustomized() const { return m_customized; }
    int32_t rowCount() const { return m_rowNum; }
    int32_t columnCount() const { return m_colNum; }
    const std::vector<CustomDatum>& customData() const { return m_data; }

    // The model that carries the sheet (not owned) and the base name of the
    // data file.
    void setOwner(CFDTDModel* owner) { m_owner = owner; }
    CFDTDModel* owner() const { return m_owner; }
    void setOwnerName(const QString& name) { m_ownerName = name; }
    const QString& ownerName() const { return m_ownerName; }

    // 0, 1 or 2 for a sheet whose first face is normal to x, y or z (within
    // 1e-5), -1 otherwise. The body given, else the owner's (a single
    // model); -1 without either or without a face.
    int sheetAxis(const Modeller::Body* body = nullptr) const;
    // -1 when sheetAxis() is -1; otherwise bit k is set when corner k of the
    // body's box in the sheet's plane touches the body: (low p, low q),
    // (high p, low q), (high p, high q), (low p, high q), with (p, q) = (y,
    // z), (z, x), (x, y) for the axes 0, 1, 2.
    void cornerMask(int& mask, const Modeller::Body* body = nullptr) const;

    // i16 rows, i16 columns, i32 count, then per record f32 hori and vert in
    // metres, the amplitude, the delay in seconds. A unit outside its table
    // gives NaN for that value.
    void writeCustomData(CaseStream& out) const;

    // The first record whose unit index lies outside its table, or -1; the
    // number of such records.
    int firstBadUnitRecord(int* count = nullptr) const;

    // The data file: read into rows, columns and the table (false when it
    // cannot be opened; a record cut short by the end of the file is kept
    // with zeros for what is missing, with a warning line), written from
    // them (false when it cannot be written).
    static bool readDataFile(const QString& path, int32_t& rows, int32_t& columns,
                             std::vector<CustomDatum>& data);
    static bool writeDataFile(const QString& path, int32_t rows, int32_t columns,
                              const std::vector<CustomDatum>& data);
    // A project-named data file as a path in the project folder; empty when
    // the name is empty, absolute or has a ".." component, or no project
    // folder is set.
    static QString projectDataPath(const QString& name);
    // The owner name reduced to a plain file name: separators and ".."
    // replaced by "_".
    static QString plainFileName(const QString& name);

private:
    int32_t m_bc[4] = {0, 0, 0, 0};
    int32_t m_direction = 0;
    double m_amplitude = 1.0;
    int32_t m_field = 0;
    int32_t m_shape = 0;
    bool m_customized = false;
    std::vector<CustomDatum> m_data;
    int32_t m_rowNum = 0;
    int32_t m_colNum = 0;
    CFDTDModel* m_owner = nullptr;
    QString m_ownerName;
};
