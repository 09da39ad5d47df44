// Runs a fuzz target over files instead of under libFuzzer: every build that
// is not the fuzz build links the targets with this main and replays their
// committed corpus as a test, so a finding once fixed stays fixed, under the
// sanitizers too. Arguments are files or folders of files.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv) __attribute__ ((weak));
extern "C" void tavrinFuzzCleanup() __attribute__ ((weak));

int main (int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path path (argv[i]);
        if (std::filesystem::is_directory (path))
        {
            for (const auto& entry : std::filesystem::directory_iterator (path))
                if (entry.is_regular_file())
                    files.push_back (entry.path());
        }
        else
        {
            files.push_back (path);
        }
    }

    if (files.empty())
    {
        std::fprintf (stderr, "no inputs: give corpus files or folders\n");
        return 1;
    }

    for (const auto& file : files)
    {
        std::ifstream in (file, std::ios::binary);
        if (! in)
        {
            std::fprintf (stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
    }
    // Targets that keep JUCE running between inputs shut it down here, so its
    // threads are stopped before the static objects they use are destroyed.
    if (tavrinFuzzCleanup != nullptr)
        tavrinFuzzCleanup();

    std::printf ("%zu inputs replayed\n", files.size());
    return 0;
}
