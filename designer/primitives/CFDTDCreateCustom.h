#pragma once

#include <QString>

#include "CFDTDCreate3D.h"

// A body made elsewhere, in OpenCASCADE's BREP text or as a STEP file: from
// the file "satName" names in the project folder, or, when that is empty,
// from the CDATA text of the "Operation" element (the last CDATA section
// that holds a body wins). The body is read once, scaled into the project
// unit (STEP bodies arrive in millimetres; BREP records no unit and is
// taken as it is) and kept; every build returns a placed copy. A named file
// must be a regular file (or a link to one) that is not empty: a folder, a
// FIFO, a device or a dangling link is refused without being opened. The
// driver refuses a project with a body that could not be read.
class CFDTDCreateCustom : public CFDTDCreate3D {
public:
    explicit CFDTDCreateCustom(CFDTDRelativeCS* relativeCS = nullptr);

    void readXml(const QDomElement& element) override;
    // A new copy of the body, placed; null, with the reason read left
    // naming the model once, when reading gave no body.
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    bool hasBody() const { return !m_body.isNull(); }
    // Why reading gave no body; empty when it gave one.
    const QString& readError() const { return m_readError; }

private:
    // Reads one body text; where names the text in messages.
    void readText(const QByteArray& text, const QString& where);

    Modeller::Body m_body;
    QString m_readError;
    bool m_reported = false;
};
