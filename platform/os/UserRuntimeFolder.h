// The per-user folder of what this user's processes must find again by name, across runs and whatever
// their TMPDIR: the writers' locks, the sockets and records of the processes' conversations, the record of
// a temporary folder that stands in for a taken name. No other user can make it first.
#pragma once

#include <QString>

namespace os {

// "$XDG_RUNTIME_DIR/sheetsmith/" when XDG_RUNTIME_DIR names a folder of ours that no one else may write;
// else "sheetsmith-runtime/" in "$XDG_CACHE_HOME" (default "$HOME/.cache", the home folder of the
// password database when HOME is unset). Made with mode 0700 when missing, its parents too. Throws
// std::runtime_error when it is a symlink, not a folder or another user's, or cannot be made. The answer
// ends in "/".
QString UserRuntimeDir();
// The same path without making anything; empty when there is no home folder to hold it.
QString UserRuntimePath();

} // namespace os
