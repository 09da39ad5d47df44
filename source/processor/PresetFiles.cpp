#include "PresetFiles.h"

#include "StateDocument.h"
#include "TavrinSorvelProcessor.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace presetfiles
{
juce::File withPresetExtension (const juce::File& chosen)
{
    // Replaces only the last extension: "my.take.txt" keeps "my.take".
    return chosen.withFileExtension (kExtension);
}

juce::File dialogFolder (const juce::File& lastFolder, const juce::File& documents, const juce::File& home)
{
    for (const auto& folder : { lastFolder, documents })
        if (folder != juce::File() && folder.isDirectory())
            return folder;
    return home;
}

juce::File proposedPresetFile (const juce::File& folder, const juce::String& name)
{
    auto legal = juce::File::createLegalFileName (name.trim()).trim();
    // A name made only of dots would be the folder itself or its parent.
    if (legal.removeCharacters (".").isEmpty())
        legal = "Tavrin preset";
    return folder.getChildFile (legal + kExtension);
}

bool savePreset (TavrinSorvelProcessor& processor, const juce::File& chosen)
{
    if (chosen == juce::File())
        return false;

    const auto target = withPresetExtension (chosen);
    const auto xml = processor.stateToXml();
    if (xml == nullptr)
        return false;

    juce::MemoryOutputStream text;
    xml->writeTo (text, juce::XmlElement::TextFormat());

    // Written beside the target first, so a full disk or a failed write leaves
    // an existing preset of the same name as it was; the temporary file is
    // deleted when `temp` goes out of scope, whatever happened. The size check
    // is there because a short write() sets no error status on the stream.
    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;

        const bool written = out.write (text.getData(), text.getDataSize());
        out.flush();
        if (! written || out.getStatus().failed())
            return false;
    }
    if (temp.getFile().getSize() != static_cast<juce::int64> (text.getDataSize()))
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

namespace
{
/** True for a plain file on disk: opening a FIFO or a device for reading may
    block or never end, and a preset is neither. */
bool isRegularFile (const juce::File& file)
{
   #if JUCE_WINDOWS
    return file.existsAsFile();
   #else
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
   #endif
}
} // namespace

bool loadPreset (TavrinSorvelProcessor& processor, const juce::File& file)
{
    if (! isRegularFile (file) || file.getSize() > static_cast<juce::int64> (statedoc::kMaxTextBytes))
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    // Read one byte past the limit so a file that grew since the check is refused too.
    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, static_cast<ssize_t> (statedoc::kMaxTextBytes) + 1);
    return loadPresetData (processor, data.getData(), data.getSize());
}

bool loadPresetData (TavrinSorvelProcessor& processor, const void* data, size_t sizeInBytes)
{
    if (auto xml = statedoc::parseFileData (data, sizeInBytes))
        return processor.xmlToState (*xml);

    return false;
}
} // namespace presetfiles
