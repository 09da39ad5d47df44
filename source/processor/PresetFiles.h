#pragma once

#include <juce_core/juce_core.h>

class TavrinSorvelProcessor;

/** User preset files: the state document as XML text with the extension
    "vqpreset". These are what the editor's SAVE and LOAD buttons call once the
    user has picked a file, so they are testable without a dialog. */
namespace presetfiles
{
inline constexpr const char* kExtension = ".vqpreset";

/** The file a save actually writes: "vocal.txt" and "vocal" both become "vocal.vqpreset". */
juce::File withPresetExtension (const juce::File& chosen);

/** Writes the processor's state to `chosen` (extension applied). The target is
    replaced only when the whole file was written. Returns false on failure. */
bool savePreset (TavrinSorvelProcessor& processor, const juce::File& chosen);

/** Reads a preset file into the processor; anything that is not a state
    document changes nothing and returns false. */
bool loadPreset (TavrinSorvelProcessor& processor, const juce::File& file);
} // namespace presetfiles
