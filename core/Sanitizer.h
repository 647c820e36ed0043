#pragma once

// Defines QM_ADDRESS_SANITIZER in an AddressSanitizer build: g++ and clang
// tell one apart in their own ways.
#if defined(__SANITIZE_ADDRESS__)
#define QM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_ADDRESS_SANITIZER 1
#endif
#endif
