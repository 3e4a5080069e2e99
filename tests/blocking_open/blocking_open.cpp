// A device whose open never returns, as a Bluetooth port or a port a virtual
// machine maps can behave: every open of a path listed in
// $VELMARO_TEST_BLOCKED_DEVICES (separated by ':') waits for good. Built into
// a test program it takes the place of the C library's open for every
// library the program uses; built as a library it is preloaded into the
// programs a test runs.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool blocked(const char *path)
{
    const char *list = std::getenv("VELMARO_TEST_BLOCKED_DEVICES");
    if (!list || !path)
        return false;
    const size_t length = std::strlen(path);
    for (const char *entry = list; *entry;) {
        const char *end = std::strchr(entry, ':');
        const size_t entryLength = end ? size_t(end - entry) : std::strlen(entry);
        if (entryLength == length && std::strncmp(entry, path, length) == 0)
            return true;
        if (!end)
            break;
        entry = end + 1;
    }
    return false;
}

void hangIfBlocked(const char *path)
{
    if (!blocked(path))
        return;
    for (;;)
        ::pause();
}

mode_t modeArgument(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(arguments, int)) : 0;
}

int openNext(const char *name, const char *path, int flags, mode_t mode)
{
    hangIfBlocked(path);
    const auto real = reinterpret_cast<int (*)(const char *, int, ...)>(::dlsym(RTLD_NEXT, name));
    return real(path, flags, mode);
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openNext("open", path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openNext("open64", path, flags, mode);
}

}
