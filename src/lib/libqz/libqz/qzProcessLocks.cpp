#include "libqz/qzProcessLocks.h"

namespace libqz {

// In the designed order of creation; see the header.
qzCriticalSection* const g_csQueryLog = qzCreateCriticalSection(__LINE__, __FILE__);
qzCriticalSection* const g_csArchiver = qzCreateCriticalSection(__LINE__, __FILE__);
qzCriticalSection* const g_csLog = qzCreateCriticalSection(__LINE__, __FILE__);
qzCriticalSection* const g_csProfiler = qzCreateCriticalSection(__LINE__, __FILE__);
qzCriticalSection* const g_csCipher = qzCreateCriticalSection(__LINE__, __FILE__);

}  // namespace libqz
