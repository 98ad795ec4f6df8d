#pragma once

#include <cstdint>
#include <vector>

#include "frame/ExpressionValue.h"

class QDomElement;

// One key point of an axis: its position (the sort key) and the settings the
// project gives it. Nothing of the case builder derives anything from them.
struct CFDTDKeyPoint {
    double value = 0.0;
    double ratio = 0.0;
    double max = 0.0;
    double min = 0.0;
    int32_t status = 0;
    bool ignore = false;
    bool permanence = false;
    int32_t priority = 0;

    // Whether a lies before b on the axis.
    static bool isBefore(const CFDTDKeyPoint& a, const CFDTDKeyPoint& b) { return a.value < b.value; }
};

// The grid settings of one axis, from the project's "KeyPoints" element of
// that axis: the cell-size limits, the growth ratio of graded cells, the
// uniform flag and the key points. The domain's padding cells are shaped by
// the settings; the key points are read, kept and sorted.
class CFDTDKeyPointList {
public:
    // Direction x, both cell sizes 0 in the project unit, precision 1,
    // ratio 1.05, not uniform, ratio type 0, no key point. The list keeps
    // its key points by value; the owns flag is kept for the callers that
    // ask for it.
    explicit CFDTDKeyPointList(bool ownsItems = true);

    // Reads the settings of a "KeyPoints" element:
    // - "direction": "X" 0, "Y" 1, "Z" 2, anything else 0;
    // - "minimum"/"minUnit" and "maximum"/"maxUnit": the number, and the
    //   unit index, or the project unit of this moment when the unit text is
    //   empty or absent;
    // - "uniform": non-zero is true;
    // - "ratio": a value of 0 or less (or none) becomes 1;
    // - "ratiotype": when present it is stored, and types 0, 1 and 2 set the
    //   ratio to 1.05, 1.2 and 2; when absent the ratio becomes 3;
    // - "precision": its number, 1 when empty or absent;
    // - every "KeyPoint" child, in document order, appended after the key
    //   points already held ("value", "ratio", "min", "max" numbers,
    //   "status" and "priority" integers, "ignore" and "permanence" flags);
    // then sorts the key points.
    void readXml(const QDomElement& element);

    // Orders the key points by ascending value (equal values in no defined
    // order).
    void sort();
    const std::vector<CFDTDKeyPoint>& keyPoints() const { return m_keyPoints; }
    int count() const { return static_cast<int>(m_keyPoints.size()); }
    bool ownsItems() const { return m_owns; }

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
    std::vector<CFDTDKeyPoint> m_keyPoints;
    bool m_owns = true;
};
