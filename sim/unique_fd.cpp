/*
 * Closes the held descriptor; a repeated Reset then does nothing.
 */
#include "sim/unique_fd.h"

#include <unistd.h>

void UniqueFd::Reset() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
