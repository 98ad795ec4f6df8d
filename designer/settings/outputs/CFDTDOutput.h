#pragma once

#include "frame/CFDTDObject.h"

#include <QString>

#include <memory>

// The common type of what a model asks the solver to record (voltage and
// current probes, field outputs). An output is the accessory of its model:
// the model's body gives the place, the output what is recorded there.
// CFDTDObject is a virtual base, so that an output that is also a port has
// one object part; the most-derived class names it.
class CFDTDOutput : public virtual CFDTDObject {
public:
    CFDTDOutput();
    ~CFDTDOutput() override;

    // A new output of the kind a model's child tag names ("VoltageOutput",
    // "FieldOnPlaneOutput", ...), null for any other tag.
    static std::unique_ptr<CFDTDOutput> create(const QString& tag);

    // Reads nothing; each kind reads its own element.
    void readXml(const QDomElement& element) override;
    // An element "Output" without attributes; each kind renames it and adds
    // its own content.
    QDomElement writeXml(QDomDocument& document) const override;
};
