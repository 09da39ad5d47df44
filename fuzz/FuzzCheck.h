#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

/** Called by the corpus replay (not by libFuzzer) after the last input. */
extern "C" void tavrinFuzzCleanup();

/** A fuzz target's assertion: a failed check prints where and aborts, which
    the fuzzer reports as a crash and the corpus replay as a failed test. */
#define FUZZ_CHECK(condition)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (! (condition))                                                                                              \
        {                                                                                                              \
            std::fprintf (stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                        \
            std::abort();                                                                                             \
        }                                                                                                              \
    } while (false)
