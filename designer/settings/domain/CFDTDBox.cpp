#include "CFDTDBox.h"

CFDTDBox::CFDTDBox(const QString& name) : CFDTDObject(name)
{
    CFDTDBox::reset();
}

std::unique_ptr<CFDTDObject> CFDTDBox::clone() const
{
    return nullptr;
}

void CFDTDBox::reset()
{
    m_faceMask = kAllFaces;
    m_minCorner = Modeller::Vec3(0, 0, 0);
    m_maxCorner = Modeller::Vec3(0, 0, 0);
    m_directions.assign(1, BoxDirection(0.0, 0.0));
}

int CFDTDBox::directionAt(double& phi, double& theta, int index) const
{
    const int count = static_cast<int>(m_directions.size());
    if (index >= 0 && index < count) {
        theta = m_directions[static_cast<size_t>(index)].first;
        phi = m_directions[static_cast<size_t>(index)].second;
    }
    return count;
}
