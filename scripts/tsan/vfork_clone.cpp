// Linked into every program of the ThreadSanitizer tree (scripts/tsan.sh), never into the product.
//
// Qt starts a child process (QProcess::start) through clone() with CLONE_VM | CLONE_VFORK: the child
// runs in the parent's memory, on a stack inside the parent's stack frame and with the parent's
// thread pointer, until it calls exec. This compiler's ThreadSanitizer intercepts clone() as if it
// were fork(): in the child it resets its bookkeeping the way it does after forking a process with
// threads, and makes that thread ignore every memory access, lock and report from then on, "in the
// hope that we will exec soon". In a shared address space those are the parent thread's own
// counters: the thread that started the process is blind from then on. Its later writes are not
// seen, its locks order nothing, and an old access to its stack is reported against another thread
// that reads a new object at the same place (a waiter handed to a waking thread under a mutex), while
// real races of that thread go unreported.
//
// Without CLONE_VM the child gets its own copy of the memory (and of the stack it runs on), exactly
// what the sanitizer does with vfork() itself; CLONE_VFORK still holds the parent until the exec, so
// the program's behaviour is the same.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list ap;
    va_start(ap, arg);
    pid_t* parentTid = va_arg(ap, pid_t*);
    void* tls = va_arg(ap, void*);
    pid_t* childTid = va_arg(ap, pid_t*);
    va_end(ap);
    using Fn = int (*)(int (*)(void*), void*, int, void*, ...);
    // The sanitizer's own clone (it comes before the C library's), which readies the child's copy.
    // Looked up each time: a process start is rare, and a guarded static needs the C++ run-time.
    const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK))
        flags &= ~CLONE_VM;
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
