#include "platform/os/FileIdentity.h"

#include <QFile>

#include <sys/stat.h>

namespace os {
namespace {

FileIdentity IdentityOf(const struct stat& st)
{
    FileIdentity id;
    id.known = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtimeNs = NanosecondsOf(st.st_mtim);
    id.ctimeNs = NanosecondsOf(st.st_ctim);
    return id;
}

} // namespace

FileIdentity IdentityOfOpen(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    return IdentityOf(st);
}

FileIdentity IdentityOfPath(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return IdentityOf(st);
}

} // namespace os
