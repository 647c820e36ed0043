#pragma once

#include <locale.h>

namespace Core {

// The C locale for the C library's *_l functions, so stored text reads its
// numbers with a '.' whatever locale the process runs in. Made on first use and
// kept for the life of the process.
inline locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

} // namespace Core
