#pragma once

#include <juce_core/juce_core.h>

/** Runs the built tavrin-render (TAVRIN_RENDER_EXE) as a child process. A run
    that outlasts 60 s is killed and reported with exit code -1, so a hang
    fails the test instead of stalling CTest. */
struct RunResult
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

inline RunResult runRender (const juce::StringArray& args)
{
    juce::StringArray command;
    command.add (TAVRIN_RENDER_EXE);
    command.addArray (args);

    juce::ChildProcess process;
    RunResult result;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    result.output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (60000))
    {
        process.kill();
        result.output << "\n(killed after 60 s)";
        return result;
    }
    result.exitCode = static_cast<int> (process.getExitCode());
    return result;
}
