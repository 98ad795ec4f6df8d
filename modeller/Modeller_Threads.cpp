#include "Modeller_Threads.h"

#include <NCollection_BaseAllocator.hxx>

namespace {

// The kernel's base allocator, made where the kernel's constructor is out
// of reach.
class BaseAllocator : public NCollection_BaseAllocator {};

// Whether this thread is inside a scope; whether its own allocator is gone
// (at the thread's end).
thread_local bool t_inScope = false;
thread_local bool t_ownGone = false;

struct OwnAllocator {
    Handle(NCollection_BaseAllocator) allocator = new BaseAllocator;
    ~OwnAllocator() { t_ownGone = true; }
};

} // namespace

// The kernel's containers ask this for their allocator when they are given
// none; this definition takes the place of the kernel library's own. The
// common object is never destroyed: containers of static objects ask for it
// until the process ends.
const Handle(NCollection_BaseAllocator)& NCollection_BaseAllocator::CommonBaseAllocator()
{
    if (t_inScope && !t_ownGone) {
        thread_local OwnAllocator own;
        return own.allocator;
    }
    static const Handle(NCollection_BaseAllocator)* const common =
        new Handle(NCollection_BaseAllocator)(new BaseAllocator);
    return *common;
}

namespace Modeller {

KernelThreadScope::KernelThreadScope() : m_outer(t_inScope) { t_inScope = true; }

KernelThreadScope::~KernelThreadScope() { t_inScope = m_outer; }

} // namespace Modeller
