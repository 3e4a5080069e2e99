#pragma once

// A disk that fills up and a folder that cannot be written, for the tests
// of what the window does when its files cannot be written.

#include <QByteArray>
#include <QString>

#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmaro::faults {

// While it lives, files of this process cannot grow beyond a few bytes, as
// on a full disk; the signal that would end the process is ignored, so a
// write fails instead.
class FullDisk {
public:
    FullDisk()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit full = m_saved;
        full.rlim_cur = 16;
        m_ignored = ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &full);
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_ignored);
    }

private:
    rlimit m_saved{};
    sighandler_t m_ignored = SIG_DFL;
};

// While it lives, the folder is read-only, for this thread even as root: the
// capabilities that pass over file permissions leave its effective set.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &path) : m_path(path.toLocal8Bit())
    {
        ::chmod(m_path.constData(), 0555);
        ::syscall(SYS_capget, &m_header, m_saved);
        __user_cap_data_struct obeying[2] = {m_saved[0], m_saved[1]};
        obeying[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        ::syscall(SYS_capset, &m_header, obeying);
    }
    ~ReadOnlyFolder()
    {
        ::syscall(SYS_capset, &m_header, m_saved);
        ::chmod(m_path.constData(), 0700);
    }

private:
    QByteArray m_path;
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
};

} // namespace velmaro::faults
