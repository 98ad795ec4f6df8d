/*
 * Finds the kernel toolkit module on disk, loads it with dlopen and hands out its table of
 * functions. The first call of kits() runs the search under a once flag and keeps the outcome, a
 * table or the text of the problem. Later calls reuse it, so a failure that load() reports is
 * thrown again without another search.
 */
#include "Modeller_Kits.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <stdexcept>

namespace Modeller {
namespace Detail {

namespace {

const char kModuleName[] = "libvexo_modeller_kits.so";

// The folder of the running program, with its slash; empty when unknown.
std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    // readlink writes no terminating zero, so the string is built from the returned length.
    const std::string p(path, static_cast<std::size_t>(n));
    const std::string::size_type slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

struct Loaded {
    const KitTable *table = nullptr;
    std::string problem;
};

Loaded load()
{
    Loaded result;
    // Beside the program first, then where the build put the module.
    std::vector<std::string> candidates;
    const std::string folder = programFolder();
    if (!folder.empty())
        candidates.push_back(folder + kModuleName);
#ifdef VEXO_MODELLER_KITS
    candidates.push_back(VEXO_MODELLER_KITS);
#endif
    std::string reasons;
    for (const std::string &path : candidates) {
        if (::access(path.c_str(), F_OK) != 0)
            continue;
        // RTLD_NOW makes a missing symbol fail here, with a reason to report, and not in the
        // middle of a later kernel call.
        void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *why = ::dlerror();
            reasons += "; " + path + ": " + (why ? why : "not loaded");
            continue;
        }
        using Entry = const KitTable *(*)();
        const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "vexo_modeller_kits"));
        const KitTable *table = entry ? entry() : nullptr;
        // The layout is compared before any function pointer is used, since a differing table
        // would send calls through the wrong slots.
        if (!table || table->layout != kKitTableLayout) {
            reasons += "; " + path + ": not a module of this build";
            continue;
        }
        // The table lives inside the module, which therefore stays loaded.
        result.table = table;
        return result;
    }
    if (reasons.empty()) {
        reasons = "; looked for";
        for (const std::string &path : candidates)
            reasons += " " + path;
    }
    result.problem = std::string("the kernel module ") + kModuleName + " cannot be loaded" + reasons;
    return result;
}

} // namespace

const KitTable &kits()
{
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.table)
        throw std::runtime_error(loaded.problem);
    return *loaded.table;
}

} // namespace Detail
} // namespace Modeller
