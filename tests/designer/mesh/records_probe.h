// The frame of the case-record probes (run under mpirun): process 0 writes
// a case through the builder's record writers, every process reads it with
// the solver's readers, then each side compares what it holds with the
// probe's prediction.  A mismatch is printed with the rank and counted.
#pragma once

#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"

inline int g_failures = 0;

inline void expectInt(const char* what, long got, long want)
{
    if (got == want)
        return;
    ++g_failures;
    std::printf("rank %d: %s is %ld, expected %ld\n", Mpi_Rank, what, got, want);
}

// Equal within tolerance times |want| (exactly equal by default).
inline void expectFloat(const char* what, double got, double want, double tolerance = 0.0)
{
    if (std::fabs(got - want) <= tolerance * std::fabs(want))
        return;
    ++g_failures;
    std::printf("rank %d: %s is %.9g, expected %.9g\n", Mpi_Rank, what, got, want);
}

inline void expectName(const char* what, const std::string& got, const std::string& want)
{
    if (got == want)
        return;
    ++g_failures;
    std::printf("rank %d: %s is \"%s\", expected \"%s\"\n", Mpi_Rank, what, got.c_str(), want.c_str());
}

// The probe's main: write(path) writes the case on process 0 (into the
// program's folder, named after the probe and the worker count), then
// master() runs on process 0 and worker() on every worker after the read.
inline int RecordsProbe_Main(int argc, char** argv, const char* name,
                             const std::function<bool(const std::string&)>& write,
                             const std::function<void()>& master, const std::function<void()>& worker)
{
    QCoreApplication app(argc, argv);
    Options_ResetDefaults();
    const int init = Parallel_Init(argc, argv);
    if (init != 1) {
        Parallel_Finalize();
        return init == 2 ? 0 : 1;
    }
    Host_Count = 1;
    const int workers = Mpi_WorkerCount;
    Memory_Report(0);
    int result = 1;
    if (Mpi_Rank == 0) {
        Case_FilePath = QCoreApplication::applicationDirPath().toStdString() + "/" + name + "_" +
            std::to_string(workers) + ".pcf";
        Run_ProjectPath = name;
        if (!write(Case_FilePath)) {
            std::printf("%s: no case written\n", name);
            ++g_failures;
        }
        result = ReadProjectFile_Connector(Case_Stream);
    } else {
        result = ReadProjectFile();
    }
    Memory_Report(2);
    expectInt("result", result, 1);
    if (Mpi_Rank == 0) {
        master();
        std::remove(Case_FilePath.c_str());
    } else if (worker) {
        worker();
    }
    std::printf("rank %d: %d workers: %s\n", Mpi_Rank, workers, g_failures ? "MISMATCH" : "all values as predicted");
    std::fflush(stdout);
    Parallel_Finalize();
    return g_failures ? 1 : 0;
}
