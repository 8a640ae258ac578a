#pragma once
// What the executable hands the desktop app module it loads. Plain C: the two sides each carry
// their own C++ runtime, so nothing of C++ crosses between them.

extern "C" {

// The single-instance claim the executable made before loading the module: the lock's and the
// listening socket's descriptors (close-on-exec) and the socket's path. The module owns them
// from the call on.
struct corvane_claimed_instance {
  int lock_fd;
  int listen_fd;
  const char* socket_path;
};

// Runs the desktop app and returns the process status; claimed may be null (the app then
// claims the instance itself).
typedef int (*corvane_run_app_fn)(const corvane_claimed_instance* claimed);
}

inline constexpr const char* corvane_run_app_symbol = "corvane_run_app";
