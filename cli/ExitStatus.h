// The exit statuses of fastatus.
#pragma once

namespace fa::cli {

// Exit statuses: 0 success, 1 a raised error, 2 a usage error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

}  // namespace fa::cli
