// The Source and Output sections of the validation report, with the texts
// of the plane-wave, Huygens and periodic reflection/transmission boxes.
#include "CFDTDValidationReport.h"

#include <cmath>
#include <limits>

#include "CFDTDModel.h"
#include "CFDTDModelList.h"
#include "CFDTDSingle.h"
#include "CFDTDUtility.h"
#include "ParameterTable.h"
#include "format/Case_Records.h"
#include "format/FarField_Sweep.h"
#include "ports/CFDTDExcitationPort.h"
#include "ports/CFDTDLumpedPort.h"
#include "ports/CFDTDOutputPort.h"
#include "ports/CFDTDSimulationAccessory.h"
#include "ports/CFDTDWavePort.h"
#include "ports/PortFreqSettings.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/gridboxes/CFDTDHuygensBox.h"
#include "settings/gridboxes/CFDTDPBCPlaneWave.h"
#include "settings/gridboxes/CFDTDPBCRTBox.h"
#include "settings/gridboxes/CFDTDPlaneWave.h"
#include "settings/lumped/CFDTDCapacitor.h"
#include "settings/lumped/CFDTDInductor.h"
#include "settings/lumped/CFDTDLambdaElement.h"
#include "settings/lumped/CFDTDResistor.h"
#include "settings/outputs/CFDTDOutput.h"
#include "settings/outputs/CFDTDOutputField.h"
#include "settings/outputs/CFDTDOutputFieldOnArea.h"
#include "settings/outputs/CFDTDOutputFieldOnLine.h"
#include "settings/outputs/CFDTDOutputFieldOnPlane.h"
#include "settings/outputs/CFDTDOutputFieldOnPoint.h"
#include "settings/outputs/CFDTDOutputPoyntingVector.h"
#include "settings/outputs/CFDTDOutputSurface.h"
#include "settings/run/FieldFreqSettings.h"
#include "settings/run/FieldTimeSettings.h"
#include "settings/sources/CFDTDExcitation.h"
#include "settings/sources/CFDTDExcitationCurrent.h"
#include "settings/sources/CFDTDExcitationPlane.h"
#include "settings/sources/CFDTDExcitationVoltage.h"

namespace {

// The two line constants end in a break and close a "name : status" line of the list. kRedDisabled
// has no break, so it can stand inside a line, as in "Phi-cut : Disabled , Num of Cut : 0".
const QString kEnabledLine = QStringLiteral("Enabled<br>");
const QString kDisabledLine = QStringLiteral("<font color=\"#ff0000\">Disabled</font><br>");
const QString kRedDisabled = QStringLiteral("<font color=\"#ff0000\">Disabled</font>");

// The text goes into the markup as it is, so a caller that puts a model name into it has to pass
// the name through escapeHtml first.
QString redLine(const QString& text)
{
    return QStringLiteral("<b><font color=\"#ff0000\">") + text + QStringLiteral("</font></b><br>");
}

QString plainStatus(bool on) { return on ? QStringLiteral("Enabled") : QStringLiteral("Disabled"); }

// The status of a box: red when validation switched it off.
QString boxStatus(bool switchedOff, bool enabled)
{
    // switchedOff is tested first because the section that switches a box off has already called
    // setEnabled(false) on it. Judged by enabled alone, such a box would show the same blue
    // "Disabled" as one the project had left off.
    if (switchedOff)
        return kRedDisabled;
    return enabled ? QStringLiteral("<font color=\"#0000ff\">Enabled</font>")
                   : QStringLiteral("<font color=\"#0000ff\">Disabled</font>");
}

// A value record's unit index that lies outside its table.
void checkUnit(const QString& model, const char* element, const ExpressionValue& value, QString& text,
               bool& error)
{
    // The valid range is 0 up to, but not including, the size of the table for the value's own
    // scale, so the same index can exist for one quantity and not for another. With a table of 5
    // units, 4 passes while 5 and -1 are reported.
    if (value.unit() >= 0 && value.unit() < CFDTDUtility::unitTableSize(value.unitScale()))
        return;
    text += redLine(QStringLiteral("%1 : %2 unit index %3 does not exist")
                        .arg(model, QLatin1String(element))
                        .arg(value.unit()));
    // The flag is raised here and not cleared on the good path, so one flag can be passed through
    // a whole run of checks and ends up true if one of them failed.
    error = true;
}

} // namespace

// Returns one red line per problem and an empty string when there is none, so the caller can
// append the result unconditionally. The casts sort out what the model carries; a null accessory
// or element fails every dynamic_cast and is passed over.
QString CFDTDValidationReport::sourceUnitProblems(const CFDTDModel* model, bool& error) const
{
    QString text;
    const QString name = escapeHtml(model->name());
    // The delays sit in a base that several kinds of source can share, so they are checked apart
    // from the else-if chain below, which picks the one concrete kind. Joining the two would skip
    // either the delays or the amplitudes.
    if (const auto* common = dynamic_cast<const CFDTDECommon*>(model->accessory())) {
        checkUnit(name, "TimeDelay", common->timeDelay(), text, error);
        checkUnit(name, "DiffTimeDelay", common->diffTimeDelay(), text, error);
    }
    if (const auto* v = dynamic_cast<const CFDTDExcitationVoltage*>(model->accessory())) {
        checkUnit(name, "Voltage", v->voltage(), text, error);
        checkUnit(name, "DiffVoltage", v->diffVoltage(), text, error);
    } else if (const auto* c = dynamic_cast<const CFDTDExcitationCurrent*>(model->accessory())) {
        checkUnit(name, "Current", c->current(), text, error);
        checkUnit(name, "DiffCurrent", c->diffCurrent(), text, error);
    } else if (const auto* sheet = dynamic_cast<const CFDTDExcitationPlane*>(model->accessory())) {
        int bad = 0;
        // The call gives the index of the first bad record, negative when there is none, and puts
        // the number of bad records into bad. One line then stands for the whole table instead of
        // one line per record.
        const int first = sheet->firstBadUnitRecord(&bad);
        // The custom records count only when the sheet is customized. The sign test also has to
        // come before the cast to size_t, where -1 would turn into a huge index.
        if (sheet->isCustomized() && first >= 0) {
            const CustomDatum& d = sheet->customData()[static_cast<std::size_t>(first)];
            text += redLine(QStringLiteral("%1 : CustomData record %2 has a unit index that does not exist "
                                           "(hUnit %3, vUnit %4, dUnit %5; %6 such records)")
                                .arg(name)
                                .arg(first + 1)
                                .arg(d.hUnit)
                                .arg(d.vUnit)
                                .arg(d.dUnit)
                                .arg(bad));
            error = true;
        }
    } else if (const auto* lp = dynamic_cast<const CFDTDLumpedPort*>(model->accessory())) {
        checkUnit(name, "Resistance", lp->resistance(), text, error);
        checkUnit(name, "Voltage", lp->voltage(), text, error);
        checkUnit(name, "DiffVoltage", lp->diffVoltage(), text, error);
    } else if (const auto* wp = dynamic_cast<const CFDTDWavePort*>(model->accessory())) {
        checkUnit(name, "Resistance", wp->resistance(), text, error);
        checkUnit(name, "Voltage", wp->voltage(), text, error);
        checkUnit(name, "DiffVoltage", wp->diffVoltage(), text, error);
        checkUnit(name, "Current", wp->current(), text, error);
        checkUnit(name, "DiffCurrent", wp->diffCurrent(), text, error);
    }
    // The lumped element is held apart from the accessory, so it gets a chain of its own and a
    // model that has both is checked for both.
    const CFDTDObject* element = model->lumpedElement();
    if (const auto* r = dynamic_cast<const CFDTDResistor*>(element)) {
        checkUnit(name, "Resistance", r->resistance(), text, error);
    } else if (const auto* c = dynamic_cast<const CFDTDCapacitor*>(element)) {
        checkUnit(name, "Capacitance", c->capacitance(), text, error);
    } else if (const auto* l = dynamic_cast<const CFDTDInductor*>(element)) {
        checkUnit(name, "Inductance", l->inductance(), text, error);
        checkUnit(name, "Resistance", l->resistance(), text, error);
    }
    // This is not part of the chain above: a resistor, capacitor or inductor that is also a lambda
    // element gets its unit check and this direction check. Directions 0, 1 and 2 are the axes, so
    // 3 or -1 is reported.
    if (const auto* lumped = dynamic_cast<const CFDTDLambdaElement*>(element)) {
        const int32_t d = lumped->direction();
        if (d < 0 || d > 2) {
            text += redLine(QStringLiteral("%1 : %2 direction %3 is not an axis")
                                .arg(name, escapeHtml(lumped->name()))
                                .arg(d));
            error = true;
        }
    }
    return text;
}

// Adds a note, not an error: the run can go on, and the text tells which frequencies the monitor
// really gets. It reads field.frequencies(), so outputSection calls it after takeFieldFrequencies;
// called earlier, it would describe the frequencies held before the project's were taken.
void CFDTDValidationReport::noteFrequencyDomainWithoutUnit(const CFDTDModel& model, const CFDTDOutputField& field)
{
    // The text names the place in the project where the unit was left out. It is empty when there
    // is nothing to tell, which ends the method at once.
    const QString& place = field.frequencyDomainWithoutUnit();
    // Without its frequency-domain record the unit means nothing.
    if (place.isEmpty() || (!field.isFrequencyDomain() && !field.isSar()))
        return;
    const QString head = QStringLiteral("model \"%1\": %2 gives no \"unit\", and needs none: ").arg(model.name(), place);
    // The SAR test matters here: a point monitor that also counts as SAR goes on to the frequency
    // text below, and just the plain point monitor gets this shorter note.
    if (dynamic_cast<const CFDTDOutputFieldOnPoint*>(&field) && !field.isSar()) {
        m_notes.append(head + QStringLiteral("a point monitor records its time signal only, so its "
                                                "frequency-domain setting is not used"));
        return;
    }
    const std::vector<double>& f = field.frequencies();
    const QString unit = CFDTDUtility::frequencyUnitText(field.frequencyUnit());
    // The wording depends on the count: no entry gives "none", a single 2 gives "2 GHz only", and
    // 1, 2, 3 give "3 frequencies from 1 to 3 GHz" if the unit text is GHz. The empty case must be
    // tested first, since front() and back() need at least one entry.
    QString which;
    if (f.empty())
        which = QStringLiteral("none");
    else if (f.size() == 1)
        which = QStringLiteral("%1 %2 only").arg(number(f.front()), unit);
    else
        which = QStringLiteral("%1 frequencies from %2 to %3 %4")
                    .arg(f.size())
                    .arg(number(f.front()), number(f.back()), unit);
    // The given flag tells a list that the project wrote from the defaults used when the
    // FieldFreqs element is absent. The second wording keeps a user from searching the project for
    // frequencies it does not contain.
    m_notes.append(head + (fieldFreqSettings.given
                                  ? QStringLiteral("the monitor records at the project's field frequencies "
                                                   "(FieldFreqs): %1")
                                        .arg(which)
                                  : QStringLiteral("the monitor records at the project's field frequencies, and "
                                                   "without a FieldFreqs element these are %1")
                                        .arg(which)));
}

// Covers what can be wrong with an output besides its position: an unknown frequency unit and a
// power-flow face on the edge of the grid. outputSection calls it before it decides whether the
// output is enabled, so a disabled output has its problems listed too.
QString CFDTDValidationReport::outputProblems(const CFDTDModel* model, bool& error) const
{
    QString text;
    const QString name = escapeHtml(model->name());
    const auto* field = dynamic_cast<const CFDTDOutputField*>(model->accessory());
    if (field && !CFDTDUtility::isFrequencyUnit(field->frequencyUnit())) {
        text += redLine(QStringLiteral("%1 : FrequencyDomain unit index %2 does not exist")
                            .arg(name)
                            .arg(field->frequencyUnit()));
        error = true;
    }
    // The solver records the power flow between a face and its outer
    // neighbour plane, which a face on the grid's edge does not have.
    const auto* poynting = dynamic_cast<const CFDTDOutputPoyntingVector*>(model->accessory());
    double low[3], high[3];
    // modelBox fills low and high and returns false for a model without a box. It has to succeed
    // before the two arrays are read, as they are not initialised.
    if (poynting && modelBox(model, low, high)) {
        bool onEdge = false;
        for (int axis = 0; axis < 3; ++axis) {
            // An axis without mesh lines has no plane to compare with and is skipped; going on
            // would give a last index that lies before the first plane.
            const int64_t n = static_cast<int64_t>(lines(axis).size());
            if (n == 0)
                continue;
            const int64_t last = int64_t(padLow(axis)) + n - 1 + padHigh(axis);
            const int64_t i0 = nearestMeshLine(axis, low[axis]) + int64_t(padLow(axis));
            const int64_t i1 = nearestMeshLine(axis, high[axis]) + int64_t(padLow(axis));
            if ((poynting->faces() & (1 << axis)) && (i0 == 0 || i0 == last))
                onEdge = true;
            if ((poynting->faces() & (1 << (axis + 3))) && (i1 == 0 || i1 == last))
                onEdge = true;
        }
        // The loop just sets a flag, so a box with several faces on the edge gives one line and
        // not one per face.
        if (onEdge) {
            text += redLine(name + QStringLiteral(" : a face of the power-flow box lies on the first or last grid plane"));
            error = true;
        }
    }
    return text;
}

// Serves both the normal and the periodic plane wave; the pointer tells them apart in the warning
// text. It changes the box as well as describing it: one without cells is switched off, so a later
// reader of isEnabled() sees the result of this check.
QString CFDTDValidationReport::planeWaveSection(CFDTDPlaneWave* box, bool& error)
{
    QString text = QStringLiteral("<b><font color=\"#00ff00\">Plane Wave : </font></b>");
    int32_t range[6];
    // The range is printed further down even when the call reports a collapsed box, in red, so the
    // user can see which axis has no cell.
    const bool collapsed = !absoluteCellRange(*box, range);
    if (collapsed) {
        box->setEnabled(false);
        error = true;
        m_warnings.append(QStringLiteral("%1 switched off: its box has no cell on an axis")
                              .arg(box == m_planeWave ? QStringLiteral("plane wave") : QStringLiteral("periodic plane wave")));
    }
    // Must follow the block above, since isEnabled() is read after a collapsed box has been
    // switched off.
    text += boxStatus(collapsed, box->isEnabled()) + QStringLiteral("<br>");
    text += QStringLiteral("<b>Geometry :</b><br>");
    if (collapsed)
        text += QStringLiteral("<font color=\"#ff0000\">");
    text += cellRangeLines(range);
    if (collapsed)
        text += QStringLiteral("</font>");
    // A box without a direction shows the direction (0, 0), which the case
    // writer also writes for it.
    double phi = 0.0, theta = 0.0;
    box->directionAt(phi, theta, 0);
    text += QStringLiteral("<b>Incident Angle :</b><br>") + QStringLiteral("Phi : ") + number(phi)
        + QStringLiteral("<br>") + QStringLiteral("Theta : ") + number(theta) + QStringLiteral("<br>");
    text += QStringLiteral("<b>Electric Field :</b><br>");
    double e1 = 0.0, e2 = 0.0;
    box->eValue(e1, e2);
    // The magnitudes are added before the comparison, so components of opposite sign cannot cancel
    // out. 4e-6 and -5e-6 add up to 9e-6 and count as zero, while 6e-6 and -6e-6 give 1.2e-5 and
    // count as a field.
    const bool zero = std::fabs(e1) + std::fabs(e2) < 1e-5;
    // Read after the collapse check, so a box switched off there does not come up a second time as
    // an enabled wave without field. A zero field raises the error flag but leaves the box
    // enabled.
    const bool enabled = box->isEnabled();
    if (zero) {
        if (enabled) {
            error = true;
            text += QStringLiteral("<b>");
        }
        text += QStringLiteral("<font color=\"#ff0000\">");
    }
    text += QStringLiteral("Phi : ") + number(e1) + QStringLiteral("<br>") + QStringLiteral("Theta : ") + number(e2)
        + QStringLiteral("<br>");
    if (zero) {
        // The tags close in the reverse order of their opening, under the same two conditions;
        // change both places together or the markup no longer nests.
        text += QStringLiteral("</font>");
        if (enabled)
            text += QStringLiteral("</b>");
    }
    if (collapsed || zero)
        text += QStringLiteral("<b><font color=\"#ff0000\">No source available</font></b>");
    return text;
}

// Picks the source of the run. An enabled plane wave that fits the domain's periodicity is
// reported alone and the method returns; otherwise the model list is walked and every exciting
// model is listed with its state. Without one usable source in the list, the error flag is raised.
QString CFDTDValidationReport::sourceSection(bool& error)
{
    QString text = QStringLiteral("<b><font color=\"#0000ff\">Source : </font></b><br>");
    const bool periodicXY = m_domain->isPeriodicXY();
    // The periodicity decides which of the two boxes is looked at: the periodic one just for a
    // domain periodic in x and y, the normal one just for the others. An enabled box of the wrong
    // kind is passed over and the model list is used.
    if (periodicXY && m_pbcPlaneWave->isEnabled())
        return text + planeWaveSection(m_pbcPlaneWave, error);
    if (!periodicXY && m_planeWave->isEnabled())
        return text + planeWaveSection(m_planeWave, error);

    bool found = false;
    for (int i = 0; i < m_modelList->count(); ++i) {
        const auto* model = dynamic_cast<const CFDTDModel*>(m_modelList->at(i));
        if (!model)
            continue;
        // Comes before the test for a source, because the method also checks lumped elements, and
        // these can sit on models that excite nothing.
        text += sourceUnitProblems(model, error);
        CFDTDObject* accessory = model->accessory();
        const bool excitation = dynamic_cast<CFDTDExcitation*>(accessory) != nullptr;
        const auto* simulation = dynamic_cast<CFDTDSimulationAccessory*>(accessory);
        if (!excitation && !simulation)
            continue;
        // ok starts as false and can become true in one place, the test against the domain below.
        // A model without a usable body therefore keeps the first reason, whatever the later tests
        // find.
        bool ok = false;
        // Why validation disables it: the first reason found.
        QString why = QStringLiteral("it has no body");
        // Keeps the first reason: why is overwritten only while ok still holds. A voltage source
        // outside the domain with 0 V is reported as outside, since ok is already false when its
        // voltage is tested.
        auto disable = [&](const QString& reason) {
            if (ok)
                why = reason;
            ok = false;
        };
        const auto* single = dynamic_cast<const CFDTDSingle*>(model);
        double low[3], high[3];
        // The order of the tests matters: body() is asked only after hasBody(), and modelBox fills
        // low and high last, just before they are used.
        if (single && single->hasBody() && single->body().hasLump() && modelBox(model, low, high)) {
            ok = insideDomain(low, high);
            if (!ok)
                why = QStringLiteral("it does not lie inside the domain");
            bool sameNode = true, spansAll = true;
            for (int a = 0; a < 3; ++a) {
                // The corners are compared by nearest mesh line, not by coordinate, since that is
                // the resolution of the grid. A short body can thus have both ends on one line of
                // an axis although its coordinates differ.
                const bool same = nearestMeshLine(a, low[a]) == nearestMeshLine(a, high[a]);
                // sameNode stays true if both corners share the line on all three axes, spansAll
                // if they share it on none. A wire along x from (0,0,0) to (10,0,0) on a 1 unit
                // mesh makes both false, so it passes either rule.
                sameNode = sameNode && same;
                spansAll = spansAll && !same;
            }
            const bool voltage = dynamic_cast<CFDTDExcitationVoltage*>(accessory) != nullptr;
            const bool lumpedPort = dynamic_cast<CFDTDLumpedPort*>(accessory) != nullptr;
            const bool wavePort = dynamic_cast<CFDTDWavePort*>(accessory) != nullptr;
            const QString oneNode = QStringLiteral("its ends meet at one mesh node");
            const QString volume = QStringLiteral("it spans cells on all three axes (a volume)");
            // A voltage needs two different nodes to act between, so it may not shrink to one; the
            // other excitations may, but may not fill a volume. Lumped ports follow the first rule
            // and wave ports the second.
            if (excitation) {
                if (sameNode && voltage)
                    disable(oneNode);
                if (spansAll && !voltage)
                    disable(volume);
            } else {
                if (sameNode && lumpedPort)
                    disable(oneNode);
                if (spansAll && wavePort)
                    disable(volume);
            }
        }
        const QString zero = QStringLiteral("its %1 is 0 (below 1e-5)");
        // The amplitude tests use disable(), so they add a reason only if the geometry was good.
        // The limit applies to the magnitude: -1 V is a valid source, 1e-6 V is not.
        if (const auto* v = dynamic_cast<CFDTDExcitationVoltage*>(accessory)) {
            if (std::fabs(v->voltage().storedValue()) < 1e-5)
                disable(zero.arg(QStringLiteral("Voltage")));
        } else if (const auto* c = dynamic_cast<CFDTDExcitationCurrent*>(accessory)) {
            if (std::fabs(c->current().storedValue()) < 1e-5)
                disable(zero.arg(QStringLiteral("Current")));
        } else if (const auto* port = dynamic_cast<CFDTDExcitationPort*>(accessory)) {
            // A port drives its first selected mode; without one it drives nothing.
            if (std::fabs(port->amplitude()) < 1e-5)
                disable(zero.arg(QStringLiteral("amplitude")));
            if (port->selectedModes().empty())
                disable(QStringLiteral("it selects no mode"));
        } else if (const auto* sheet = dynamic_cast<CFDTDExcitationPlane*>(accessory)) {
            if (std::fabs(sheet->amplitude()) < 1e-5)
                disable(zero.arg(QStringLiteral("amplitude")));
        } else if (const auto* lp = dynamic_cast<CFDTDLumpedPort*>(accessory)) {
            if (std::fabs(lp->voltage().storedValue()) < 1e-5)
                disable(zero.arg(QStringLiteral("Voltage")));
        } else if (const auto* wp = dynamic_cast<CFDTDWavePort*>(accessory)) {
            // The excited mode tells which value matters: mode 1 is tested by its voltage and mode
            // 2 by its current. A zero in the value that is not driven does not disable the port.
            if (wp->excitedMode() == 1 && std::fabs(wp->voltage().storedValue()) < 1e-5)
                disable(zero.arg(QStringLiteral("Voltage")));
            if (wp->excitedMode() == 2 && std::fabs(wp->current().storedValue()) < 1e-5)
                disable(zero.arg(QStringLiteral("Current")));
        }
        // A port with mode 0 excites nothing, so it is neither listed nor warned about as a
        // source; outputSection still lists it. The line has to come before the name is written,
        // or the name would stand there without a status.
        if (simulation && simulation->excitedMode() == 0)
            continue;
        text += escapeHtml(model->name()) + QStringLiteral(" : ");
        if (ok) {
            text += kEnabledLine;
            found = true;
        } else {
            text += kDisabledLine;
            // The warning takes the model name as it is, while the report line above takes the
            // escaped one, because just the report text is built as HTML.
            m_warnings.append(QStringLiteral("source \"%1\" disabled: %2").arg(model->name(), why));
        }
    }
    if (!found) {
        text += QStringLiteral("<b><font color=\"#ff0000\">No source available</font></b>");
        error = true;
    }
    return text;
}

// Lists what the run will record and also prepares it: accepted field outputs take over the
// project's times and frequencies here. The models come first, then the checks of the shared
// sampling units, then the two boxes. One model can appear on several lines, for instance as an
// output and again as "(COF)".
QString CFDTDValidationReport::outputSection(bool& error)
{
    QString text = QStringLiteral("<b><font color=\"#0000ff\">Output : </font></b><br>");
    bool found = false;
    // Set once an accepted field output has used the project's sampling. It keeps a bad unit in
    // FieldTimes or FieldFreqs from being an error in a project where nothing reads it.
    bool tookSampling = false;
    // A port excitation also measures its port at the project's port
    // frequencies: it is listed when they are given, as a list or as a range
    // that starts at 0 or above.
    const bool portFrequencies = !portFreqSettings.list.empty()
        || (portFreqSettings.from >= 0 && portFreqSettings.to >= 0 && portFreqSettings.step >= 0);
    for (int i = 0; i < m_modelList->count(); ++i) {
        auto* model = dynamic_cast<CFDTDModel*>(m_modelList->at(i));
        if (!model)
            continue;
        const QString name = escapeHtml(model->name());
        CFDTDObject* accessory = model->accessory();
        double low[3], high[3];
        const bool boxed = modelBox(model, low, high);
        // The && keeps insideDomain from reading low and high when there is no box to fill them.
        // inside therefore also implies that the model has a body, and where names whichever of
        // the two is missing.
        const bool inside = boxed && insideDomain(low, high);
        const QString where = boxed ? QStringLiteral("it does not lie inside the domain") : QStringLiteral("it has no body");
        auto disabled = [&](const char* kind, const QString& why) {
            m_warnings.append(QStringLiteral("%1 \"%2\" disabled: %3").arg(QLatin1String(kind), model->name(), why));
        };
        if (auto* output = dynamic_cast<CFDTDOutput*>(accessory)) {
            text += outputProblems(model, error);
            // A port output records its selected modes; without one it has
            // nothing to record.
            const auto* port = dynamic_cast<const CFDTDOutputPort*>(output);
            // For an output that is not a port, port is null and the position alone decides. A
            // port output must also select at least one mode.
            if (inside && (!port || !port->selectedModes().empty())) {
                if (auto* field = dynamic_cast<CFDTDOutputField*>(output)) {
                    tookSampling = true;
                    fieldTimeSettings.timeStepIndices(m_timeStep);
                    // The kind of monitor decides what it takes: point, area and surface outputs
                    // take the frequencies, while line, plane and Poynting outputs take the times
                    // as well. A new kind of output has to be added to one of the two groups, or
                    // it keeps the sampling it had.
                    if (dynamic_cast<CFDTDOutputFieldOnPoint*>(field) || dynamic_cast<CFDTDOutputFieldOnArea*>(field)
                        || dynamic_cast<CFDTDOutputSurface*>(field)) {
                        field->takeFieldFrequencies();
                    } else if (dynamic_cast<CFDTDOutputFieldOnLine*>(field)
                               || dynamic_cast<CFDTDOutputFieldOnPlane*>(field)
                               || dynamic_cast<CFDTDOutputPoyntingVector*>(field)) {
                        field->takeFieldTimes();
                        field->takeFieldFrequencies();
                    }
                    noteFrequencyDomainWithoutUnit(*model, *field);
                }
                text += name + QStringLiteral(" : ") + kEnabledLine;
                found = true;
            } else {
                text += name + QStringLiteral(" : ") + kDisabledLine;
                disabled("output", inside ? QStringLiteral("it selects no mode") : where);
            }
        }
        // Lumped and wave ports are measured whether or not they are excited, so the excited mode
        // plays no part here. inside is the one condition.
        if (dynamic_cast<CFDTDSimulationAccessory*>(accessory)) {
            text += name + QStringLiteral(" : ") + (inside ? kEnabledLine : kDisabledLine);
            found = found || inside;
            if (!inside)
                disabled("output", where);
        }
        // The same model can already be in the source section; this line is about its measurement.
        // Without port frequencies nothing would be measured, so neither a line nor a warning is
        // written.
        if (const auto* port = dynamic_cast<const CFDTDExcitationPort*>(accessory); port && portFrequencies) {
            if (inside && !port->selectedModes().empty()) {
                text += name + QStringLiteral(" : ") + kEnabledLine;
                found = true;
            } else {
                text += name + QStringLiteral(" : ") + kDisabledLine;
                disabled("port output", inside ? QStringLiteral("it selects no mode") : where);
            }
        }
        // The table may be null, which counts as no optimisation. While optimisation is on, the
        // surface currents are left out of the report without a warning.
        const bool optimisation = m_parameterTable && m_parameterTable->optimizationEnabled();
        if (!optimisation && model->surfaceCurrentSetting().enabled && !fieldFreqSettings.list.empty()
            && modelBox(model, low, high)) {
            // The modeller has one box query; its boxing option takes no
            // part in a tight box.
            if (insideDomain(low, high)) {
                text += name + QStringLiteral("(COF) : ") + kEnabledLine;
                found = true;
            } else {
                text += name + QStringLiteral("(COF) : ") + kDisabledLine;
                disabled("surface-current output", QStringLiteral("it does not lie inside the domain"));
            }
        }
    }
    // The project's sampling that the outputs took must have units that
    // exist, or their step indices and frequencies mean nothing.
    if (tookSampling && !CFDTDUtility::isTimeUnit(fieldTimeSettings.unit)) {
        text += redLine(QStringLiteral("FieldTimes : time unit index %1 does not exist").arg(fieldTimeSettings.unit));
        error = true;
    }
    // The Huygens box also takes the field frequencies, so it needs a valid unit even when no
    // field output was accepted. The test stands before huygensBoxSection, which can switch the
    // box off.
    if ((tookSampling || m_huygensBox->isEnabled()) && !CFDTDUtility::isFrequencyUnit(fieldFreqSettings.unit)) {
        text += redLine(QStringLiteral("FieldFreqs : frequency unit index %1 does not exist").arg(fieldFreqSettings.unit));
        error = true;
    }
    if (m_huygensBox->isEnabled())
        text += huygensBoxSection(error);
    if (m_pbcRtBox->isEnabled())
        text += pbcRtBoxSection();
    // Asks the two boxes again after their sections have run, as either section may have switched
    // its box off. A project whose one output was such a box thus ends up with "No output
    // available" and an error.
    if (!found && !m_huygensBox->isEnabled() && !m_pbcRtBox->isEnabled()) {
        text += QStringLiteral("<b><font color=\"#ff0000\">No output available</font></b>");
        error = true;
    }
    return text;
}

// Validates the box in order: position, frequencies, the single requests, the angle steps and at
// last the total number of directions. Requests that cannot work are switched off in the box with
// a warning, while bad steps and too many directions raise the error flag. Later steps rely on the
// switches set by earlier ones.
QString CFDTDValidationReport::huygensBoxSection(bool& error)
{
    CFDTDHuygensBox& box = *m_huygensBox;
    QString text = QStringLiteral("<b><font color=\"#00ff00\">HuygensBox : </font></b>");
    // Has to come first: the frequency count and the warnings below read the box's own list, which
    // is filled from the project here.
    box.takeFieldFrequencies();
    if (box.isRefPointAuto()) {
        // An automatic reference point follows the domain's centre. The units of the present point
        // are passed on, so the new coordinates are given in the units the user chose.
        const ExpressionPoint& ref = box.refPoint();
        box.setRefPoint(box.domainCenter(ref.ux, ref.uy, ref.uz));
    }
    int32_t range[6];
    const CFDTDDomain& d = *m_domain;
    // absoluteCellRange stands first in the || chain so that it is called even for a periodic
    // domain; behind a true condition it would be skipped and range printed unset. One periodic
    // face in x or y is enough to rule the box out.
    const bool bad = !absoluteCellRange(box, range) || d.conditionX0() == CFDTDDomain::Periodic
        || d.conditionY0() == CFDTDDomain::Periodic || d.conditionX1() == CFDTDDomain::Periodic
        || d.conditionY1() == CFDTDDomain::Periodic;
    const bool switchedOff = bad && box.isEnabled();
    if (switchedOff) {
        box.setEnabled(false);
        m_warnings.append(QStringLiteral("Huygens box switched off: %1")
                              .arg(m_domain->isPeriodicXY() ? QStringLiteral("the domain's x and y faces are periodic")
                                                            : QStringLiteral("its box has no cell on an axis")));
    }
    text += boxStatus(switchedOff, box.isEnabled()) + QStringLiteral("<br>");
    text += QStringLiteral("<b>Geometry :</b><br>");
    if (bad)
        text += QStringLiteral("<font color=\"#ff0000\">");
    text += cellRangeLines(range);
    if (bad)
        text += QStringLiteral("</font>");

    // A far field at 0 Hz (or below) means nothing, yet its files are
    // written: the project is told which frequency it gets.
    if (box.isEnabled()) {
        QStringList notAbove;
        // The test is written as !(f > 0.0) and not f <= 0.0 so that it also catches a NaN, for
        // which every ordinary comparison is false.
        for (double f : box.frequencies())
            if (!(f > 0.0))
                notAbove.append(number(f));
        const QString unitText = CFDTDUtility::frequencyUnitText(box.frequencyUnit());
        // The two texts separate a project that gave no frequencies from one whose own list holds
        // a bad entry, since the user has to act in a different place. For a list of 0, 1 and 2,
        // the second names just the 0.
        if (!fieldFreqSettings.given && !notAbove.isEmpty())
            m_warnings.append(QStringLiteral("Huygens box: the project has no FieldFreqs element, so its far field is "
                                             "evaluated at %1 %2 only, which gives no far field")
                                  .arg(notAbove.join(QStringLiteral(", ")), unitText));
        else if (!notAbove.isEmpty())
            m_warnings.append(QStringLiteral("Huygens box: its far-field frequencies (FieldFreqs) include %1 %2, "
                                             "where the far field means nothing")
                                  .arg(notAbove.join(QStringLiteral(", ")), unitText));
    }
    // Taken once, because three of the requests below depend on it: without a frequency neither
    // cut nor the 3-D pattern can be evaluated. The time-domain request does not use it.
    const std::size_t nf = box.frequencies().size();
    text += QStringLiteral("<b>Frequency Domain :</b><br>") + QStringLiteral("Num of Frequency : ")
        + QString::number(nf) + QStringLiteral("<br>");
    // A request is shown red when it is switched off here.
    auto request = [&](bool on, bool cannotWork, auto&& off, const char* what, const QString& why) {
        // off() runs only for a request that was on, so one the user left off gives no warning and
        // shows a plain "Disabled". The box itself is changed, and the code below asks it again.
        if (on && cannotWork) {
            off();
            m_warnings.append(QStringLiteral("Huygens box: the %1 switched off: %2").arg(QLatin1String(what), why));
            return kRedDisabled;
        }
        return plainStatus(on);
    };
    const QString noFrequency = QStringLiteral("the project gives no far-field frequency (FieldFreqs)");
    // Names the most basic obstacle first: no frequency, then no cut, then a reversed range. The
    // text is built even if the request is fine, and request() then drops it.
    auto cutWhy = [&](bool noCut) {
        return nf == 0 ? noFrequency
                       : noCut ? QStringLiteral("it lists no cut") : QStringLiteral("its angle range ends before it starts");
    };
    double from = 0.0, to = 0.0, step = 0.0;
    box.phiPlaneThetaRange(from, to, step);
    // A range from 0 to 0 passes, since one angle is still a cut; 90 to 0 does not, because no
    // angle lies in it.
    const QString phiCut = request(box.isPhiPlane(), nf == 0 || box.phiPlaneValues().empty() || from > to,
                                   [&] { box.setPhiPlane(false); }, "phi cut", cutWhy(box.phiPlaneValues().empty()));
    text += QStringLiteral("Phi-cut : ") + phiCut + QStringLiteral(" , ") + QStringLiteral("Num of Cut : ")
        + QString::number(box.phiPlaneValues().size()) + QStringLiteral("<br>");
    box.thetaPlanePhiRange(from, to, step);
    const QString thetaCut = request(box.isThetaPlane(), nf == 0 || box.thetaPlaneValues().empty() || from > to,
                                     [&] { box.setThetaPlane(false); }, "theta cut",
                                     cutWhy(box.thetaPlaneValues().empty()));
    text += QStringLiteral("Theta-cut : ") + thetaCut + QStringLiteral(" , ") + QStringLiteral("Num of Cut : ")
        + QString::number(box.thetaPlaneValues().size()) + QStringLiteral("<br>");
    double pf = 0.0, pt = 0.0, ps = 0.0, tf = 0.0, tt = 0.0, ts = 0.0;
    box.threeDPhiRange(pf, pt, ps);
    box.threeDThetaRange(tf, tt, ts);
    // The 3-D pattern has no list of cuts, so cutWhy gets false and the reason is either the
    // missing frequency or a range that ends before it starts.
    const QString threeD = request(box.isThreeD(), nf == 0 || pf > pt || tf > tt, [&] { box.setThreeD(false); },
                                   "3-D pattern", cutWhy(false));
    text += QStringLiteral("3D Pattern : ") + threeD + QStringLiteral("<br>");
    // The solver evaluates every angle of a request that stays on: a step
    // it cannot take, or so small beside its range that the angles outgrow
    // what a request may hold (or stop growing in single precision), is
    // refused there; here it is named with its element.
    const struct {
        // Copied from the box after the request() calls above, so a request that was just switched
        // off is skipped and its step is not reported as well. The 3-D pattern takes two rows, one
        // per axis.
        bool on;
        CFDTDHuygensBox::Range range;
        const char* label;
        const char* tag;
        const char* holder;
    } ranges[4] = {{box.isPhiPlane(), CFDTDHuygensBox::PhiPlaneTheta, "Phi-cut", "Theta", "a far-field cut"},
                   {box.isThetaPlane(), CFDTDHuygensBox::ThetaPlanePhi, "Theta-cut", "Phi", "a far-field cut"},
                   {box.isThreeD(), CFDTDHuygensBox::ThreeDPhi, "3D Pattern", "Phi", "an axis of the 3-D pattern"},
                   {box.isThreeD(), CFDTDHuygensBox::ThreeDTheta, "3D Pattern", "Theta",
                    "an axis of the 3-D pattern"}};
    // Kept apart from error, which may already be true from an earlier section; the count of
    // directions below must depend on these four ranges alone.
    bool rangeError = false;
    for (const auto& r : ranges) {
        if (!r.on)
            continue;
        double rangeFrom = 0.0, rangeTo = 0.0, rangeStep = 0.0;
        switch (r.range) {
        case CFDTDHuygensBox::PhiPlaneTheta: box.phiPlaneThetaRange(rangeFrom, rangeTo, rangeStep); break;
        case CFDTDHuygensBox::ThetaPlanePhi: box.thetaPlanePhiRange(rangeFrom, rangeTo, rangeStep); break;
        case CFDTDHuygensBox::ThreeDPhi: box.threeDPhiRange(rangeFrom, rangeTo, rangeStep); break;
        case CFDTDHuygensBox::ThreeDTheta: box.threeDThetaRange(rangeFrom, rangeTo, rangeStep); break;
        }
        QString why;
        const float stored = static_cast<float>(rangeStep);
        // The tests build on each other: a step that is 0, negative or NaN must be out before
        // angleCount works with it. A step of 1e-40 is above 0 as a double but below the smallest
        // normal float, about 1.18e-38, so the second test takes it.
        if (!(rangeStep > 0.0))
            why = QStringLiteral("%1 is not above 0").arg(number(rangeStep));
        else if (!(stored >= std::numeric_limits<float>::min()))
            why = QStringLiteral("%1 is above 0, but the case file's single-precision angles hold it as 0")
                      .arg(number(rangeStep));
        else if (CFDTDHuygensBox::angleCount(r.range, rangeFrom, rangeTo, rangeStep) > CaseRecord::kFarFieldMaxAngles)
            why = QStringLiteral("%1 from %2 to %3 gives more than the %4 angles %5 may hold")
                      .arg(number(rangeStep), number(rangeFrom), number(rangeTo))
                      .arg(CaseRecord::kFarFieldMaxAngles)
                      .arg(QLatin1String(r.holder));
        if (why.isEmpty())
            continue;
        // A line above 0 means the range was read from an element in the project, and the message
        // points there. Otherwise the range is a default, and no line can be named.
        const int line = box.rangeLine(r.range);
        const QString where = line > 0 ? QStringLiteral("element %1 (line %2)").arg(QLatin1String(r.tag)).arg(line)
                                       : QStringLiteral("the default %1 range").arg(QLatin1String(r.tag));
        text += redLine(QStringLiteral("%1 : %2, attribute \"step\": %3").arg(QLatin1String(r.label), where, why));
        error = true;
        rangeError = true;
    }
    // Every angle of every cut and every point of the 3-D grid is a direction
    // the solver evaluates at each far-field frequency: together they are
    // bounded as each of them is (counted as the solver counts them).
    if (box.isEnabled() && !rangeError) {
        // Reads the range anew from the box and turns a negative count into 0, so that one request
        // cannot lower the total of the others.
        auto rangeOf = [&](CFDTDHuygensBox::Range range) {
            double from = 0.0, to = 0.0, step = 0.0;
            switch (range) {
            case CFDTDHuygensBox::PhiPlaneTheta: box.phiPlaneThetaRange(from, to, step); break;
            case CFDTDHuygensBox::ThetaPlanePhi: box.thetaPlanePhiRange(from, to, step); break;
            case CFDTDHuygensBox::ThreeDPhi: box.threeDPhiRange(from, to, step); break;
            case CFDTDHuygensBox::ThreeDTheta: box.threeDThetaRange(from, to, step); break;
            }
            return std::max<int64_t>(CFDTDHuygensBox::angleCount(range, from, to, step), 0);
        };
        auto source = [&](CFDTDHuygensBox::Range range, const char* tag) {
            const int line = box.rangeLine(range);
            return line > 0 ? QStringLiteral("element %1, line %2").arg(QLatin1String(tag)).arg(line)
                            : QStringLiteral("the default %1 range").arg(QLatin1String(tag));
        };
        // A request that is off, or has no cuts, gives 0 for its cuts and its angles alike. It
        // then adds nothing to the total and is left out of the message. The counts are 64 bits
        // wide, which leaves room for the products of cuts and angles.
        const int64_t phiCuts = box.isPhiPlane() ? int64_t(box.phiPlaneValues().size()) : 0;
        const int64_t thetaCuts = box.isThetaPlane() ? int64_t(box.thetaPlaneValues().size()) : 0;
        const int64_t thetaAngles = phiCuts ? rangeOf(CFDTDHuygensBox::PhiPlaneTheta) : 0;
        const int64_t phiAngles = thetaCuts ? rangeOf(CFDTDHuygensBox::ThetaPlanePhi) : 0;
        const int64_t gridPhi = box.isThreeD() ? rangeOf(CFDTDHuygensBox::ThreeDPhi) : 0;
        const int64_t gridTheta = box.isThreeD() ? rangeOf(CFDTDHuygensBox::ThreeDTheta) : 0;
        const int64_t n = FarField_DirectionCount(phiCuts, thetaAngles, thetaCuts, phiAngles, gridPhi, gridTheta);
        // The requests can each be within their own limit and still be too many together. The
        // message therefore lists every part with its size and its place in the project, so the
        // user can see which one to reduce.
        if (n > CaseRecord::kFarFieldMaxDirections) {
            QStringList parts;
            if (phiCuts)
                parts.append(QStringLiteral("%1 phi %2 of %3 theta angles (%4)")
                                 .arg(phiCuts)
                                 .arg(QLatin1String(phiCuts == 1 ? "cut" : "cuts"))
                                 .arg(thetaAngles)
                                 .arg(source(CFDTDHuygensBox::PhiPlaneTheta, "Theta")));
            if (thetaCuts)
                parts.append(QStringLiteral("%1 theta %2 of %3 phi angles (%4)")
                                 .arg(thetaCuts)
                                 .arg(QLatin1String(thetaCuts == 1 ? "cut" : "cuts"))
                                 .arg(phiAngles)
                                 .arg(source(CFDTDHuygensBox::ThetaPlanePhi, "Phi")));
            // A grid needs angles on both axes to have points, so with a 0 on either one it is not
            // named as a part.
            if (gridPhi > 0 && gridTheta > 0)
                parts.append(QStringLiteral("a 3-D pattern of %1 x %2 (%3; %4)")
                                 .arg(gridPhi)
                                 .arg(gridTheta)
                                 .arg(source(CFDTDHuygensBox::ThreeDPhi, "Phi"),
                                      source(CFDTDHuygensBox::ThreeDTheta, "Theta")));
            text += redLine(QStringLiteral("Far field : element HuygensBox asks for %1 directions per frequency, "
                                           "more than the %2 a frequency may hold: %3")
                                .arg(n)
                                .arg(CaseRecord::kFarFieldMaxDirections)
                                .arg(parts.join(QStringLiteral(", "))));
            error = true;
        }
    }
    // Depends on the list of angles alone: a time-domain far field needs no frequency, so it can
    // stay on when the cuts above were switched off for lack of one.
    const QString timeDomain =
        request(box.isTimeDomain(), box.timeDomainAngles().empty(), [&] { box.setTimeDomain(false); },
                "time-domain far field", QStringLiteral("it lists no angle"));
    text += QStringLiteral("<b>Time Domain : </b>") + timeDomain + QStringLiteral("<br>")
        + QStringLiteral("Num of Angles : ") + QString::number(box.timeDomainAngles().size()) + QStringLiteral("<br>");
    text += QStringLiteral("<b>Spatial Down Sampling : </b>") + plainStatus(box.isSpaceDownSampling())
        + QStringLiteral("<br>");
    return text;
}

// Takes no error flag: a box that cannot work is switched off with a warning, and the run may go
// on with other outputs. outputSection raises the error itself if none is left.
QString CFDTDValidationReport::pbcRtBoxSection()
{
    CFDTDPBCRTBox& box = *m_pbcRtBox;
    QString text = QStringLiteral("<b><font color=\"#00ff00\">PBC Transmission & Reflection Box : </font></b>");
    int32_t fx = 0, fy = 0;
    box.floquetModes(fx, fy);
    int32_t range[6];
    const bool collapsed = !absoluteCellRange(box, range);
    bool switchedOff = false;
    // The entries stand in the same order as the conditions of the loop below, which finds its
    // text by counting. Reorder or extend both together.
    const QString reasons[4] = {QStringLiteral("the domain's x and y faces are not periodic"),
                                QStringLiteral("its x Floquet mode count is negative"),
                                QStringLiteral("its y Floquet mode count is negative"),
                                QStringLiteral("its box has no cell on an axis")};
    int reason = 0;
    // The four conditions are worked out once, before the loop starts, but isEnabled() is asked on
    // every pass. The first failure switches the box off, so later ones give no further warning:
    // with a non-periodic domain and fx = -1, just the domain is named.
    for (bool cannotWork : {!m_domain->isPeriodicXY(), fx < 0, fy < 0, collapsed}) {
        if (cannotWork && box.isEnabled()) {
            box.setEnabled(false);
            switchedOff = true;
            m_warnings.append(QStringLiteral("periodic reflection/transmission box switched off: %1").arg(reasons[reason]));
        }
        // Counts on every pass, also for conditions that hold no problem, so that reason stays in
        // step with the list.
        ++reason;
    }
    text += boxStatus(switchedOff, box.isEnabled()) + QStringLiteral("<br>");
    text += QStringLiteral("<b>Geometry :</b><br>");
    // The red marking follows the geometry alone. A box switched off for its mode count or the
    // domain keeps its cell range in the normal colour.
    if (collapsed)
        text += QStringLiteral("<font color=\"#ff0000\">");
    text += cellRangeLines(range);
    if (collapsed)
        text += QStringLiteral("</font>");
    text += QStringLiteral("<b>Floquent Mode :</b><br>") + QStringLiteral("X-direction : ") + QString::number(fx)
        + QStringLiteral("<br>") + QStringLiteral("Y-direction : ") + QString::number(fy) + QStringLiteral("<br>");
    // These two are just shown as they are set; with both off the box is still reported as
    // enabled.
    bool reflection = false, transmission = false;
    box.sides(reflection, transmission);
    text += QStringLiteral("<b>Transmission : </b>") + plainStatus(transmission) + QStringLiteral("<br>")
        + QStringLiteral("<b>Reflection : </b>") + plainStatus(reflection) + QStringLiteral("<br>");
    return text;
}
