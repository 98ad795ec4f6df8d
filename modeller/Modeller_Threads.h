#pragma once
// Modeller work on several threads at once.
//
// Every container of the kernel holds a counted reference to an allocator
// object, and without one of its own it takes the process's common one: on
// many threads at once, the making and dropping of containers then counts
// up and down on that one object from every thread, and the threads wait
// for each other on its counter. A thread that holds a KernelThreadScope
// has an allocator object of its own for the containers it makes while the
// scope lasts (the memory itself comes from the same place as before, so
// what the kernel computes is unchanged). Containers may outlive the scope
// and move to other threads: each keeps its allocator object alive.

namespace Modeller {

class KernelThreadScope {
public:
    KernelThreadScope();
    ~KernelThreadScope();
    KernelThreadScope(const KernelThreadScope&) = delete;
    KernelThreadScope& operator=(const KernelThreadScope&) = delete;

private:
    bool m_outer;
};

} // namespace Modeller
