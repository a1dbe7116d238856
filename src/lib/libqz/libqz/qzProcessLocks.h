#pragma once
// The process-wide critical sections of the program, made by static initialisers before main() in
// one unit (qzProcessLocks.cpp), so they come into being in this order:
//   g_csQueryLog  the text log of information queries
//   (g_csEvent    the global event lock: the core's TwkGlobalEventLock, tool/TwkEventLock.h)
//   g_csArchiver  calls into the archiver libraries
//   g_csLog       every write to a log channel (log/qzLog.h)
//   g_csProfiler  the profiler probes (libqz/qzProfiler.h)
//   g_csCipher    the stored-password cipher
// All are recursive. They are never destroyed: worker threads still ending and destructors of other
// static objects may log or lock during the process's exit, and a lock that went first would be
// used after its end.

#include "libqz/qzSync.h"

namespace libqz {

extern qzCriticalSection* const g_csQueryLog;
extern qzCriticalSection* const g_csArchiver;
extern qzCriticalSection* const g_csLog;
extern qzCriticalSection* const g_csProfiler;
extern qzCriticalSection* const g_csCipher;

}  // namespace libqz
