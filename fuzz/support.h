// Shared set-up of the fuzz targets: Allegro without a display, a private
// working folder, and a way to stop on a broken promise.
#pragma once

#include <cstddef>
#include <string>

// Allegro with SYSTEM_NONE, 16-bit colour and a memory-bitmap screen, the
// music object type registered, and a fresh working folder in /dev/shm (or
// /tmp), removed at exit. Call once, from LLVMFuzzerInitialize.
void fuzz_init();
// Makes the working folder the current directory; the fuzzer has read its
// corpus folders (which may be relative) by the first input.
void fuzz_enter_work_dir();
// Writes `size` bytes to `path`, replacing it.
void fuzz_write_file(const char *path, const unsigned char *data, size_t size);
// Reads a whole file; empty when it does not open.
std::string fuzz_read_file(const char *path);
// Reports a broken promise and aborts, so the fuzzer keeps the input.
[[noreturn]] void fuzz_fail(const char *what);
