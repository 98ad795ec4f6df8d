// The box records of the case builder read by the solver's own record
// loop: process 0 places the boxes of a small project, writes records 50 to
// 53 with the builder's writer into a case of the test case writer, and
// every process reads or receives the case; the far-field, plane-wave and
// periodic values must arrive as the project set them.
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDomDocument>
#include <QString>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Parallel_Comm.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "casewriter/Case_Writer.h"
#include "farfield/Case_FarField.h"
#include "farfield/FarField.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"
#include "mesh/CaseBoxRecords.h"
#include "mesh/CaseStream.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/gridboxes/CFDTDHuygensBox.h"
#include "settings/gridboxes/CFDTDPBCPlaneWave.h"
#include "settings/gridboxes/CFDTDPBCRTBox.h"
#include "settings/gridboxes/CFDTDPlaneWave.h"
#include "sources/Case_PlaneWave.h"

#include "records_probe.h"

namespace {


void read(CFDTDObject& object, const char* text)
{
    // A parse failure is printed and counted in g_failures, and the object keeps the state it had.
    // The probe goes on, so later value checks may fail as a consequence.
    QDomDocument document;
    if (!document.setContent(QString::fromUtf8(text))) {
        std::printf("box_records_probe: bad element %s\n", text);
        ++g_failures;
        return;
    }
    object.readXml(document.documentElement());
}

// 11 lines of 1 mm per axis, PML with 6 padding cells on every face: 22
// cells per axis. The plane wave (tight) ends at cells 5 .. 17, the
// Huygens box at 2 .. 20.
std::vector<uint8_t> builderBoxRecords(bool& ok)
{
    // The eleven lines bound 10 cells, and 6 + 10 + 6 gives the 22. In the padded grid the mesh
    // itself spans cells 6 to 16, so the plane wave sits one cell outside it and the Huygens box
    // four.
    std::vector<double> x, y, z;
    for (int i = 0; i < 11; ++i)
        x.push_back(i);
    y = z = x;
    CFDTDDomain domain;
    CFDTDHuygensBox huygens;
    CFDTDPlaneWave wave;
    CFDTDPBCRTBox rt;
    CFDTDPBCPlaneWave pbcWave;
    domain.setMeshLines(&x, &y, &z);
    domain.setBoxes(&huygens, &wave, &rt, &pbcWave);
    for (CFDTDGridBox* box : std::initializer_list<CFDTDGridBox*>{&huygens, &wave, &rt, &pbcWave}) {
        box->setMeshLines(&x, &y, &z);
        box->setDomain(&domain);
    }
    read(domain, "<Domain autoaddspace=\"0\"><X0 distance=\"6\" condition=\"4\"/><X1 distance=\"6\" condition=\"4\"/>"
                 "<Y0 distance=\"6\" condition=\"4\"/><Y1 distance=\"6\" condition=\"4\"/>"
                 "<Z0 distance=\"6\" condition=\"4\"/><Z1 distance=\"6\" condition=\"4\"/></Domain>");
    // The reference point is in millimetres (unit 3) and the frequency in gigahertz, so 2 must
    // arrive as 0.002 and 1.5 as 1.5e9. With autossr off the sampling counts are taken as given
    // and arrive as reciprocals: 2 becomes 0.5, 4 becomes 0.25, and 0 becomes 1.
    read(huygens, "<HuygensBox enabled=\"1\" crosspolarization=\"1\">"
                  "<RefPoint x=\"2\" ux=\"3\" y=\"4\" uy=\"3\" z=\"5\" uz=\"3\"/>"
                  "<TwoD><PhiPlane enabled=\"1\"><Phi value=\"0\"/><Phi value=\"90\"/></PhiPlane></TwoD>"
                  "<SpaceDownSampling enabled=\"1\" autossr=\"0\" ssrx=\"2\" ssry=\"4\" ssrz=\"0\"/>"
                  "<FrequencyList unit=\"3\"><Frequency value=\"1.5\"/></FrequencyList></HuygensBox>");
    read(wave, "<PlaneWave enabled=\"1\" scatteringFields=\"1\"><Angles><Angle theta=\"90\" phi=\"0\"/>"
               "<Angle theta=\"60\" phi=\"30\"/></Angles><EValue phi=\"0\" theta=\"1\"/>"
               "<TimeDelay unit=\"1\" value=\"0.5\"/></PlaneWave>");
    // Placement depends on what the three reads set, so it follows them. Without it the boxes
    // would stay on the mesh cells 6 to 16 instead of moving out to the cells the checks expect.
    domain.placeBoxes();

    CaseBoxRecordsInput in;
    in.domain = &domain;
    in.huygensBox = &huygens;
    in.pbcRtBox = &rt;
    in.planeWave = &wave;
    in.pbcPlaneWave = &pbcWave;
    // These values repeat the distance attributes and the number of lines by hand. nx, ny and nz
    // count lines, not cells. A change here has to go together with the Domain element, the line
    // loop and the cell counts in main.
    in.padX0 = in.padX1 = in.padY0 = in.padY1 = in.padZ0 = in.padZ1 = 6;
    in.nx = in.ny = in.nz = 11;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    Data_Stream stream(&buffer);
    CaseStream out(stream);
    // After a refusal the bytes written so far are still returned, so the caller has to look at ok
    // before it uses them.
    ok = writeBoxRecords(out, in);
    if (!ok)
        std::printf("box_records_probe: %s\n", out.error().toStdString().c_str());
    return std::vector<uint8_t>(data.begin(), data.end());
}

void checkMaster()
{
    const FarField_RequestRecord& f = FarField_Settings;
    expectInt("far-field enabled", f.enabled, 1);
    expectInt("far-field face bits", f.faceBits, 63);
    // The three lower indices come first, then the three upper ones, unlike the plane-wave box in
    // checkWorker, which pairs the bounds of an axis.
    const int box[6] = {2, 2, 2, 20, 20, 20};
    for (int i = 0; i < 6; ++i)
        expectInt("far-field box", f.box[i], box[i]);
    expectFloat("reference point x", f.refPoint[0], 0.002f);
    expectFloat("reference point z", f.refPoint[2], 0.005f);
    expectInt("phi cut", f.phiCut, 1);
    expectInt("phi cut count", f.phiCutCount, 2);
    expectInt("frequency count", f.freqCount, 1);
    // The count check above does not end the probe, so an empty list has to be kept from being
    // indexed.
    if (!f.freqList.empty())
        expectFloat("frequency", f.freqList[0], 1.5e9f);
    expectFloat("sampling rate x", f.downSamplingRates[0], 0.5f);
    expectFloat("sampling rate y", f.downSamplingRates[1], 0.25f);
    expectFloat("sampling rate z", f.downSamplingRates[2], 1.0f);
    expectInt("cross polarization", f.crossPolarization, 1);
    expectInt("each excitation", f.eachExcitation, 0);
    expectInt("pattern", f.pattern, 1);

    expectInt("periodic planes enabled", PBC_RT_Settings.enabled, 0);
    expectInt("plane wave", Case_PlaneWave, 1);
    expectInt("beam", PlaneWave_BeamEnabled, 0);
    if (PlaneWave_Excitation_Connector) {
        expectInt("direction count", int(PlaneWave_Excitation_Connector->thetaList.size()), 2);
        expectFloat("field theta", PlaneWave_Excitation_Connector->eTheta, 1.0f);
    } else {
        // A comparison that cannot hold: it records a null connector as a failure instead of
        // dereferencing it.
        expectInt("plane-wave record", 0, 1);
    }
    if (PBC_PlaneWave_Connector)
        expectInt("periodic plane wave enabled", PBC_PlaneWave_Connector->enabled, 0);
    else
        expectInt("periodic plane-wave record", 0, 1);
}

void checkWorker()
{
    const int box[6] = {5, 17, 5, 17, 5, 17}; // x0, x1, y0, y1, z0, z1
    for (int i = 0; i < 6; ++i)
        expectInt("plane-wave box", PlaneWave_Box[i], box[i]);
    expectInt("direction count", int(PlaneWave_ThetaList.size()), 2);
    if (PlaneWave_ThetaList.size() == 2 && PlaneWave_PhiList.size() == 2) {
        expectFloat("second theta", PlaneWave_ThetaList[1], 60.0f);
        expectFloat("second phi", PlaneWave_PhiList[1], 30.0f);
    }
    expectInt("total field", PlaneWave_AddIncident, 0);
    // The delay of 0.5 was given with unit 1, nanoseconds.
    expectFloat("delay", PlaneWave_Delay, 5e-10f);
}

} // namespace

int main(int argc, char** argv)
{
    const auto write = [](const std::string& path) {
        bool ok = false;
        Case_Spec spec;
        // Padding included: the box indices, up to 20, refer to this grid.
        spec.cells = {22, 22, 22};
        spec.beforeEnd = builderBoxRecords(ok);
        // A refusal by the builder's writer ends here with false, and the case is not saved.
        return ok && Case_WriteSpec(spec).save(path);
    };
    return RecordsProbe_Main(argc, argv, "box_records_probe", write, checkMaster, checkWorker);
}
