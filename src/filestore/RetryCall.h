#pragma once

#include <cerrno>

// A system call that a signal interrupted is made again, as Qt's own file
// code does: a player's save must not fail because a timer or a child's end
// was signalled meanwhile. Never for close(), which Linux has already done.
template <typename TCall>
auto RetryCall(TCall call)
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}
