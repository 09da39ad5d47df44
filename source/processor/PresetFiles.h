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

/** The folder the SAVE and LOAD dialogs open in: the last one a preset file
    was saved to or loaded from while it still exists, else the documents
    folder, else the home folder (a fresh account may have no documents
    folder, and a dialog given a missing folder proposes its name as the
    file's). */
juce::File dialogFolder (const juce::File& lastFolder, const juce::File& documents, const juce::File& home);

/** The file the SAVE dialog proposes in `folder`: `name` (what the preset
    selector shows) as a legal file name with the preset extension, or
    "Tavrin preset" when it has nothing usable. */
juce::File proposedPresetFile (const juce::File& folder, const juce::String& name);

/** Writes the processor's state to `chosen` (extension applied). The target is
    replaced only when the whole file was written. Returns false on failure. */
bool savePreset (TavrinSorvelProcessor& processor, const juce::File& chosen);

/** Reads a preset file into the processor; anything that is not a state
    document changes nothing and returns false. Only regular files of up to
    statedoc::kMaxTextBytes are read, so a folder, a FIFO or a device is
    refused without blocking. */
bool loadPreset (TavrinSorvelProcessor& processor, const juce::File& file);

/** The contents of a preset file, already in memory, into the processor; as loadPreset. */
bool loadPresetData (TavrinSorvelProcessor& processor, const void* data, size_t sizeInBytes);
} // namespace presetfiles
