#pragma once

#include <cstdint>

#include "frame/ExpressionValue.h"

class QDomElement;

// The grid settings of one axis, from the project's "KeyPoints" element of
// that axis: the cell-size limits, the growth ratio of graded cells and the
// uniform flag. The domain's padding cells are shaped by them. The key
// points the element lists are not kept: nothing of the case builder
// derives anything from them.
class CFDTDKeyPointList {
public:
    // Direction x, both cell sizes 0 in the project unit, precision 1,
    // ratio 1.05, not uniform, ratio type 0.
    CFDTDKeyPointList();

    // Reads the settings of a "KeyPoints" element:
    // - "direction": "X" 0, "Y" 1, "Z" 2, anything else 0;
    // - "minimum"/"minUnit" and "maximum"/"maxUnit": the number, and the
    //   unit index, or the project unit of this moment when the unit text is
    //   empty or absent;
    // - "uniform": non-zero is true;
    // - "ratio": a value of 0 or less (or none) becomes 1;
    // - "ratiotype": when present it is stored, and types 0, 1 and 2 set the
    //   ratio to 1.05, 1.2 and 2; when absent the ratio becomes 3;
    // - "precision": its number, 1 when empty or absent.
    void readXml(const QDomElement& element);

    int32_t direction() const { return m_direction; }
    const ExpressionValue& minimum() const { return m_minimum; }
    ExpressionValue& maximum() { return m_maximum; }
    const ExpressionValue& maximum() const { return m_maximum; }
    int32_t precision() const { return m_precision; }
    // The growth ratio between neighbouring cells, as stored.
    double ratio() const { return m_ratio; }
    void setRatio(double ratio) { m_ratio = ratio; }
    int32_t ratioType() const { return m_ratioType; }
    bool isUniform() const { return m_uniform; }
    void setUniform(bool uniform) { m_uniform = uniform; }

private:
    int32_t m_direction = 0;
    ExpressionValue m_minimum;
    ExpressionValue m_maximum;
    int32_t m_precision = 1;
    double m_ratio = 1.05;
    bool m_uniform = false;
    int32_t m_ratioType = 0;
};
