// Torvale.exe is a window program: nothing reads its standard error. The runtime's default handler
// for an uncaught exception writes the exception's demangled type there before aborting, and the
// demangler it needs for that is some 45 KB of the executable. This one aborts the same way,
// without the text nobody could see. (Failures are results here; this is only the last resort.)
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    std::abort();
}

}  // namespace __gnu_cxx
